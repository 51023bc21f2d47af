/*
 * Fills the widget's whole rectangle with the colour that m_color() gives, on every paint.
 */
#include "ui/windows/Surface.h"

#include <QPainter>

void Surface::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_color());
}
