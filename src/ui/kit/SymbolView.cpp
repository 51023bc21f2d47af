/*
 * One glyph in a fixed square of emFor(size) pixels. The ThemeColor is resolved at each paint, so
 * a change between light and dark shows on the next repaint; both setters request that repaint.
 */
#include "ui/kit/SymbolView.h"

#include "ui/kit/Icons.h"

#include <QPainter>

SymbolView::SymbolView(const QString &symbol, qreal size, const ThemeColor &color, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const ThemeColor &color)
{
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    const int em = Icons::emFor(m_size);
    return {em, em};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Icons::paint(p, QRectF(rect()), m_symbol, m_size, m_color());
}
