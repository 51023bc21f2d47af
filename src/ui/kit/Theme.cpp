/*
 * Theme colours resolve to light or dark values, judged from the Window colour's lightness. The
 * call and the CTA gradients also read theme data.
 */
#include "ui/kit/Theme.h"

#include <QGuiApplication>

QColor ThemeColor::resolve(bool dark) const
{
    // this->dark names the member, because the parameter dark hides it.
    QColor c = QColor::fromRgb(dark ? this->dark : light);
    c.setAlphaF(dark ? darkAlpha : lightAlpha);
    return c;
}

QColor ThemeColor::operator()() const
{
    return resolve(Theme::isDark());
}

bool Theme::isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so any Window colour darker than mid-grey counts as dark.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

bool Theme::isDark()
{
    return isDark(QGuiApplication::palette());
}

static QLinearGradient orangeToRose(const QRectF &rect)
{
    // The gradient runs left to right and uses the light values in both appearances.
    QLinearGradient g(rect.topLeft(), rect.topRight());
    g.setColorAt(0, QColor::fromRgb(Theme::orange.light));
    g.setColorAt(1, QColor::fromRgb(Theme::rose.light));
    return g;
}

QLinearGradient Theme::cta(const QRectF &rect)
{
    return orangeToRose(rect);
}

QLinearGradient Theme::headline(const QRectF &rect)
{
    return orangeToRose(rect);
}

QColor Theme::speakerColor(int index)
{
    // index & 7 keeps any int in 0 to 7, so speakers cycle through eight colours: 9 gives 1 and −1
    // gives 7.
    return QColor::fromRgb(speakerPalette[static_cast<size_t>(index & 7)]);
}
