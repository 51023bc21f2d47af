/*
 * Turns the appearance setting into a light or dark palette and installs it with the kit style.
 * systemIsDark samples the application palette on its first call and caches the answer. That is
 * why applyAppearance asks for it before installing its own palette. Each later call only rebuilds
 * the palette from the theme colours for the resolved mode.
 */
#include "ui/kit/Theme.h"

#include "base/Settings.h"
#include "ui/kit/KitStyle.h"

#include <QApplication>
#include <QStyle>

#include <optional>

// The match is case-sensitive, so "LIGHT" or "system" both fall through; on a dark desktop either
// one gives Dark.
Theme::Appearance Theme::resolveAppearance(const QString &setting, bool systemDark)
{
    // Exact values only, as stored by the settings window: "Dark" follows the system.
    if (setting == QLatin1String("light"))
        return Appearance::Light;
    if (setting == QLatin1String("dark"))
        return Appearance::Dark;
    return systemDark ? Appearance::Dark : Appearance::Light;
}

bool Theme::systemIsDark()
{
    // Qt 6.4 has no colour-scheme hint: the desktop's palette as it was before
    // ours replaced it tells. Read once, on the first call.
    static const bool dark = isDark(QGuiApplication::palette());
    return dark;
}

// Each role takes its theme colour resolved for the chosen mode. Light, Shadow and, in light mode,
// HighlightedText take fixed colours instead.
QPalette Theme::palette(Appearance appearance)
{
    const bool dark = appearance == Appearance::Dark;
    auto c = [dark](const ThemeColor &color) { return color.resolve(dark); };
    QPalette p;
    p.setColor(QPalette::Window, c(background));
    p.setColor(QPalette::WindowText, c(text));
    p.setColor(QPalette::Base, c(surface));
    p.setColor(QPalette::AlternateBase, c(surface2));
    p.setColor(QPalette::ToolTipBase, c(surface));
    p.setColor(QPalette::ToolTipText, c(text));
    p.setColor(QPalette::PlaceholderText, c(muted));
    p.setColor(QPalette::Text, c(text));
    p.setColor(QPalette::Button, c(surface2));
    p.setColor(QPalette::ButtonText, c(text));
    p.setColor(QPalette::BrightText, c(rose));
    p.setColor(QPalette::Light, dark ? QColor(0x33, 0x41, 0x55) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, c(surface2));
    p.setColor(QPalette::Mid, c(border));
    p.setColor(QPalette::Dark, c(muted));
    p.setColor(QPalette::Shadow, dark ? QColor(Qt::black) : QColor(0x47, 0x55, 0x69));
    p.setColor(QPalette::Highlight, c(primary));
    p.setColor(QPalette::HighlightedText, dark ? c(background) : QColor(Qt::white));
    p.setColor(QPalette::Link, c(primary));
    p.setColor(QPalette::LinkVisited, c(primaryStrong));
    // Disabled text in all three text roles is drawn in the muted colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c(muted));
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(border));
    return p;
}

void Theme::applyAppearance(const QString &setting)
{
    const bool systemDark = systemIsDark(); // before our palette hides the desktop's
    // A KitStyle is created only when the current style isn't one already, so repeated calls keep
    // the same style object; QApplication takes ownership of it.
    if (!qobject_cast<KitStyle *>(QApplication::style()))
        QApplication::setStyle(new KitStyle);
    QApplication::setPalette(palette(resolveAppearance(setting, systemDark)));
}

void Theme::applyAppearance()
{
    applyAppearance(Settings::shared().appearance());
}
