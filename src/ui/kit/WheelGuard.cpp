#include "ui/kit/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QSlider>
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

// One filter for every picker, so that installing again adds nothing.
Filter *filter()
{
    static Filter *shared = new Filter;
    return shared;
}

} // namespace

namespace WheelGuard {

bool isPicker(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QSlider *>(widget);
}

void install(QWidget *picker)
{
    // A wheel over it no longer gives it the focus (pickers default to WheelFocus).
    if ((picker->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        picker->setFocusPolicy(Qt::StrongFocus);
    picker->installEventFilter(filter());
}

void polish(QWidget *widget)
{
    if (isPicker(widget))
        install(widget);
}

} // namespace WheelGuard
