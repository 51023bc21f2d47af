#pragma once

class QWidget;

// A picker (a combo box, a spin box, a slider) takes the wheel only once the
// user has chosen it (a click, Tab or its shortcut), not when a window gives
// it the focus on opening or code calls setFocus(): until then the wheel goes on
// to the widgets behind it, so scrolling a window never changes a value on
// the way, and a turn over a picker in a window that does not scroll changes
// nothing. The kit's style applies it to every picker of every window as it
// polishes it.
namespace WheelGuard {

// A combo box, a spin box or a slider (QSlider: scroll bars and the
// player's own position and volume bars are no pickers).
bool isPicker(const QWidget *widget);

// Whether the picker has the focus the user gave it.
bool isChosen(const QWidget *picker);

// Takes the wheel's focus from the picker and hands its unfocused wheel
// events on to the widgets behind it. Installing twice changes nothing.
void install(QWidget *picker);

// install() for a picker; nothing for any other widget.
void polish(QWidget *widget);

} // namespace WheelGuard
