#include "export/PdfText.h"

#include "export/TextDirection.h"
#include "model/Keycaps.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>

namespace PdfText {

namespace {

// Scripts whose letters are drawn as they are. Shaped, their ligatures
// ("fi", Lato's "ti") have no character in the PDF's text layer: the
// extracted text would read "ac on" for "action".
bool drawnUnshaped(QChar::Script script)
{
    return script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic;
}

// Spaces, digits, punctuation and marks go with the letters around them.
bool neutral(QChar::Script script)
{
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

bool combining(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

char32_t codeAt(const QString &text, qsizetype i, qsizetype &length)
{
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    }
    length = 1;
    return text.at(i).unicode();
}

// Whether shaping `cluster` only places its characters' own glyphs. The
// text layer maps glyphs back to characters through the font's character
// map: a substituted glyph (a capital's variant of an accent, a ligature)
// would lose its character there.
bool shapedKeepsItsGlyphs(const QString &cluster, const QFont &font)
{
    QTextLayout layout(cluster, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> own = run.rawFont().glyphIndexesForString(cluster);
        for (const quint32 glyph : run.glyphIndexes())
            if (!own.contains(glyph))
                return false;
    }
    return true;
}

// Whether Qt finds no face at all for `script` from `font`: it then draws
// the script's whole run as empty boxes, with the digits, punctuation and
// spaces that the run takes along, and none of it reaches the text layer.
bool noFaceForScript(QChar::Script script, QStringView sample, const QFont &font)
{
    thread_local QHash<QPair<int, QString>, bool> known;
    const QPair<int, QString> key{int(script), font.key()};
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    QTextLayout layout(sample.toString(), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool none = false;
    // Qt's stand-in for a missing face draws boxes from no font file: it
    // has no character map.
    for (const QGlyphRun &run : layout.glyphRuns())
        none = none || run.rawFont().fontTable("cmap").isEmpty();
    known.insert(key, none);
    return none;
}

// `text` with every letter that no installed face can draw (with its marks)
// replaced by U+FFFD, which the fonts have: such a letter prints as a box
// either way, and replaced it no longer takes the text beside it along.
QString withUndrawableLettersReplaced(const QString &text, const QFont &font)
{
    QFont upright = font;
    upright.setItalic(false);
    const QFontMetricsF metrics(upright);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        qsizetype length = 0;
        const char32_t base = codeAt(text, i, length);
        i += length;
        while (i < text.size() && combining(codeAt(text, i, length)))
            i += length;
        const QChar::Script script = QChar::script(base);
        const QStringView cluster = QStringView(text).mid(start, i - start);
        if (!neutral(script) && (!metrics.inFontUcs4(base) || noFaceForScript(script, cluster, upright)))
            out += QChar(QChar::ReplacementCharacter);
        else
            out += cluster;
    }
    return out;
}

// Emoji and other pictographs that the italic face itself lacks: a
// fallback face without italic would draw them slanted by a shear that
// pushes them into the next word. They have no italic, so they stay upright.
bool pictographTheFaceLacks(char32_t code, const QRawFont &face)
{
    const QChar::Category category = QChar::category(code);
    return (category == QChar::Symbol_Other || category == QChar::Symbol_Modifier) && !face.supportsCharacter(code);
}

// Room (in points) kept after a character, written on its format and made
// letter spacing for the paint device by fitSpacing().
constexpr int kRoomAfter = QTextFormat::UserProperty + 2;

// Marks a keycap's characters: a line that begins with one is moved in as
// far as its frame reaches into the margin.
constexpr int kKeycap = QTextFormat::UserProperty + 3;

// Widens the space before the cursor by `points`, when there is one in the
// paragraph.
void widenSpaceBefore(QTextCursor &cursor, qreal points)
{
    if (points <= 0 || cursor.positionInBlock() == 0 || !cursor.block().text().at(cursor.positionInBlock() - 1).isSpace())
        return;
    QTextCursor space(cursor);
    space.clearSelection();
    QTextCharFormat format = space.charFormat();
    format.setProperty(kRoomAfter, format.doubleProperty(kRoomAfter) + points);
    space.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    space.setCharFormat(format);
}

struct Style {
    bool shaped = false;
    bool upright = false; // an italic format's character that only an upright face has
    qreal roomAfter = 0;  // points
    bool keycap = false;
    bool operator==(const Style &) const = default;
};

} // namespace

void insert(QTextCursor &cursor, const QString &stored, const QTextCharFormat &format)
{
    // Composed: a letter and its accents that Unicode composes are drawn as
    // the font's own accented letter, unshaped like any other.
    const QFont font = format.font();
    const QString text = withUndrawableLettersReplaced(stored.normalized(QString::NormalizationForm_C), font);
    // Italic falls back to other italic faces only: where none has a
    // character, Qt draws an empty box and the text layer loses it.
    std::optional<QFontMetricsF> italic;
    QRawFont italicFace;
    if (font.italic()) {
        italic.emplace(font);
        italicFace = QRawFont::fromFont(font);
    }
    auto drawnItalic = [&](char32_t code) {
        return !italic || (italic->inFontUcs4(code) && !pictographTheFaceLacks(code, italicFace));
    };

    auto formatOf = [&](const Style &style) {
        QTextCharFormat piece = format;
        QFont pieceFont = font;
        if (!style.shaped)
            pieceFont.setStyleStrategy(QFont::PreferNoShaping);
        if (style.upright)
            pieceFont.setItalic(false);
        piece.setFont(pieceFont);
        if (style.roomAfter > 0)
            piece.setProperty(kRoomAfter, style.roomAfter);
        if (style.keycap)
            piece.setProperty(kKeycap, true);
        return piece;
    };
    std::optional<Style> current;
    qsizetype from = 0;
    auto flush = [&](qsizetype to) {
        if (to > from)
            cursor.insertText(text.mid(from, to - from), formatOf(current.value_or(Style{})));
        from = to;
    };
    // Which of the paragraph's characters, up to the end of this text, read
    // right to left: what stands before the cursor counts.
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    QList<bool> rightToLeft;
    auto readsRightToLeft = [&](qsizetype at) {
        if (rightToLeft.isEmpty()) {
            const QString paragraph = before + text;
            const Qt::LayoutDirection direction = cursor.blockFormat().layoutDirection();
            rightToLeft = TextDirection::rightToLeft(
                paragraph, direction == Qt::LayoutDirectionAuto ? TextDirection::of(paragraph) : direction);
        }
        return rightToLeft.value(before.size() + at);
    };
    // A keycap is an emoji: upright in italic, and unshaped, so that U+FE0F
    // keeps a glyph of its own and with it its place in the text layer. The
    // spaces beside it are widened by as much as its frame covers of either;
    // a gap beside a letter or a mark would be read as a word break. In
    // right-to-left text a keycap of # or * would be laid out right to left,
    // its frame before it: isolated, it reads left to right as a digit's does.
    // Returns where the text goes on after it (and its widened space).
    auto insertKeycap = [&](qsizetype start, qsizetype end) {
        flush(start);
        const Style upright{false, true};
        const QFont font = formatOf(upright).font();
        const qreal room = Keycaps::reach(text.mid(start, end - start), font).most() * std::max<qreal>(0, font.pointSizeF());
        widenSpaceBefore(cursor, room);
        const Style emoji{false, true, 0, true};
        const bool isolated = !text.at(start).isDigit() && readsRightToLeft(start);
        if (isolated)
            cursor.insertText(QString(QChar(0x2066)), formatOf(upright));
        current = emoji;
        flush(end);
        current = upright;
        if (isolated)
            cursor.insertText(QString(QChar(0x2069)), formatOf(upright));
        if (end < text.size() && text.at(end).isSpace() && room > 0) {
            current = Style{false, true, room};
            flush(++end);
            current = upright;
        }
        return end;
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        qsizetype length = 0;
        const char32_t base = codeAt(text, i, length);
        i += length;
        bool drawable = drawnItalic(base);
        bool marked = false;
        while (i < text.size()) {
            const char32_t code = codeAt(text, i, length);
            if (!combining(code))
                break;
            marked = true;
            drawable = drawable && drawnItalic(code);
            i += length;
        }
        const QChar::Script script = QChar::script(base);
        if (marked && Keycaps::is(QStringView(text).mid(start, i - start))) {
            i = insertKeycap(start, i);
            continue;
        }
        if (neutral(script) && !marked && drawable)
            continue;
        Style style;
        // A mark left uncomposed on a letter drawn unshaped is placed by
        // shaping where that keeps the text layer exact; the letter is shaped
        // alone, so no ligature forms with the letters around it.
        style.upright = !drawable;
        if (marked && (drawnUnshaped(script) || neutral(script)))
            style.shaped = shapedKeepsItsGlyphs(text.mid(start, i - start), formatOf(Style{true, style.upright}).font());
        else if (neutral(script)) // one the italic face lacks
            style.shaped = current && current->shaped;
        else
            style.shaped = !drawnUnshaped(script);
        if (current && style != *current)
            flush(start);
        current = style;
    }
    flush(text.size());
}

void fitSpacing(QTextDocument &document)
{
    const QPaintDevice *device = document.documentLayout()->paintDevice();
    if (!device)
        return;
    struct Span {
        int position, length;
        QTextCharFormat format;
    };
    QList<Span> spans;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextFragment fragment = it.fragment(); fragment.charFormat().hasProperty(kRoomAfter))
                spans.append({fragment.position(), fragment.length(), fragment.charFormat()});
    for (const Span &span : spans) {
        // How many pixels of the device one unit of absolute letter spacing
        // makes: Qt scales it by a factor of its own.
        const QFont font = span.format.font();
        auto width = [&](qreal spacing) {
            QFont probe = font;
            probe.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
            QTextLayout layout(QStringLiteral("x"), probe, device);
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            return line.horizontalAdvance();
        };
        const qreal pixelsPerUnit = (width(100) - width(0)) / 100;
        if (pixelsPerUnit <= 0)
            continue;
        const qreal pixels = span.format.doubleProperty(kRoomAfter) * device->logicalDpiX() / 72.0;
        QTextCharFormat spaced;
        spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        spaced.setFontLetterSpacing(pixels / pixelsPerUnit);
        QTextCursor cursor(&document);
        cursor.setPosition(span.position);
        cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(spaced);
    }
}

qreal inkShift(const QTextBlock &block, const QTextLine &line, qreal width)
{
    // The line's first character, past the isolating controls.
    int at = line.textStart();
    const QString text = block.text();
    while (at < line.textStart() + line.textLength() && at < text.size() && text.at(at).unicode() >= 0x2066
           && text.at(at).unicode() <= 0x2069)
        ++at;
    bool keycap = false;
    for (auto it = block.begin(); !it.atEnd() && !keycap; ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = fragment.position() - block.position();
        keycap = from <= at && at < from + fragment.length() && fragment.charFormat().hasProperty(kKeycap);
    }
    if (!keycap)
        return 0;
    QRectF ink;
    for (const QGlyphRun &run : line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            if (const QRectF box = run.rawFont().boundingRect(glyphs[i]); !box.isEmpty())
                ink |= box.translated(positions[i]);
    }
    if (ink.isNull())
        return 0;
    if (ink.left() < 0)
        return std::min(-ink.left(), std::max<qreal>(0, width - ink.right()));
    if (ink.right() > width)
        return -std::min(ink.right() - width, std::max<qreal>(0, ink.left()));
    return 0;
}

} // namespace PdfText
