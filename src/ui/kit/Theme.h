#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QString>

#include <array>

// A colour with a light and a dark value. It is resolved each time it is
// drawn, so switching the appearance needs no rebuilding of anything.
struct ThemeColor
{
    QRgb light;
    QRgb dark;
    qreal lightAlpha = 1.0;
    qreal darkAlpha = 1.0;

    QColor resolve(bool dark) const;
    // The value for the appearance in force.
    QColor operator()() const;
};

// Every colour and font the interface draws with.
struct Theme
{
    // The appearance in force: the application palette's window colour is
    // dark. The palettes applied below always follow this rule.
    static bool isDark();
    static bool isDark(const QPalette &palette);

    // Window and screen backgrounds.
    static constexpr ThemeColor background{0xFAFAFC, 0x0B1120};
    // Cards, panels, the editor's text background.
    static constexpr ThemeColor surface{0xFFFFFF, 0x111827};
    // Secondary fills.
    static constexpr ThemeColor surface2{0xF1F5F9, 0x1E293B};
    static constexpr ThemeColor text{0x0F172A, 0xF1F5F9};
    static constexpr ThemeColor text2{0x64748B, 0x94A3B8};
    static constexpr ThemeColor muted{0x94A3B8, 0x64748B};
    static constexpr ThemeColor border{0xE2E8F0, 0x273449};
    static constexpr ThemeColor primary{0x4F46E5, 0x818CF8};
    static constexpr ThemeColor highlight{0xFEF08A, 0xCA8A04, 1.0, 0.55};
    static constexpr ThemeColor uncertain{0xEA580C, 0xFB923C};
    // Translation lines of the editor.
    static constexpr ThemeColor translation{0x0E7490, 0x5EEAD4};
    // Every search match, and the current one.
    static constexpr ThemeColor search{0xFED7AA, 0x7C2D12, 1.0, 0.8};
    static constexpr ThemeColor searchCurrent{0xFB923C, 0xEA580C};
    // Selected text in the editor.
    static constexpr ThemeColor selection{0xC7D2FE, 0x3730A3};
    // A plain primary button while pressed.
    static constexpr ThemeColor primaryStrong{0x4338CA, 0x6366F1};
    static constexpr ThemeColor errorBg{0xFCEFEF, 0x3F1D24};
    static constexpr ThemeColor errorText{0xB91C1C, 0xFCA5A5};
    static constexpr ThemeColor success{0x059669, 0x34D399};
    // The two fixed accents, the same in both appearances.
    static constexpr ThemeColor orange{0xF59E0B, 0xF59E0B};
    static constexpr ThemeColor rose{0xF43F5E, 0xF43F5E};

    // Orange to rose, from the leading to the trailing edge of rect.
    static QLinearGradient cta(const QRectF &rect);
    static QLinearGradient headline(const QRectF &rect);

    static constexpr std::array<QRgb, 8> speakerPalette{
        0x4F46E5, 0xF43F5E, 0x0891B2, 0xF59E0B, 0x8B5CF6, 0x10B981, 0x3B82F6, 0xEC4899};
    // Any integer, negative ones included, picks one of the eight (index & 7).
    static QColor speakerColor(int index);

    // Fonts (Fonts.cpp). Sizes are pixels: a 14-point design text is 14 px.
    // Registers the Lato faces and the icon font once per process.
    static void registerFonts();
    // The Lato face for the weight; falls back to the system font when that
    // very face is missing.
    static QFont font(qreal size, QFont::Weight weight = QFont::Normal);
    // "Lato-Bold", "Lato-Black", "Lato-Light" or "Lato-Regular".
    static QString latoFace(QFont::Weight weight);

    // Appearance (Appearance.cpp). "light" and "dark" force one; any other
    // value, missing included, follows the desktop as it was at start-up.
    enum class Appearance { Light, Dark };
    static Appearance resolveAppearance(const QString &setting, bool systemDark);
    static bool systemIsDark();
    // Fusion with the light or dark palette chosen from the setting.
    static void applyAppearance(const QString &setting);
    // The same from the "appearance" setting.
    static void applyAppearance();
    static QPalette palette(Appearance appearance);
};

// The interface's text font.
struct Font
{
    // Lato in the face of the weight, or the system font of that size and
    // weight when Lato is not available at all.
    static QFont lato(qreal size, QFont::Weight weight = QFont::Normal);
    // The system's fixed-width font at a pixel size: timecodes, percentages.
    static QFont mono(int pixelSize, QFont::Weight weight = QFont::Normal);
    static bool latoAvailable();
};
