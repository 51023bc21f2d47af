#pragma once

// Exported PDFs read back as a reader does: their text layer with poppler's
// pdftotext (whole, page by page, word boxes) and their pages drawn with
// pdftoppm, and the ink of those drawings compared.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <climits>

#include <gtest/gtest.h>

namespace PdfReadback {

constexpr int dpi = 300;

inline QString output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines a Python script prints about `path` (the DOCX readers'
// python-docx), without the last line's end.
inline QStringList pythonLines(const QString &script, const QString &path)
{
    QStringList out = output(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}).split(u'\n');
    out.removeLast();
    return out;
}

// The words of a text as a search finds them: split at white space, the
// bidirectional controls that the PDF writer adds around names left out.
inline QStringList wordsOf(const QString &text)
{
    static const QRegularExpression controls(QStringLiteral("[\\x{200E}\\x{200F}\\x{2066}-\\x{2069}]"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).remove(controls).split(space, Qt::SkipEmptyParts);
}

inline int pageCount(const QString &pdf)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = pages.match(output(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QStringList pageRange(int page)
{
    if (page <= 0)
        return {};
    return {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)};
}

// The text layer's lines (of one page, or of all when `page` is 0), without
// the empty lines and form feeds.
inline QStringList textLines(const QString &pdf, int page = 0)
{
    QStringList lines;
    const QStringList args = pageRange(page) + QStringList{pdf, QStringLiteral("-")};
    for (const QString &line : output(QStringLiteral("pdftotext"), args).split(u'\n'))
        if (const QString kept = line.trimmed().remove(u'\f'); !kept.isEmpty())
            lines.append(kept);
    return lines;
}

struct WordBox {
    QString text;
    QRectF points;
};

// The words of each page (of one page when `page` is given), in the
// reader's order, their boxes in points from the page's top left corner.
inline QList<QList<WordBox>> wordBoxesByPage(const QString &pdf, int page = 0)
{
    static const QRegularExpression item(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<QList<WordBox>> pages;
    const QString boxes =
        output(QStringLiteral("pdftotext"), QStringList{QStringLiteral("-bbox")} + pageRange(page) + QStringList{pdf, QStringLiteral("-")});
    for (auto it = item.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(5).isNull() && m.captured(1).isNull()) {
            pages.append(QList<WordBox>());
            continue;
        }
        if (pages.isEmpty())
            pages.append(QList<WordBox>());
        pages.last().append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                   QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return pages;
}

inline QList<WordBox> wordBoxes(const QString &pdf, int page = 0)
{
    QList<WordBox> words;
    for (const QList<WordBox> &onPage : wordBoxesByPage(pdf, page))
        words += onPage;
    return words;
}

// A page (1-based) as a reader draws it, in grey levels.
inline QImage pageImage(const QString &pdf, int page = 1, int resolution = dpi)
{
    const QString prefix = pdf + QStringLiteral(".page") + QString::number(page);
    output(QStringLiteral("pdftoppm"), QStringList{QStringLiteral("-r"), QString::number(resolution)} + pageRange(page)
                                           + QStringList{QStringLiteral("-singlefile"), QStringLiteral("-gray"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

// Every page, in order.
inline QList<QImage> pageImages(const QString &pdf, int resolution)
{
    const QString prefix = pdf + QStringLiteral(".pages");
    output(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(resolution), QStringLiteral("-gray"), pdf, prefix});
    QList<QImage> pages;
    const int count = pageCount(pdf);
    const int digits = QString::number(count).size();
    for (int i = 1; i <= count; ++i)
        pages.append(QImage(prefix + QStringLiteral("-%1.pgm").arg(i, digits, 10, QLatin1Char('0')))
                         .convertToFormat(QImage::Format_Grayscale8));
    return pages;
}

inline int inkAt(const QImage &page, int x, int y)
{
    return page.rect().contains(x, y) ? 255 - qGray(page.pixel(x, y)) : 0;
}

// The smallest rectangle holding every inked pixel of `within` (of a grey
// level image).
inline QRect inkBounds(const QImage &page, const QRect &within)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    const QRect r = within.intersected(page.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar *line = page.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            if (255 - line[x] > 60) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

inline QRect pixelsOf(const QRectF &points, int pad = 4, int resolution = dpi)
{
    const qreal scale = resolution / 72.0;
    return QRectF(points.topLeft() * scale, points.bottomRight() * scale).toAlignedRect().adjusted(-pad, -pad, pad, pad);
}

// How alike two inked regions are, aligned at their top-left corners and
// compared in 3×3 cells (a fraction of a pixel of placement is no
// difference): common ink over all ink, 1 for the same drawing. A glyph
// against an empty box or a cut accent scores far lower.
inline double likeness(const QImage &a, const QRect &inkA, const QImage &b, const QRect &inkB)
{
    const int width = std::max(inkA.width(), inkB.width()) + 3, height = std::max(inkA.height(), inkB.height()) + 3;
    double common = 0, total = 0;
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3) {
            int ca = 0, cb = 0;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) {
                    ca += inkAt(a, inkA.x() + x + dx, inkA.y() + y + dy);
                    cb += inkAt(b, inkB.x() + x + dx, inkB.y() + y + dy);
                }
            common += std::min(ca, cb);
            total += std::max(ca, cb);
        }
    return total > 0 ? common / total : 0;
}

// `text` drawn straight onto a PDF page in `font`: the drawing the export's
// pieces must match.
inline QImage drawnDirectly(const QString &pdf, const QString &text, const QFont &font, const QColor &colour)
{
    {
        QPdfWriter writer(pdf);
        writer.setResolution(dpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter;
        EXPECT_TRUE(painter.begin(&writer));
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPointF(300, 600), text);
    }
    return pageImage(pdf);
}

} // namespace PdfReadback
