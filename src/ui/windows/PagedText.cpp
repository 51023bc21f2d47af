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

// The pages a block's lines stand on, first and last.
std::pair<int, int> pagesOf(QTextDocument &document, const QTextBlock &block, qreal pageHeight)
{
    // Asking for the block's rectangle lays it out first.
    const qreal y0 = document.documentLayout()->blockBoundingRect(block).top();
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() == 0)
        return {0, 0};
    const QTextLine first = lines->lineAt(0), last = lines->lineAt(lines->lineCount() - 1);
    return {int(std::floor((y0 + first.y()) / pageHeight)), int(std::floor((y0 + last.y()) / pageHeight))};
}

} // namespace

int paginate(QTextDocument &document, const QSizeF &pageSize)
{
    document.setPageSize(pageSize);
    // A paragraph split across a page break starts on the next page instead:
    // Qt draws a paragraph's line just above the area asked for, so a split
    // paragraph would print the previous page's last line again, in the PDF's
    // text, at the top of the next page. Paragraphs taller than a page stay.
    const qreal h = pageSize.height();
    for (int round = 0; round < 64; ++round) {
        bool moved = false;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const auto [first, last] = pagesOf(document, block, h);
            if (first == last || document.documentLayout()->blockBoundingRect(block).height() >= h
                || QTextCursor(block).currentTable())
                continue;
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).mergeBlockFormat(format);
            moved = true;
            break; // the pages after it move: measure again
        }
        if (!moved)
            break;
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
