#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QWidget>
#include <QWindow>

// The entry by which the platform plugin hands Qt a turn of the mouse wheel
// (QtGui exports it; Qt 6.4's QTest has no wheel of its own). Events that
// come this way are what a real mouse gives: spontaneous, sent to the widget
// under the pointer and on to its parents, and focusing a widget that takes
// the focus by wheel.
class QWindowSystemInterface
{
public:
    static bool handleWheelEvent(QWindow *window, const QPointF &local, const QPointF &global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

// Turns the wheel one notch (down when `down`) with the pointer at `at`, a
// point of the top-level window `window`, and lets the event arrive.
inline void wheelNotch(QWidget *window, QPoint at, bool down = true)
{
    QWindow *handle = window->windowHandle();
    const QPoint global = window->mapToGlobal(at);
    QWindowSystemInterface::handleWheelEvent(handle, QPointF(at), QPointF(global), QPoint(),
                                             QPoint(0, down ? -120 : 120), Qt::NoModifier, Qt::NoScrollPhase,
                                             Qt::MouseEventNotSynthesized);
    QCoreApplication::processEvents();
}

// The point of `widget`'s centre in its top-level window.
inline QPoint centreInWindow(const QWidget *widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}
