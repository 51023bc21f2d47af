/*
 * Finds keycap sequences in text and measures how far a keycap's ink spills past its advance. is()
 * checks the shape of one cluster, and in() finds each U+20E3 and tests the one or two units
 * before it with is(). reach() lays a keycap out alone at a large size and caches the result for
 * each thread.
 */
#include "model/Keycaps.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

namespace Keycaps {

bool is(QStringView cluster)
{
    const qsizetype size = cluster.size();
    // For example "1" followed by U+20E3 (two units), or "#", U+FE0F, U+20E3 (three units). The
    // ASCII test keeps out digits of other scripts that isDigit accepts.
    return (size == 2 || (size == 3 && cluster.at(1) == QChar(0xFE0F))) && cluster.back() == QChar(0x20E3)
           && cluster.front().unicode() < 0x80
           && (cluster.front().isDigit() || cluster.front() == u'#' || cluster.front() == u'*');
}

QList<Span> in(QStringView text)
{
    QList<Span> out;
    for (qsizetype i = text.indexOf(QChar(0x20E3)); i > 0; i = text.indexOf(QChar(0x20E3), i + 1)) {
        // The three-unit form is tried first, so a U+FE0F before the frame stays inside the span.
        for (const qsizetype start : {i - 2, i - 1})
            if (start >= 0 && is(text.mid(start, i + 1 - start))) {
                out.append({start, i + 1});
                break;
            }
    }
    return out;
}

Reach reach(const QString &keycap, const QFont &font)
{
    // Keyed by text, font and style strategy, since the strategy changes the shaping;
    // thread_local, so threads never share the hash.
    thread_local QHash<QString, Reach> known;
    const QString key = keycap + u'\n' + font.key() + u'\n' + QString::number(int(font.styleStrategy()));
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    // Measured large, so that glyph boxes rounded to pixels do not matter.
    constexpr qreal size = 256;
    QFont large = font;
    large.setPixelSize(int(size));
    QTextLayout layout(keycap, large);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QRectF ink;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            if (const QRectF box = run.rawFont().boundingRect(glyphs[i]); !box.isEmpty())
                ink |= box.translated(positions[i]);
    }
    Reach out;
    if (!ink.isNull())
        out = {std::max<qreal>(0, -ink.left()) / size, std::max<qreal>(0, ink.right() - line.horizontalAdvance()) / size};
    known.insert(key, out);
    return out;
}

} // namespace Keycaps
