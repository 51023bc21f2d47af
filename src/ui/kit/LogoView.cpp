/*
 * Paints the four-bar mark followed by the product name, all scaled by m_size. Each bar is 0.16 ×
 * size wide with 0.14 × size gaps, the name starts 0.4 × size after the mark, and the bars'
 * heights come from kHeights. sizeHint, barRects and paintEvent share markWidth and titleLeft, so
 * the hint and the drawing agree.
 */
#include "ui/kit/LogoView.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {
constexpr std::array<qreal, 4> kHeights{0.55, 1.0, 0.75, 0.4};
const QString kName = QStringLiteral("Palomet");
} // namespace

LogoView::LogoView(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal LogoView::markWidth() const
{
    // At size 20 the mark is 4 × 3.2 + 3 × 2.8 = 21.2 px wide.
    return kHeights.size() * 0.16 * m_size + (kHeights.size() - 1) * 0.14 * m_size;
}

QFont LogoView::titleFont() const
{
    return Font::lato(0.82 * m_size, QFont::Bold);
}

qreal LogoView::titleLeft() const
{
    // At size 20 the name starts at 21.2 + 8 = 29.2 px.
    return markWidth() + 0.4 * m_size;
}

QList<QRectF> LogoView::barRects() const
{
    QList<QRectF> bars;
    // Bars are centred on the widget's actual height, which can differ from the hint.
    const qreal mid = height() / 2.0;
    qreal x = 0;
    for (qreal h : kHeights) {
        const qreal barH = h * m_size;
        // At size 20 the second bar is 20 px tall and starts at x = 6, y = mid − 10.
        bars.append(QRectF(x, mid - barH / 2, 0.16 * m_size, barH));
        x += (0.16 + 0.14) * m_size;
    }
    return bars;
}

QSize LogoView::sizeHint() const
{
    const QFontMetricsF fm(titleFont());
    const qreal w = titleLeft() + fm.horizontalAdvance(kName);
    // The tallest bar is 1.0 × size, so the height is the larger of size and the font's line
    // height.
    const qreal h = std::max(m_size, fm.height());
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void LogoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = 0.08 * m_size;
    const qreal mid = height() / 2.0;
    for (const QRectF &bar : barRects()) {
        // Each bar shades from the accent at its top to violet at its bottom.
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        // The accent is read at each paint, so a change of appearance shows on the next repaint.
        g.setColorAt(0, Theme::primary());
        g.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
        QPainterPath path;
        path.addRoundedRect(bar, radius, radius);
        p.fillPath(path, g);
    }
    const QFont font = titleFont();
    p.setFont(font);
    p.setPen(Theme::text());
    const QFontMetricsF fm(font);
    // The baseline centres the ascent-to-descent span on mid, so the name sits level with the
    // bars' centre.
    const qreal baseline = mid + (fm.ascent() - fm.descent()) / 2;
    p.drawText(QPointF(titleLeft(), baseline), kName);
}
