/*
 * Builds a padded card. The constructor sets up a spacing-free vertical layout and a shadow,
 * setPadding keeps the stored value and the margins in step, and paintEvent fills the rounded
 * surface and strokes its border.
 */
#include "ui/kit/Card.h"

#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

Card::Card(int padding, QWidget *parent) : QWidget(parent), m_padding(padding), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    Kit::setShadow(this, QColor(0, 0, 0, 15), 12, {0, 4}); // black at 0.06
}

void Card::setPadding(int padding)
{
    m_padding = padding;
    m_layout->setContentsMargins(padding, padding, padding, padding);
}

void Card::setContent(QWidget *content)
{
    m_layout->addWidget(content);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, Theme::surface());
    QPainterPath outline;
    // The half-pixel inset puts the 1 px stroke on whole pixels just inside the widget's edge.
    outline.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.strokePath(outline, QPen(Theme::border(), 1));
}
