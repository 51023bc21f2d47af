#include "export/DocumentBuilder.h"
#include "export/PdfText.h"
#include "export/SpeakerPalette.h"
#include "export/TextDirection.h"

#include "base/L.h"
#include "base/SafeWrite.h"
#include "model/Errors.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace DocumentBuilder {

namespace {

// Sizes are points: the document is laid out for the PDF writer's resolution.
QFont pdfFont(qreal points, QFont::Weight weight, bool italic = false)
{
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Lato")))
        font.setFamily(QStringLiteral("Lato"));
    font.setPointSizeF(points);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QTextCharFormat charFormat(qreal points, QFont::Weight weight, std::optional<QColor> color, bool italic = false)
{
    QTextCharFormat format;
    format.setFont(pdfFont(points, weight, italic));
    if (color)
        format.setForeground(*color);
    return format;
}

QTextBlockFormat blockFormat(qreal before, qreal after, qreal lineHeightPercent = 100)
{
    QTextBlockFormat format;
    format.setTopMargin(before);
    format.setBottomMargin(after);
    if (lineHeightPercent != 100)
        format.setLineHeight(lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    return format;
}

// Paper of the user's locale: Letter in the Americas that use it, else A4.
QPageSize paperSize()
{
    switch (QLocale::system().territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Philippines:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Venezuela:
    case QLocale::PuertoRico:
        return QPageSize(QPageSize::Letter);
    default:
        return QPageSize(QPageSize::A4);
    }
}

// A label reads left to right whatever the speaker's name is written in:
// "[01:00:02;28]  name", the name isolated so that its own direction
// cannot reorder the timecode around it.
QString isolatedLabel(const QString &text)
{
    static const QString gap = QStringLiteral("]  ");
    const qsizetype at = text.startsWith(QLatin1Char('[')) ? text.indexOf(gap) : -1;
    if (at < 0)
        return text;
    const qsizetype name = at + gap.size();
    return text.left(name) + QChar(0x2068) + text.mid(name) + QChar(0x2069); // FSI ... PDI
}

// Marks a block that goes to the next page with the first line of what
// follows it rather than stand alone at the foot of a page: a label, a
// title and the lines under it.
constexpr int kKeepWithNext = QTextFormat::UserProperty + 1;

struct PageLine {
    QTextLine line;
    QPointF origin; // of its block's layout, in document coordinates
};

// The lines of `block`, of the blocks kept with it after it, and the first
// line of the block they are kept with: where they begin and end in the
// unpaged layout.
std::pair<qreal, qreal> spanWithNextLine(const QTextBlock &block)
{
    const QTextLayout *own = block.layout();
    QTextBlock next = block.next();
    while (next.isValid() && next.blockFormat().boolProperty(kKeepWithNext) && next.next().isValid())
        next = next.next();
    const QTextLayout *after = next.isValid() ? next.layout() : nullptr;
    if (!own || own->lineCount() == 0 || !after || after->lineCount() == 0)
        return {0, 0};
    const QTextLine first = own->lineAt(0);
    const QTextLine following = after->lineAt(0);
    return {own->position().y() + first.y(), after->position().y() + following.y() + following.height()};
}

// The document's lines page by page (at least one page), laid out as one
// long column and cut into pages here, each line whole on the page where
// its top lies: a line that would cross the foot of a page begins the next
// one, and so does a label (a title and the lines under it) whose lines
// and the first line of what follows do not all fit above the foot, so
// that no label or title is left alone at the foot of a page nor cut in two.
QList<QList<PageLine>> linesByPage(QTextDocument &document, qreal pageHeight)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    layout->documentSize(); // the whole layout, not just what was asked so far
    QList<QList<PageLine>> pages(1);
    qreal shift = 0;
    auto pageOf = [pageHeight](qreal top) { return std::max(0, int(std::floor(top / pageHeight))); };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout *lines = block.layout();
        if (!lines)
            continue;
        if (block.blockFormat().boolProperty(kKeepWithNext)) {
            const auto [from, to] = spanWithNextLine(block);
            const qreal top = from + shift;
            const int page = pageOf(top);
            const qreal foot = qreal(page + 1) * pageHeight;
            // Unless it is already a page's first line, or too tall for any page.
            if (to + shift > foot && top > qreal(page) * pageHeight && to - from <= pageHeight)
                shift += foot - top;
        }
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            qreal top = lines->position().y() + line.y() + shift;
            int page = pageOf(top);
            const qreal foot = qreal(page + 1) * pageHeight;
            if (top + line.height() > foot && top > qreal(page) * pageHeight) {
                shift += foot - top;
                top = foot;
                ++page;
            }
            if (page >= pages.size())
                pages.resize(page + 1);
            pages[page].append(
                {line, lines->position() + QPointF(PdfText::inkShift(block, line, document.textWidth()), shift)});
        }
    }
    return pages;
}

