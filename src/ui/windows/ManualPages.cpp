/*
 * Paints the cover, the page footer and the back cover of the PDF manual with a QPainter on an A4
 * sheet. Positions are given bottom-up, and sheet() and text() convert them into the painter's
 * top-down coordinates. Each drawing function saves and restores the painter, so the caller's
 * painter state survives. ManualExport::write draws the cover first, a footer on each body page
 * and the back cover last. The cover's waveform comes from a fixed-seed generator, so every export
 * draws the same bars.
 */
#include "ui/windows/ManualPages.h"

#include "ui/kit/Theme.h"
#include "ui/windows/AppIcon.h"
#include "ui/windows/BuildInfo.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ManualPages {

namespace {

const QColor night(0x0B, 0x11, 0x20);
const QColor indigo1(0x43, 0x38, 0xCA), indigo2(0x6D, 0x5B, 0xF0), indigo3(0x8B, 0x5C, 0xF6);
const QColor amber(0xF5, 0x9E, 0x0B), rose(0xF4, 0x3F, 0x5E);
const QColor paleIndigo(0xA5, 0xB4, 0xFC);
const QColor orange(0xFB, 0x92, 0x3C);
const QColor slate(0x94, 0xA3, 0xB8);
const QColor frame(0x33, 0x41, 0x55);
const QColor rule(0xE2, 0xE8, 0xF0);
const QColor numberIndigo(0x4F, 0x46, 0xE5);
const QColor dimSlate(0x64, 0x74, 0x8B);

// A rectangle measured from the bottom-left corner, in painter coordinates.
QRectF sheet(qreal x, qreal y, qreal w, qreal h)
{
    // Flips the y axis: sheet(0, 592, 595, 250) gives QRectF(0, 842 − 592 − 250 = 0, 595, 250),
    // the band along the top edge.
    return QRectF(x, pageHeight - y - h, w, h);
}

// Lato at a size in points (the painter's unit); no ligatures, so that the
// PDF's text reads back letter for letter.
QFont lato(qreal size, QFont::Weight weight)
{
    QFont f = Theme::font(size, weight);
    f.setPointSizeF(size); // the painter's unit is the point
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setKerning(false);
    return f;
}

QFont mono(qreal size)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(size);
    f.setWeight(QFont::DemiBold);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

qreal widthOf(QPainter &p, const QFont &font, const QString &text)
{
    return QFontMetricsF(font, p.device()).horizontalAdvance(text);
}

// Text whose box stands on the bottom-up point (x, y).
void text(QPainter &p, qreal x, qreal y, const QString &s, const QFont &font, const QColor &color)
{
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF fm(font, p.device());
    // drawText places the baseline, and lifting it by the descent makes the lowest part of the
    // glyphs rest at y. With y = 20 and a descent of 2, the baseline sits at 842 − 20 − 2 = 820.
    p.drawText(QPointF(x, pageHeight - y - fm.descent()), s);
}

void centred(QPainter &p, qreal y, const QString &s, const QFont &font, const QColor &color)
{
    text(p, (pageWidth - widthOf(p, font, s)) * 0.5, y, s, font, color);
}

// A gradient across `rect` at an angle in degrees, counter-clockwise from
// the left-to-right direction, as a printer measures angles.
void gradient(QPainter &p, const QRectF &rect, const QList<QColor> &colors, qreal angle)
{
    const qreal a = angle * M_PI / 180.0;
    const QPointF d(std::cos(a), -std::sin(a)); // y grows downwards here
    const QPointF c = rect.center();
    qreal lo = 0, hi = 0;
    for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        // Projecting the four corners onto the direction gives the rectangle's extent along it, so
        // stops 0 and 1 fall on the extreme corners. At angle 0, d is (1, 0) and the stops sit on
        // the left and right edges; at −20 the direction points right and slightly down.
        const qreal t = QPointF::dotProduct(corner - c, d);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    QLinearGradient g(c + d * lo, c + d * hi);
    for (int i = 0; i < colors.size(); ++i)
        g.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors[i]);
    p.fillRect(rect, g);
}

} // namespace

QList<qreal> waveformHeights(const QRectF &rect)
{
    QList<qreal> fractions;
    // The seed is fixed, so a rectangle of the same width gives the same heights on every run.
    quint64 s = 7;
    for (qreal x = rect.left() + 6; x < rect.right() - 6; x += 15) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL; // wraps modulo 2^64
        // Each fraction lies between 0.18 and 0.18 + 0.999 × 0.72 ≈ 0.899. There is one bar every
        // 15 points, starting 6 points in from the side. For the cover's rectangle, 575 wide at
        // left 10, x runs 16, 31, … 571, which makes 38 bars.
        fractions.append(double((s >> 33) % 1000) / 1000.0 * 0.72 + 0.18);
    }
    return fractions;
}

