#pragma once

#include <QImage>
#include <QString>

class QPainter;
class QRectF;

// The drawn pages of the PDF manual on an A4 sheet of 595 x 842 points. The
// coordinates below are measured from the sheet's bottom-left corner, as a
// printer measures them; the painter itself is the usual top-down one.
namespace ManualPages {

constexpr qreal pageWidth = 595;
constexpr qreal pageHeight = 842;

struct Art {
    QString version;
    QImage screenshot; // may be null: the cover then has no picture
};

void drawCover(QPainter &painter, const Art &art, int frPage, int enPage);
void drawFooter(QPainter &painter, const QString &version, int number);
void drawBack(QPainter &painter, const QString &version, int number);
// A decorative row of bars, the same on every run for a rectangle of a given
// size (bottom-up coordinates).
void waveform(QPainter &painter, const QRectF &rect, qreal alpha);
// The bar heights waveform() draws, as fractions of the rectangle's height.
QList<qreal> waveformHeights(const QRectF &rect);

} // namespace ManualPages
