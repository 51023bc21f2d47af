/*
 * Makes a whole padded row act as one button. Child widgets are made transparent to the mouse as
 * they are added, so clicks land on the button, and Return or Enter click it as Space does.
 * Painting draws nothing for a plain unfocused row; otherwise it draws a rounded shape with a
 * selection tint, an outline and a focus ring, in that order.
 */
#include "ui/shell/RowButton.h"

#include "ui/kit/Theme.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

RowButton::RowButton(const QMargins &padding, int spacing, QWidget *parent)
    : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(padding);
    m_row->setSpacing(spacing);
    // Tab focus only: a mouse click does not give the row focus, so clicking leaves no focus ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowButton::setSelected(bool selected)
{
    // An unchanged selection skips the repaint; setOutlined and setRadius repaint on every call.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void RowButton::setOutlined(bool outlined)
{
    m_outlined = outlined;
    update();
}

void RowButton::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

QSize RowButton::sizeHint() const
{
    return m_row->sizeHint();
}

QSize RowButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

void RowButton::keyPressEvent(QKeyEvent *event)
{
    // Only the keypad modifier is tolerated: keypad Enter counts, Shift+Return does not.
    const bool opens = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                       && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!opens) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // A held key clicks once, not on each repeat; the event is accepted either way so it does not
    // reach the parent.
    if (!event->isAutoRepeat())
        click();
    event->accept();
}

void RowButton::childEvent(QChildEvent *event)
{
    QAbstractButton::childEvent(event);
    // Runs for each child as it is parented to the row, which is what adding a widget to the row's
    // layout does.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowButton::paintEvent(QPaintEvent *)
{
    if (!m_selected && !m_outlined && !hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset half a pixel so a 1 px stroke falls on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, m_radius, m_radius);
    if (m_selected) {
        QColor tint = Theme::primary();
        tint.setAlphaF(0.1);
        p.fillPath(shape, tint);
    }
    if (m_outlined)
        p.strokePath(shape, QPen(Theme::border(), 1));
    if (hasFocus()) {
        QColor ring = Theme::primary();
        ring.setAlphaF(0.5);
        p.strokePath(shape, QPen(ring, 1.5));
    }
}
