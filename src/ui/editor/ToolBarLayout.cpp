/*
 * Wraps the tool bar's items into lines and puts one status widget at the right end of the last
 * line. A single routine, arrange, both measures and places. heightForWidth and minimumSize run it
 * without applying, and setGeometry runs it applying geometry. Items are indexed buttons first,
 * then the selection and the hint when set, so count, itemAt and takeAt agree.
 */
#include "ui/editor/ToolBarLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace {
// The gap between wrapped lines; none is added after the last line.
constexpr int lineSpacing = 6;
} // namespace

ToolBarLayout::ToolBarLayout(QWidget *parent) : QLayout(parent)
{
}

ToolBarLayout::~ToolBarLayout()
{
    // takeAt(0) shifts what remains down, so this empties the buttons and then each status item
    // until it returns null.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ToolBarLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

void ToolBarLayout::setStatus(QWidget *selection, QWidget *hint)
{
    addChildWidget(selection);
    addChildWidget(hint);
    m_selection = new QWidgetItem(selection);
    m_hint = new QWidgetItem(hint);
    invalidate();
}

void ToolBarLayout::setStatusWidth(int width)
{
    if (width == m_statusWidth)
        return;
    m_statusWidth = width;
    invalidate();
}

int ToolBarLayout::count() const
{
    return int(m_items.size()) + (m_selection ? 1 : 0) + (m_hint ? 1 : 0);
}

QLayoutItem *ToolBarLayout::itemAt(int index) const
{
    if (index < 0)
        return nullptr;
    if (index < m_items.size())
        return m_items.at(index);
    // Past the buttons, the index counts only the status items that are set: with no selection,
    // index m_items.size() is the hint.
    index -= int(m_items.size());
    QLayoutItem *status[] = {m_selection, m_hint};
    for (QLayoutItem *item : status) {
        if (!item)
            continue;
        if (index == 0)
            return item;
        --index;
    }
    return nullptr;
}

QLayoutItem *ToolBarLayout::takeAt(int index)
{
    if (index < 0)
        return nullptr;
    if (index < m_items.size())
        return m_items.takeAt(index);
    // A status item taken is cleared from its field, so it is never returned again.
    QLayoutItem *item = itemAt(index);
    if (item == m_selection)
        m_selection = nullptr;
    else if (item == m_hint)
        m_hint = nullptr;
    return item;
}

int ToolBarLayout::heightForWidth(int width) const
{
    return const_cast<ToolBarLayout *>(this)->arrange(QRect(0, 0, width, 0), false);
}

QSize ToolBarLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // Each visible button adds its width plus spacing, which leaves one spacing before the
        // status room; the hint's width is not counted.
        width += item->sizeHint().width() + spacing();
        height = std::max(height, item->sizeHint().height());
    }
    width += m_statusWidth;
    if (m_selection)
        height = std::max(height, m_selection->sizeHint().height());
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize ToolBarLayout::minimumSize() const
{
    // As narrow as the widest button or the status: the rest goes on more lines.
    const QMargins m = contentsMargins();
    // For example, a status width of 180 and a widest button of 120 give 180 plus margins;
    // heightForWidth then gives the wrapped height.
    int width = m_statusWidth;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            width = std::max(width, item->sizeHint().width());
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

void ToolBarLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ToolBarLayout::arrange(const QRect &outer, bool apply)
{
    const QRect area = outer.marginsRemoved(contentsMargins());
    const int left = area.left();
    const int right = area.right() + 1;

    struct Placed {
        QLayoutItem *item;
        int x;
        QSize size;
    };
    QList<QList<Placed>> lines(1);
    int x = left;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // A button wraps only when its line already holds one. A button wider than the area sits
        // alone on its line instead of leaving an empty line.
        if (x > left && x + size.width() > right) {
            lines.append(QList<Placed>());
            x = left;
        }
        lines.last().append(Placed{item, x, size});
        x += size.width() + spacing();
    }

    // The status at the right end of the last line, or on a line of its own.
    const bool selecting = m_selection && !m_selection->isEmpty();
    // The widget's own size, shown or not: its room is the same either way.
    const QSize selectionSize = m_selection ? m_selection->widget()->sizeHint() : QSize();
    // The room is the larger of the set width and the selection's own width. A status width of 200
    // and a selection 240 wide reserve 240.
    const int room = std::max(m_statusWidth, selecting ? selectionSize.width() : 0);
    if (x > left && x + room > right) {
        lines.append(QList<Placed>());
        x = left;
    }
    const int statusLine = int(lines.size()) - 1;
    const int free = right - x;
    bool hintShown = false;
    if (selecting) {
        // The selection is capped at the area's width and right-aligned. In an area 300 wide, a
        // 400-wide selection starts at the left edge and is 300 wide.
        const int width = std::min(selectionSize.width(), right - left);
        lines.last().append(Placed{m_selection, right - width, QSize(width, selectionSize.height())});
    } else if (m_hint && !m_hint->isEmpty()) {
        const QSize hint = m_hint->sizeHint();
        hintShown = hint.width() <= free;
        if (hintShown)
            lines.last().append(Placed{m_hint, right - hint.width(), hint});
    }

    int y = area.top();
    for (int i = 0; i < lines.size(); ++i) {
        int height = 0;
        for (const Placed &p : lines[i])
            height = std::max(height, p.size.height());
        if (i == statusLine && m_selection)
            height = std::max(height, selectionSize.height()); // the same height with or without a selection
        if (apply)
            for (const Placed &p : lines[i])
                p.item->setGeometry(QRect(QPoint(p.x, y + (height - p.size.height()) / 2), p.size));
        y += height + (i + 1 < lines.size() ? lineSpacing : 0);
    }
    if (apply) {
        // A hint without room is left out, never cut.
        if (m_hint && !m_hint->isEmpty() && !hintShown)
            m_hint->setGeometry(QRect(right, area.top(), 0, 0));
        m_hintShown = hintShown;
    }
    // The height from the outer top to the last line's bottom, plus the bottom margin; area.top
    // already includes the top margin.
    return y - outer.top() + contentsMargins().bottom();
}
