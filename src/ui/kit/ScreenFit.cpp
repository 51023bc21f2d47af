#include "ui/kit/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Moves the window, frame included, inside the screen's available area;
// a window larger than the area keeps its top left corner on it.
void clampToScreen(QWidget *window)
{
    QScreen *screen = ScreenFit::screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // Before the window system has drawn a frame, room for one is kept.
    const int titleBar = frame.top() < inner.top() ? inner.top() - frame.top() : ScreenFit::kFrameAllowance;
    QRect outer = frame;
    outer.setTop(inner.top() - titleBar);
    const int x = std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int y = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    // move() places the frame.
    const QPoint wanted(x, y + titleBar - (inner.top() - frame.top()));
    if (wanted != frame.topLeft())
        window->move(wanted);
}

class Keeper : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || !window->isWindow())
            return false;
        // Only the sizes the application sets: a window the user resizes
        // stays where the user holds it.
        if (event->type() == QEvent::Resize && window->isVisible() && !event->spontaneous()) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            const QSize before = resize->oldSize(), after = resize->size();
            if (before.isValid() && before != after) {
                // Grown or shrunk about its centre, as it was placed.
                const QPoint shift((before.width() - after.width()) / 2, (before.height() - after.height()) / 2);
                window->move(window->pos() + shift);
                clampToScreen(window);
            }
        }
        // Not on Show: a dialog is placed over its owner after its filters
        // have seen that event, and a move then would keep it from it.
        return false;
    }
};

Keeper *keeper()
{
    static Keeper *shared = new Keeper;
    return shared;
}

} // namespace

namespace ScreenFit {

QScreen *screenOf(const QWidget *window)
{
    if (const QWidget *owner = window->parentWidget())
        if (QScreen *screen = owner->window()->screen())
            return screen;
    if (QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

QSize room(const QWidget *window)
{
    QScreen *screen = screenOf(window);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QRect area = screen->availableGeometry();
    return QSize(area.width() - kFrameAllowance / 2, area.height() - kFrameAllowance);
}

void keepOnScreen(QWidget *window)
{
    window->installEventFilter(keeper());
}

} // namespace ScreenFit
