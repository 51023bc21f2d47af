/*
 * Draws a fixed-height row of equal-width segments and turns clicks and the left and right arrow
 * keys into a chosen value. The chosen segment is never stored as an index: currentIndex looks
 * m_value up each time, so a value no segment holds highlights none. Only user actions go through
 * choose, which emits activated; setValue just repaints.
 */
#include "ui/windows/SegmentedPicker.h"

#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 28;
constexpr int kInset = 2;
QFont segmentFont()
{
    return Font::lato(13);
}
} // namespace

SegmentedPicker::SegmentedPicker(QList<Segment> segments, QWidget *parent)
    : QWidget(parent), m_segments(std::move(segments))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

void SegmentedPicker::setValue(const QVariant &value)
{
    m_value = value;
    update();
}

int SegmentedPicker::currentIndex() const
{
    // A linear search, so with duplicate values the first matching segment wins.
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].value == m_value)
            return i;
    return -1;
}

QRect SegmentedPicker::segmentRect(int index) const
{
    if (m_segments.isEmpty())
        return {};
    // Each edge is computed by integer division on its own, so no rounding gap opens between
    // segments: width 104 with three segments gives inner 100 and edges at 2, 35, 68 and 102.
    const int inner = width() - 2 * kInset;
    const int left = kInset + inner * index / int(m_segments.size());
    const int right = kInset + inner * (index + 1) / int(m_segments.size());
    return QRect(left, kInset, right - left, height() - 2 * kInset);
}

QSize SegmentedPicker::sizeHint() const
{
    int widest = 0;
    for (const Segment &s : m_segments)
        widest = std::max(widest, Kit::textWidth(segmentFont(), s.label));
    // Every segment gets the widest label's width plus 24 px, and minimumSizeHint returns the
    // same, so the picker never shrinks below its labels.
    return {int(m_segments.size()) * (widest + 24) + 2 * kInset, kHeight};
}

QSize SegmentedPicker::minimumSizeHint() const
{
    return sizeHint();
}

void SegmentedPicker::choose(int index)
{
    // Out-of-range indices are ignored, which covers an empty picker, where the arrow keys pass 0.
    if (index < 0 || index >= m_segments.size())
        return;
    setValue(m_segments[index].value);
    // activated fires even when the segment was already chosen.
    emit activated(m_value);
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(event->position().toPoint()))
            choose(i);
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    const int current = currentIndex();
    // With nothing chosen, either arrow picks the first segment; otherwise the index is clamped,
    // so Left on the first segment chooses it again and still emits.
    if (event->key() == Qt::Key_Left)
        choose(current < 0 ? 0 : std::max(0, current - 1));
    else if (event->key() == Qt::Key_Right)
        choose(current < 0 ? 0 : std::min(int(m_segments.size()) - 1, current + 1));
    else
        QWidget::keyPressEvent(event);
}

void SegmentedPicker::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void SegmentedPicker::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::border(), 1));
    p.setBrush(Theme::surface2());
    p.drawRoundedRect(outer, 7, 7);

    const int chosen = currentIndex();
    p.setFont(segmentFont());
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRect r = segmentRect(i);
        if (i == chosen) {
            p.setPen(QPen(Theme::border(), 1));
            p.setBrush(Theme::isDark() ? Theme::primary() : Theme::surface());
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        } else if (i > 0 && i - 1 != chosen) {
            p.setPen(QPen(Theme::border(), 1));
            p.drawLine(QPointF(r.left() + 0.5, r.top() + 6), QPointF(r.left() + 0.5, r.bottom() - 6));
        }
        const bool light = i == chosen && Theme::isDark();
        p.setPen(light ? QColor(Qt::white) : i == chosen ? Theme::text() : Theme::text2());
        p.drawText(r, Qt::AlignCenter, Kit::elide(segmentFont(), m_segments[i].label, r.width() - 8));
    }
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(Theme::primary(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outer, 7, 7);
    }
}
