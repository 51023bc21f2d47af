#pragma once

#include <QProxyStyle>

// Fusion, with check box and radio button outlines that stand out from
// their background in both appearances (Fusion darkens the window colour,
// which on a dark window leaves an unchecked box all but invisible). Every
// widget of every window passes through it: pickers get their wheel rule
// here (WheelGuard).
class KitStyle : public QProxyStyle
{
    Q_OBJECT
public:
    KitStyle();

    using QProxyStyle::polish;
    void polish(QWidget *widget) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
