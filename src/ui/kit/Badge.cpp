/*
 * Draws a pill-shaped label. sizeHint adds fixed padding to the bold text's width and height.
 * paintEvent fills a fully rounded capsule with the colour at 12% of its alpha, then writes the
 * text in the full colour, elided to fit.
 */
#include "ui/kit/Badge.h"

#include "ui/kit/Kit.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kBadgePadH = 8;
constexpr int kBadgePadV = 3;

ThemeColor fixed(const QColor &c)
{
    // The mask drops the alpha byte; both colour slots and both alpha slots receive the same
    // values.
    return {c.rgb() & 0xFFFFFFu, c.rgb() & 0xFFFFFFu, c.alphaF(), c.alphaF()};
}
} // namespace

Badge::Badge(const QString &text, const ThemeColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Badge::Badge(const QString &text, const QColor &color, QWidget *parent) : Badge(text, fixed(color), parent)
{
}

void Badge::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void Badge::setColor(const ThemeColor &color)
{
    m_color = color;
    update();
}

QSize Badge::sizeHint() const
{
    const QFont font = Font::lato(11, QFont::Bold);
    return {Kit::textWidth(font, m_text) + 2 * kBadgePadH, QFontMetrics(font).height() + 2 * kBadgePadV};
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color();
    QColor tint = color;
    // An opaque colour, for example, gives a tint with alpha 0.12.
    tint.setAlphaF(color.alphaF() * 0.12);
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, tint);
    const QFont font = Font::lato(11, QFont::Bold);
    p.setFont(font);
    p.setPen(color);
    // Shown verbatim, never as markup.
    const QString shown = Kit::elide(font, m_text, width() - 2 * kBadgePadH);
    p.drawText(r.adjusted(kBadgePadH, 0, -kBadgePadH, 0), Qt::AlignCenter, shown);
}
