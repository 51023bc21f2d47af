#pragma once

class QWidget;

// A picker in a scrolling view takes the wheel only once the user has given
// it the focus (a click or Tab): until then the wheel scrolls the view under
// it, so scrolling a dialog never changes a value on the way.
namespace WheelGuard {

// Takes the wheel's focus from the picker and hands its unfocused wheel
// events on to the widgets behind it.
void install(QWidget *picker);

} // namespace WheelGuard