void waveform(QPainter &p, const QRectF &rect, qreal alpha)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor white(Qt::white);
    white.setAlphaF(alpha);
    const QList<qreal> fractions = waveformHeights(rect);
    qreal x = rect.left() + 6;
    for (qreal f : fractions) {
        const qreal h = rect.height() * f;
        QPainterPath bar;
        // Each bar is 6 points wide and centred vertically on the rectangle's middle, with sheet()
        // turning its bottom-up position into painter coordinates.
        bar.addRoundedRect(sheet(x, rect.center().y() - h / 2, 6, h), 3, 3);
        p.fillPath(bar, white);
        x += 15;
    }
    p.restore();
}

void drawCover(QPainter &p, const Art &art, int frPage, int enPage)
{
    p.save();
    p.fillRect(sheet(0, 0, pageWidth, pageHeight), night);
    gradient(p, sheet(0, 592, 595, 250), {indigo1, indigo2, indigo3}, -20);
    waveform(p, QRectF(10, 632, 575, 170), 0.22);
    gradient(p, sheet(0, 586, 595, 6), {amber, rose}, 0);
    AppIcon::paint(p, sheet(44, 542, 86, 86));

    QFont version = mono(9);
    version.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    text(p, 52, 490, QStringLiteral("VERSION ") + art.version + QStringLiteral(" BÊTA · LINUX"), version, paleIndigo);
    text(p, 50, 436, QStringLiteral("Manuel d'utilisation"), lato(38, QFont::Black), Qt::white);
    text(p, 50, 390, QStringLiteral("User Manual"), lato(38, QFont::Black), orange);
    text(p, 52, 364, QStringLiteral("Palomet · ") + BuildInfo::author(), lato(12, QFont::Normal), slate);

    if (!art.screenshot.isNull()) {
        // The aspect ratio, height over width, with the divisor held at 1 or more.
        const qreal r = qreal(art.screenshot.height()) / std::max(art.screenshot.width(), 1);
        // The picture fills the 495-point body width unless its height would exceed 222. A 1600 ×
        // 1000 image gives r = 0.625 and 309 > 222, so h = 222, w = 355.2 and x ≈ 119.9.
        const qreal h = std::min(r * 495, 222.0);
        const qreal w = h / r;
        const QRectF place = sheet((595 - w) * 0.5, 112, w, h);
        QPainterPath rounded;
        rounded.addRoundedRect(place, 8, 8);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is clipped to the rounded path, and then the same path is stroked on top as
        // a thin frame, each step in its own save/restore.
        p.setClipPath(rounded);
        p.drawImage(place, art.screenshot);
        p.restore();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(frame, 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded);
        p.restore();
    }

    text(p, 52, 78, QStringLiteral("Français"), lato(13, QFont::Bold), Qt::white);
    text(p, 52, 62, QStringLiteral("Partie 1 · page ") + QString::number(frPage), lato(10, QFont::Normal), slate);
    text(p, 307.5, 78, QStringLiteral("English"), lato(13, QFont::Bold), Qt::white);
    text(p, 307.5, 62, QStringLiteral("Part 2 · page ") + QString::number(enPage), lato(10, QFont::Normal), slate);
    p.restore();
}

void drawFooter(QPainter &p, const QString &version, int number)
{
    p.save();
    p.fillRect(sheet(50, 34, 495, 0.6), rule);
    text(p, 50, 20, QStringLiteral("Palomet ") + version + QStringLiteral(" bêta · beta"), lato(8, QFont::Normal), slate);
    const QFont bold = lato(8.5, QFont::Bold);
    const QString n = QString::number(number);
    // The page number ends at 545, the right edge of the 495-point body that starts at 50.
    text(p, 545 - widthOf(p, bold, n), 20, n, bold, numberIndigo);
    p.restore();
}

void drawBack(QPainter &p, const QString &version, int number)
{
    p.save();
    p.fillRect(sheet(0, 0, pageWidth, pageHeight), night);
    gradient(p, sheet(0, 836, 595, 6), {amber, rose}, 0);
    // The icon is centred: 249.5 + 96 / 2 = 297.5, half the sheet width.
    AppIcon::paint(p, sheet(249.5, 461, 96, 96));
    centred(p, 421, QStringLiteral("Palomet"), lato(26, QFont::Black), Qt::white);
    centred(p, 395, BuildInfo::author(), lato(13, QFont::Normal), slate);
    centred(p, 361, QStringLiteral("Transcription 100 % locale · 100% local transcription"), lato(11, QFont::Normal),
            paleIndigo);
    // The donation line is drawn only when the address is not empty.
    if (const QString donation = BuildInfo::donationUrl(); !donation.isEmpty())
        centred(p, 339, donation, lato(10, QFont::Normal), orange);
    centred(p, 26, QStringLiteral("Palomet ") + version + QStringLiteral(" bêta · beta  ·  ") + QString::number(number),
            lato(8, QFont::Normal), dimSlate);
    p.restore();
}

} // namespace ManualPages
