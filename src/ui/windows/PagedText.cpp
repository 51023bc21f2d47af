#include "ui/windows/PagedText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace PagedText {

int paginate(QTextDocument &document, const QSizeF &pageSize)
{
    document.setPageSize(pageSize);
    return document.pageCount();
}

void drawPage(QPainter &painter, QTextDocument &document, int page, const QPointF &topLeft)
{
    const QSizeF size = document.pageSize();
    painter.save();
    painter.translate(topLeft.x(), topLeft.y() - page * size.height());
    const QRectF clip(0, page * size.height(), size.width(), size.height());
    painter.setClipRect(clip);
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
