/*
 * A proxy over Fusion. polish hands every widget to WheelGuard after Fusion's own polish.
 * drawPrimitive lets Fusion draw as usual, then adds an outline on check-box and radio indicators
 * only, in the secondary text colour, or the muted one when disabled.
 */
#include "ui/kit/KitStyle.h"

#include "ui/kit/Theme.h"
#include "ui/kit/WheelGuard.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void KitStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    WheelGuard::polish(widget);
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
        return;
    // Dark or light is judged from the option's palette, so a widget with its own palette gets a
    // matching outline.
    const bool dark = Theme::isDark(option->palette);
    QColor outline = Theme::text2.resolve(dark);
    if (!(option->state & State_Enabled))
        outline = Theme::muted.resolve(dark);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(outline, 1.2));
    painter->setBrush(Qt::NoBrush);
    // The stroked rectangle is pulled inside the indicator's rect so the 1.2 px pen is not clipped
    // at its edges.
    const QRectF r = QRectF(option->rect).adjusted(0.6, 0.6, -1.6, -1.6);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(r);
    else
        painter->drawRoundedRect(r, 2, 2);
    // Restoring the painter keeps this pen, brush and antialiasing from reaching Fusion's later
    // drawing.
    painter->restore();
}
