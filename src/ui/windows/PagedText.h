#pragma once

#include <QPointF>
#include <QSizeF>

class QPainter;
class QTextDocument;

// A rich-text document cut into pages and drawn one page at a time, so that
// printed pages can be framed with our own covers and footers.
namespace PagedText {

// Lays the document out on pages of this size, a paragraph split by a page
// break and a heading at the foot of a page moved to the next page; the
// number of pages.
int paginate(QTextDocument &document, const QSizeF &pageSize);
// Draws one page (0-based) with its top-left corner at `topLeft`, in black
// on whatever is below.
void drawPage(QPainter &painter, QTextDocument &document, int page, const QPointF &topLeft);
// The page (0-based) on which a text position is laid out.
int pageOf(QTextDocument &document, int position);

} // namespace PagedText
