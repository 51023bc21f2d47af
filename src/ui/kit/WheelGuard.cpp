#include "ui/kit/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QSlider>
#include <QWidget>

namespace {

// Set on a picker while the user has chosen it.
constexpr char kChosen[] = "wheelGuardChosen";

bool isUserReason(Qt::FocusReason reason)
{
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
           || reason == Qt::ShortcutFocusReason;
}

// The window going to the back and coming again, or the picker's own list
// opening and closing, neither gives nor takes the user's choice.
bool keepsChoice(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

class Filter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *picker = qobject_cast<QWidget *>(watched);
        if (!picker)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            // A window gives its first focus on opening, and code gives it
            // with setFocus(): neither is the user's choice.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (!keepsChoice(reason))
                picker->setProperty(kChosen, isUserReason(reason));
            return false;
        }
        case QEvent::FocusOut:
            // The user moved on to another part; the focus going to the
            // picker's own list and back, or away with the window, keeps it.
            if (isUserReason(static_cast<QFocusEvent *>(event)->reason()))
                picker->setProperty(kChosen, false);
            return false;
        case QEvent::MouseButtonPress:
            // A click on a picker that already held the focus chooses it too.
            picker->setProperty(kChosen, true);
            return false;
        case QEvent::Wheel:
            if (WheelGuard::isChosen(picker))
                return false;
            // Ignored and stopped here: the application offers it to the
            // parents, up to the scroll area.
            event->ignore();
            return true;
        default:
            return false;
        }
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

bool isChosen(const QWidget *picker)
{
    return picker->hasFocus() && picker->property(kChosen).toBool();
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
