/*
 * Two painted progress widgets. Spinner turns an arc on a timer that runs only between its show
 * and hide events. ProgressLine draws a rounded track and a filled share of it from the fraction
 * given to setValue, and repaints only when that fraction actually changes.
 */
#include "ui/shell/Progress.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

Spinner::Spinner(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms: a full turn takes 12 ticks, 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the side, with a floor of 1.5: a side of 14 gives 2.0. The rectangle
    // is inset by the stroke so the circle is not clipped.
    const qreal pen = std::max(1.5, m_side / 7.0);
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = Theme::muted();
    track.setAlphaF(0.3);
    p.setPen(QPen(track, pen));
    p.drawEllipse(r);
    QPen arc(Theme::text2(), pen, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // Qt measures angles in sixteenths of a degree; the start is negated, so as m_angle grows the
    // 100-degree arc moves clockwise.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

ProgressLine::ProgressLine(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressLine::setValue(double fraction)
{
    // NaN and infinities become 0, and other values are clamped to 0–1, so the paint never draws
    // outside the track.
    const double v = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void ProgressLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const qreal radius = r.height() / 2;
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    p.fillPath(track, Theme::border());
    if (m_value <= 0)
        return;
    QPainterPath bar;
    // The bar is never narrower than it is tall: 1% of a 120-wide track would be 1.2, so a 6-wide
    // round dot is drawn instead.
    bar.addRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * m_value), r.height()), radius, radius);
    p.fillPath(bar, Theme::primary());
}
