#include "ui/kit/WheelGuard.h"

#include <QEvent>
#include <QWidget>

namespace {

class Filter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *picker = qobject_cast<QWidget *>(watched);
        if (!picker || picker->hasFocus())
            return false;
        // Ignored and stopped here: the application offers it to the parents,
        // up to the scroll area.
        event->ignore();
        return true;
    }
};

} // namespace

namespace WheelGuard {

void install(QWidget *picker)
{
    // A wheel over it no longer gives it the focus (pickers default to WheelFocus).
    if ((picker->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        picker->setFocusPolicy(Qt::StrongFocus);
    picker->installEventFilter(new Filter(picker));
}

} // namespace WheelGuard
