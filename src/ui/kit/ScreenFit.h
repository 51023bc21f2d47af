#pragma once

#include <QSize>

class QScreen;
class QWidget;

// Windows and dialogs whole on a small screen (a laptop, or any screen at
// twice the scale, where 1920 × 1080 pixels are 960 × 540 points).
namespace ScreenFit {

// Room kept around a window for the desktop's title bar and borders.
constexpr int kFrameAllowance = 40;

// The screen a window is, or will be, shown on: its owner's, else its own.
QScreen *screenOf(const QWidget *window);

// The largest size a window's content may take there, its frame counted.
QSize room(const QWidget *window);

// Keeps the window whole on its screen: when its size changes after it is
// shown (a dialog that grows with its content) it keeps its centre and is
// moved back inside the screen's available area. Where it first shows is
// left to Qt (a dialog centred over its owner, on the screen).
void keepOnScreen(QWidget *window);

} // namespace ScreenFit
