#include "ui/windows/PagedText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace PagedText {

namespace {

// The pages a block's lines stand on, first and last; nothing for a block
// with no lines.
std::optional<std::pair<int, int>> pagesOf(QTextDocument &document, const QTextBlock &block, qreal pageHeight)
{
    const qreal y0 = document.documentLayout()->blockBoundingRect(block).top();
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() == 0)
        return std::nullopt;
    const QTextLine first = lines->lineAt(0), last = lines->lineAt(lines->lineCount() - 1);
    return std::pair{int(std::floor((y0 + first.y()) / pageHeight)), int(std::floor((y0 + last.y()) / pageHeight))};
}

bool startsAPage(const QTextBlock &block)
{
    return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

bool isHeading(const QTextBlock &block)
{
    return block.blockFormat().headingLevel() > 0 && !QTextCursor(block).currentTable();
}

// The first block that must begin the next page, or an invalid block when
// the pages are right:
// - a paragraph split across a page break moves whole to the next page: Qt
//   draws a paragraph's line just above the area asked for, so a split one
//   would print the previous page's last line again, in the PDF's text, at
//   the top of the next page (paragraphs taller than a page stay split);
// - a heading that ends a page goes with what follows it;
// and the headings just above a block that moves go with it.
// Tables are left as they are: Qt moves a row that does not fit itself.
QTextBlock nextToMove(QTextDocument &document, qreal h)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (startsAPage(block) || QTextCursor(block).currentTable())
            continue;
        const auto pages = pagesOf(document, block, h);
        if (!pages)
            continue;
        bool move = false;
        if (pages->first != pages->second)
            move = layout->blockBoundingRect(block).height() < h;
        else if (isHeading(block) && block.next().isValid()) {
            const auto next = pagesOf(document, block.next(), h);
            move = next && next->first > pages->second;
        }
        if (!move)
            continue;
        QTextBlock first = block;
        for (QTextBlock above = block.previous(); above.isValid() && isHeading(above); above = above.previous()) {
            const auto abovePages = pagesOf(document, above, h);
            if (!abovePages || abovePages->second != pages->first)
                break;
            first = above;
        }
        // Headings that already begin a page with more than the page's room
        // below them: moving them again would change nothing.
        if (!startsAPage(first))
            return first;
    }
    return {};
}

} // namespace

int paginate(QTextDocument &document, const QSizeF &pageSize)
{
    document.setPageSize(pageSize);
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // Qt lays a document out lazily, as far as it is asked. A change made
    // while that layout is unfinished ends it where it stands: the blocks
    // after it keep no lines, and are neither counted nor drawn. So every
    // change is made on a finished layout.
    layout->documentSize();
    // Each block moves at most once: a moved block begins a page.
    for (QTextBlock block = nextToMove(document, pageSize.height()); block.isValid();
         block = nextToMove(document, pageSize.height())) {
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).mergeBlockFormat(format);
        layout->documentSize();
    }
    return document.pageCount();
}

namespace {

// The span of the lines that start on a page. A line that crosses the page
// break belongs to the page it starts on; drawing by the page's rectangle
// alone would also print the previous page's last line, clipped, into the
// PDF's text.
std::optional<QRectF> ownLines(QTextDocument &document, int page)
{
    const qreal h = document.pageSize().height();
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    qreal top = 0, bottom = 0;
    bool any = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qreal y0 = layout->blockBoundingRect(block).top(); // lays the block out
        const QTextLayout *lines = block.layout();
        if (!lines)
            continue;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const qreal y = y0 + line.y();
            if (int(std::floor(y / h)) != page)
                continue;
            top = any ? std::min(top, y) : y;
            bottom = any ? std::max(bottom, y + line.height()) : y + line.height();
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    // Just inside the lines' own span: a neighbour's line that only touches
    // it is left out.
    return QRectF(0, top + 0.01, document.pageSize().width(), bottom - top - 0.02);
}

} // namespace

void drawPage(QPainter &painter, QTextDocument &document, int page, const QPointF &topLeft)
{
    const QSizeF size = document.pageSize();
    painter.save();
    painter.translate(topLeft.x(), topLeft.y() - page * size.height());
    const QRectF whole(0, page * size.height(), size.width(), size.height());
    const QRectF clip = ownLines(document, page).value_or(whole);
    // The painter's clip covers the whole page (and a last line that runs
    // past it); the layout's clip chooses which lines are drawn.
    painter.setClipRect(whole.united(clip.adjusted(0, -1, 0, 1)));
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

int pageOf(QTextDocument &document, int position)
{
    const qreal pageHeight = document.pageSize().height();
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid() || pageHeight <= 0)
        return 0;
    qreal y = document.documentLayout()->blockBoundingRect(block).top();
    if (const QTextLayout *layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        if (line.isValid())
            y += line.y();
    }
    return std::max(0, int(std::floor(y / pageHeight)));
}

} // namespace PagedText
