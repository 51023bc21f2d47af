/*
 * Paints the icon with QPainter alone: paint() fills a rounded gradient square centred in the
 * given rectangle and lays four white rounded bars across its middle. image() runs paint() onto a
 * transparent square image of the asked size.
 */
#include "ui/windows/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace AppIcon {

void paint(QPainter &p, const QRectF &rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, QColor(0x43, 0x38, 0xCA));
    fill.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
    QPainterPath tile;
    tile.addRoundedRect(square, 0.22 * s, 0.22 * s);
    p.fillPath(tile, fill);

    // The logo's bars: the same heights, widths and gaps, scaled to the tile.
    static constexpr std::array<qreal, 4> heights{0.55, 1.0, 0.75, 0.4};
    const qreal unit = 0.5 * s;
    // Four bars of 0.16 unit and three gaps of 0.14 unit give 1.06 units; with s = 100 (unit 50)
    // the mark is 53 wide and starts 26.5 left of centre.
    const qreal markWidth = heights.size() * 0.16 * unit + (heights.size() - 1) * 0.14 * unit;
    qreal x = square.center().x() - markWidth / 2;
    for (qreal h : heights) {
        const QRectF bar(x, square.center().y() - h * unit / 2, 0.16 * unit, h * unit);
        QPainterPath path;
        path.addRoundedRect(bar, 0.08 * unit, 0.08 * unit);
        p.fillPath(path, Qt::white);
        // A bar's width plus a gap, so the steps match markWidth.
        x += 0.30 * unit;
    }
    p.restore();
}

QImage image(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint(p, QRectF(0, 0, size, size));
    return img;
}

} // namespace AppIcon