QString failure(const QString &reason)
{
    return L::tr(QStringLiteral("Impossible d'écrire le PDF : "), QStringLiteral("Cannot write the PDF: ")) + reason;
}

} // namespace

std::unique_ptr<QTextDocument> attributed(const QList<DocBlock> &blocks)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    const QColor black(Qt::black);
    const QTextBlockFormat heading = blockFormat(10, 2);
    QTextBlockFormat label = heading;
    label.setLayoutDirection(Qt::LeftToRight);
    const QTextBlockFormat body = blockFormat(0, 8, 130);
    const QTextBlockFormat plain;
    const QList<bool> kept = keptWithNext(blocks);
    bool first = true;
    qsizetype index = 0;
    auto startBlock = [&](QTextBlockFormat format) {
        if (kept.value(index))
            format.setProperty(kKeepWithNext, true);
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        first = false;
    };
    for (; index < blocks.size(); ++index) {
        const DocBlock &block = blocks[index];
        switch (block.kind) {
        case DocBlock::Kind::Title:
            startBlock(heading);
            PdfText::insert(cursor, block.text, charFormat(20, QFont::Bold, black));
            break;
        case DocBlock::Kind::Meta:
            startBlock(plain);
            PdfText::insert(cursor, block.text, charFormat(10, QFont::Normal, QColor(0x64748B)));
            break;
        case DocBlock::Kind::Label:
            startBlock(label);
            PdfText::insert(cursor, isolatedLabel(block.text),
                       charFormat(10.5, QFont::Bold,
                                  block.speakerColor ? SpeakerPalette::color(*block.speakerColor) : QColor(0x4F46E5)));
            break;
        case DocBlock::Kind::Paragraph: {
            QTextBlockFormat format = body;
            QString text;
            for (const DocRun &run : block.runs)
                text += run.text;
            format.setLayoutDirection(TextDirection::of(text));
            startBlock(format);
            for (const DocRun &run : block.runs) {
                QTextCharFormat format = charFormat(11.5, QFont::Normal, black);
                if (run.highlighted)
                    format.setBackground(QColor(0xFEF08A));
                PdfText::insert(cursor, run.text, format);
            }
            break;
        }
        case DocBlock::Kind::Translation:
            startBlock(blockFormat(0, 8, 120));
            PdfText::insert(cursor, block.text, charFormat(10.5, QFont::Normal, QColor(0x0E7490), true));
            break;
        case DocBlock::Kind::Spacer:
            startBlock(plain);
            cursor.setBlockCharFormat(charFormat(6, QFont::Normal, std::nullopt));
            cursor.setCharFormat(charFormat(6, QFont::Normal, std::nullopt));
            break;
        }
    }
    return document;
}

void writePDF(const QList<DocBlock> &blocks, const QString &path)
{
    writePDF(blocks, path, paperSize());
}

void writePDF(const QList<DocBlock> &blocks, const QString &path, const QPageSize &paper)
{
    // Written beside the target and renamed when complete: a failed write
    // never leaves a truncated document under the chosen name.
    SafeWrite::File file(path);
    if (!file.open())
        throw ToolError(failure(file.error()));
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Palomet"));
        writer.setResolution(300);
        writer.setPageSize(paper);
        writer.setPageMargins(QMarginsF(60, 54, 60, 54), QPageLayout::Point);

        std::unique_ptr<QTextDocument> document = attributed(blocks);
        document->documentLayout()->setPaintDevice(&writer);
        PdfText::fitSpacing(*document);
        // One long column of the page's width, cut into pages below: no
        // page numbers, as print() would add.
        const QSizeF page(writer.width(), writer.height());
        document->setTextWidth(page.width());

        QPainter painter;
        if (!painter.begin(&writer))
            throw ToolError(failure(L::tr(QStringLiteral("l'impression n'a pas pu commencer"),
                                          QStringLiteral("printing could not start"))));
        // Each page draws its own lines, whole and unclipped: a line lies on
        // the page where it starts (a line that would cross the foot of a
        // page begins the next one), and the ink of its marks may
        // reach into the margins. Drawing by the page's rectangle instead
        // would put the neighbouring page's line into this page's text, and
        // cut the accents above a page's first line and left of a line's
        // first letter.
        const QList<QList<PageLine>> pages = linesByPage(*document, page.height());
        painter.setPen(Qt::black);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0 && !writer.newPage())
                throw ToolError(failure(QStringLiteral("newPage")));
            for (const PageLine &line : pages[i])
                line.line.draw(&painter, line.origin - QPointF(0, page.height() * qreal(i)));
        }
        if (!painter.end() && !file.hasFailed())
            throw ToolError(failure(L::tr(QStringLiteral("l'impression n'a pas pu finir"),
                                          QStringLiteral("printing could not finish"))));
    }
    if (!file.commit())
        throw ToolError(failure(file.error()));
}

} // namespace DocumentBuilder
