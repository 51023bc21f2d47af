#pragma once

#include <QProxyStyle>

// Fusion, with check box and radio button outlines that stand out from
// their background in both appearances (Fusion darkens the window colour,
// which on a dark window leaves an unchecked box all but invisible).
class KitStyle : public QProxyStyle
{
    Q_OBJECT
public:
    KitStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
