#include "export/DocumentBuilder.h"
#include "export/SpeakerPalette.h"
#include "export/TextDirection.h"
#include "export/ZipWriter.h"

#include <QRegularExpression>

namespace DocumentBuilder {

namespace {

const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

const QString kFonts = QStringLiteral("<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>");

QString escaped(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return text;
}

// XML 1.0 has no place for these, not even as references.
bool forbidden(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\r' || c == 0x2028;
}

QString run(const QString &properties, const QString &text)
{
    return QStringLiteral("<w:r><w:rPr>") + properties + QStringLiteral("</w:rPr>") + docxRunContent(text)
           + QStringLiteral("</w:r>");
}

// Whether a word processor formats `text`, or part of it, as complex
// script: with the complex-script twins of bold, italic and size. Arabic
// digits in a name that otherwise reads left to right ("Maryam ۲"), Thai
// or Devanagari are, right to left or not.
bool holdsComplexScript(const QString &text)
{
    for (const char32_t code : text.toUcs4()) {
        switch (QChar::script(code)) {
        case QChar::Script_Arabic:
        case QChar::Script_Hebrew:
        case QChar::Script_Syriac:
        case QChar::Script_Thaana:
        case QChar::Script_Nko:
        case QChar::Script_Samaritan:
        case QChar::Script_Mandaic:
        case QChar::Script_Devanagari:
        case QChar::Script_Bengali:
        case QChar::Script_Gurmukhi:
        case QChar::Script_Gujarati:
        case QChar::Script_Oriya:
        case QChar::Script_Tamil:
        case QChar::Script_Telugu:
        case QChar::Script_Kannada:
        case QChar::Script_Malayalam:
        case QChar::Script_Sinhala:
        case QChar::Script_Thai:
        case QChar::Script_Lao:
        case QChar::Script_Tibetan:
        case QChar::Script_Myanmar:
        case QChar::Script_Khmer:
            return true;
        default:
            if (QChar::direction(code) == QChar::DirR || QChar::direction(code) == QChar::DirAL)
                return true;
            break;
        }
    }
    return false;
}

// The properties of a complex-script run: the complex-script twins of
// bold, italic and size beside them.
QString complexScriptProperties(QString properties)
{
    if (properties.contains(QStringLiteral("<w:szCs ")))
        return properties; // already
    static const QRegularExpression size(QStringLiteral("<w:sz w:val=\"(\\d+)\"/>"));
    properties.replace(QStringLiteral("<w:b/>"), QStringLiteral("<w:b/><w:bCs/>"));
    properties.replace(QStringLiteral("<w:i/>"), QStringLiteral("<w:i/><w:iCs/>"));
    properties.replace(size, QStringLiteral("<w:sz w:val=\"\\1\"/><w:szCs w:val=\"\\1\"/>"));
    return properties;
}

// The properties of a right-to-left run: its complex-script twins and its
// direction.
QString rightToLeftProperties(const QString &properties)
{
    return complexScriptProperties(properties) + QStringLiteral("<w:rtl/>");
}

// A paragraph's text as the runs of one properties each, right-to-left
// pieces marked as such.
struct Runs {
    QString text;
    QList<bool> rightToLeft;
    qsizetype at = 0;

