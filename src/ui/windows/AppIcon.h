#pragma once

#include <QImage>

class QPainter;
class QRectF;

// The application's icon: the product mark's four rising bars in white on a
// rounded indigo square. Drawn, so it is sharp at any size and on paper.
namespace AppIcon {
void paint(QPainter &painter, const QRectF &rect);
QImage image(int size);
} // namespace AppIcon
