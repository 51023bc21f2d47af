/*
 * Paints a level meter from the dBFS value in m_db; setDb stores a new value and repaints. Two
 * static helpers turn the level into a length: fraction maps dB onto 0…1, and fillWidth turns that
 * into whole pixels within the widget's width. The grey track is always drawn, and the gradient
 * capsule only when at least one pixel is filled.
 */
#include "ui/importer/LevelBar.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

LevelBar::LevelBar(double db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LevelBar::setDb(double db)
{
    m_db = db;
    update();
}

double LevelBar::fraction(double db)
{
    if (std::isnan(db))
        return 1.0;
    // For example -30 dB gives 0.5, anything at or below -60 gives 0, and anything at or above 0
    // gives 1.
    return std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
}

int LevelBar::fillWidth(double fraction, int width)
{
    // NaN is checked before any conversion to an integer.
    if (width <= 0)
        return 0;
    const double f = std::isnan(fraction) ? 1.0 : std::clamp(fraction, 0.0, 1.0);
    // Half of an 80-pixel width gives 40. The outer clamp bounds the rounded result to 0…width.
    return std::clamp(int(std::lround(f * width)), 0, width);
}

void LevelBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF whole(rect());
    const qreal radius = whole.height() / 2;
    painter.setBrush(Theme::border());
    painter.drawRoundedRect(whole, radius, radius);
    const int filled = fillWidth(fraction(m_db), width());
    if (filled <= 0)
        return;
    const QRectF bar(0, 0, filled, whole.height());
    painter.setBrush(Theme::cta(whole));
    // The horizontal radius is capped at half the filled width, so a 2-pixel fill in a 6-pixel bar
    // uses radius 1 instead of 3.
    painter.drawRoundedRect(bar, std::min(radius, bar.width() / 2), radius);
}