    QString next(const QString &properties, qsizetype length)
    {
        QString out;
        for (qsizetype end = at + length; at < end;) {
            qsizetype to = at + 1;
            while (to < end && rightToLeft[to] == rightToLeft[at])
                ++to;
            const QString piece = text.mid(at, to - at);
            out += run(rightToLeft[at]                ? rightToLeftProperties(properties)
                       : holdsComplexScript(piece) ? complexScriptProperties(properties)
                                                   : properties,
                       piece);
            at = to;
        }
        return out;
    }
};

// A paragraph reads in the direction of its first strong letter, as in
// the PDF: a right-to-left one is a bidirectional paragraph, so that its
// full stop ends the sentence on the left. Labels read left to right, the
// timecode first, whatever the name is written in.
Runs runsOf(const QString &text, Qt::LayoutDirection direction)
{
    return Runs{text, TextDirection::rightToLeft(text, direction)};
}

QString withDirection(const QString &start, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return start;
    QString out = start;
    out.insert(out.indexOf(QStringLiteral("<w:spacing")), QStringLiteral("<w:bidi/>"));
    return out;
}

// The runs of one line of `text` that reads `own` way inside a paragraph
// that reads `paragraph` way: isolated (LRI or RLI … PDI) when the two
// differ, so that the line keeps its own order.
QString lineRuns(const QString &properties, const QString &text, Qt::LayoutDirection own,
                 Qt::LayoutDirection paragraph)
{
    if (text.isEmpty())
        return run(properties, text);
    Runs runs = runsOf(text, own);
    if (own != paragraph) {
        const bool rightToLeft = own == Qt::RightToLeft;
        runs.text = QChar(rightToLeft ? 0x2067 : 0x2066) + runs.text + QChar(0x2069);
        runs.rightToLeft.prepend(rightToLeft);
        runs.rightToLeft.append(rightToLeft);
    }
    return runs.next(properties, runs.text.size());
}

// Runs that end their line: the break in the last run, so that it takes
// that line's size.
QString endingLine(QString runs)
{
    static const QString end = QStringLiteral("</w:r>");
    return runs.insert(runs.lastIndexOf(end), QStringLiteral("<w:br/>"));
}

QString paragraph(const QString &start, const QString &properties, const QString &text)
{
    const Qt::LayoutDirection reading = TextDirection::of(text);
    return withDirection(start, reading) + lineRuns(properties, text, reading, reading) + QStringLiteral("</w:p>");
}

QString labelColor(const std::optional<qint64> &index)
{
    return index ? SpeakerPalette::hex(*index) : QStringLiteral("4F46E5");
}

QString contentTypes()
{
    return kDeclaration
           + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" "
                            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                            "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
}

QString packageRelationships()
{
    return kDeclaration + QStringLiteral("<Relationships xmlns=\"") + kRelationshipsNs
           + QStringLiteral("\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                            "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
}

QString documentRelationships()
{
    return kDeclaration + QStringLiteral("<Relationships xmlns=\"") + kRelationshipsNs
           + QStringLiteral("\"></Relationships>");
}

const QString kTitleProps = kFonts + QStringLiteral("<w:b/><w:sz w:val=\"36\"/>");
const QString kMetaProps = kFonts + QStringLiteral("<w:color w:val=\"64748B\"/><w:sz w:val=\"18\"/>");
const QString kBodyProps = kFonts + QStringLiteral("<w:sz w:val=\"22\"/>");

// The height of an empty paragraph in the reader's default font (10 pt,
// single spacing), in twentieths of a point.
constexpr int kSpacerTwips = 230;

// A title and the information lines under it (and the gap below them) as
// one paragraph, each line ending with a break, a little leading standing
// for the space between them: word processors keep the lines of one
// paragraph together, where a chain of paragraphs kept with the next one is
// not always honoured. It stays on the page of what it introduces.
QString heading(const QList<DocBlock> &lines, bool gapBelow, bool keep)
{
    const int after = (lines.size() > 1 ? 60 : 120) + (gapBelow ? kSpacerTwips : 0);
    const Qt::LayoutDirection direction = TextDirection::of(lines.constFirst().text);
    QString out = withDirection(QStringLiteral("<w:p><w:pPr>") + (keep ? QStringLiteral("<w:keepNext/>") : QString())
                                    + QStringLiteral("<w:keepLines/><w:spacing w:after=\"") + QString::number(after)
                                    + QStringLiteral("\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>"),
                                direction);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString runs = lineRuns(i == 0 ? kTitleProps : kMetaProps, lines[i].text, TextDirection::of(lines[i].text),
                                      direction);
        out += i + 1 < lines.size() ? endingLine(runs) : runs;
    }
    return out + QStringLiteral("</w:p>");
}

QString labelProps(const DocBlock &label)
{
    return kFonts + QStringLiteral("<w:b/><w:color w:val=\"") + labelColor(label.speakerColor)
           + QStringLiteral("\"/><w:sz w:val=\"20\"/>");
}

// A label of up to this many characters fits on one line of any page a
// reader chooses: A4's text width holds 48 of 10 pt bold at 1 em each.
constexpr qsizetype kOneLineLabel = 40;

// A transcript paragraph, after its label's line when it has one: one
// paragraph, so that the label never ends a page without the paragraph's
// first line (widow control keeps two lines together). A label that may wrap
// fills those two lines by itself: its paragraph is kept whole, the one form
// of keeping that word processors always honour. The label reads left to
// right, the timecode first.
QString transcriptParagraph(const DocBlock *label, const DocBlock &block)
{
    const QString highlightProps = kBodyProps + QStringLiteral("<w:highlight w:val=\"yellow\"/>");
    QString text;
    for (const DocRun &r : block.runs)
        text += r.text;
    const Qt::LayoutDirection direction = TextDirection::of(text);
    const bool mayWrap = label && label->text.toUcs4().size() > kOneLineLabel;
    QString out = label ? QStringLiteral("<w:p><w:pPr>") + (mayWrap ? QStringLiteral("<w:keepLines/>") : QString())
                              + QStringLiteral("<w:widowControl/><w:spacing w:before=\"200\" w:after=\"120\" "
                                               "w:line=\"300\" w:lineRule=\"auto\"/></w:pPr>")
                        : QStringLiteral("<w:p><w:pPr><w:spacing w:after=\"120\" w:line=\"300\" w:lineRule=\"auto\"/></w:pPr>");
    out = withDirection(out, direction);
    // Word processors set the timecode's digits and brackets in a
    // right-to-left paragraph with the complex-script twins.
    if (label)
        out += endingLine(lineRuns(direction == Qt::RightToLeft ? complexScriptProperties(labelProps(*label))
                                                                 : labelProps(*label),
                                   label->text, Qt::LeftToRight, direction));
    Runs runs = runsOf(text, direction);
    for (const DocRun &r : block.runs)
        out += r.text.isEmpty() ? run(r.highlighted ? highlightProps : kBodyProps, r.text)
                                : runs.next(r.highlighted ? highlightProps : kBodyProps, r.text.size());
    return out + QStringLiteral("</w:p>");
}

QString body(const QList<DocBlock> &blocks)
{
    const QString metaStart = QStringLiteral("<w:p><w:pPr><w:spacing w:after=\"60\"/></w:pPr>");
    const QString labelStart =
        QStringLiteral("<w:p><w:pPr><w:keepNext/><w:spacing w:before=\"200\" w:after=\"40\"/></w:pPr>");
    const QString translationStart = QStringLiteral("<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr>");
    const QString translationProps =
        kFonts + QStringLiteral("<w:i/><w:color w:val=\"0E7490\"/><w:sz w:val=\"20\"/>");

    QString out;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const DocBlock &block = blocks[i];
        switch (block.kind) {
        case DocBlock::Kind::Title: {
            QList<DocBlock> lines{block};
            while (i + 1 < blocks.size() && blocks[i + 1].kind == DocBlock::Kind::Meta)
                lines.append(blocks[++i]);
            const bool gapBelow = i + 1 < blocks.size() && blocks[i + 1].kind == DocBlock::Kind::Spacer;
            if (gapBelow)
                ++i;
            const bool introduces = i + 1 < blocks.size() && blocks[i + 1].kind != DocBlock::Kind::Title
                                    && blocks[i + 1].kind != DocBlock::Kind::Spacer;
            out += heading(lines, gapBelow, introduces);
            break;
        }
        case DocBlock::Kind::Meta:
            out += paragraph(metaStart, kMetaProps, block.text);
            break;
        case DocBlock::Kind::Label:
            if (i + 1 < blocks.size() && blocks[i + 1].kind == DocBlock::Kind::Paragraph) {
                out += transcriptParagraph(&block, blocks[i + 1]);
                ++i;
            } else {
                out += labelStart + lineRuns(labelProps(block), block.text, Qt::LeftToRight, Qt::LeftToRight)
                       + QStringLiteral("</w:p>");
            }
            break;
        case DocBlock::Kind::Paragraph:
            out += transcriptParagraph(nullptr, block);
            break;
        case DocBlock::Kind::Translation:
            out += paragraph(translationStart, translationProps, block.text);
            break;
        case DocBlock::Kind::Spacer:
            out += QStringLiteral("<w:p/>");
            break;
        }
    }
    return out;
}

} // namespace

QString docxRunContent(const QString &text)
{
    const QString open = QStringLiteral("<w:t xml:space=\"preserve\">");
    const QString close = QStringLiteral("</w:t>");
    QString out = open;
    QString pending;
    auto flush = [&] {
        out += escaped(pending);
        pending.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue; // CR LF is one break
        if (isBreak(c)) {
            flush();
            out += close + QStringLiteral("<w:br/>") + open;
        } else if (c == u'\t') {
            flush();
            out += close + QStringLiteral("<w:tab/>") + open;
        } else if (!forbidden(c)) {
            pending += QChar(c);
        }
    }
    flush();
    return out + close;
}

QByteArray docx(const QList<DocBlock> &blocks)
{
    const QString document =
        kDeclaration
        + QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>")
        + body(blocks)
        + QStringLiteral("<w:sectPr><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" "
                         "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"), contentTypes().toUtf8());
    zip.add(QStringLiteral("_rels/.rels"), packageRelationships().toUtf8());
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), documentRelationships().toUtf8());
    zip.add(QStringLiteral("word/document.xml"), document.toUtf8());
    return zip.finish();
}

} // namespace DocumentBuilder
