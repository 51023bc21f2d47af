/*
 * Checks Theme's colour tokens, how an appearance setting is resolved, palette switching, the
 * speaker colour cycle and the choice of Lato face for each weight. A colour member answers
 * resolve(dark) for either appearance, and calling it gives the value for the current appearance;
 * applyAppearance installs a Fusion-based proxy style and sets the application palette, so the
 * test that applies one holds a PaletteGuard.
 */
#include "KitShared.h"
#include "base/Settings.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QProxyStyle>
#include <QFontInfo>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Theme, AlphaOfHighlightAndSearchFollowsTheAppearance)
{
    // In dark, highlight and search are translucent; in light they are opaque colours.
    EXPECT_EQ(Theme::highlight.resolve(true), QColor::fromRgbF(0xCA / 255.0, 0x8A / 255.0, 0x04 / 255.0, 0.55));
    // Masking with 0xFFFFFF drops the alpha byte, so the colour is compared alone and the alpha
    // below within 0.005, about one step of 8-bit alpha.
    EXPECT_EQ(Theme::search.resolve(true).rgb() & 0xFFFFFF, 0x7C2D12u);
    EXPECT_NEAR(Theme::search.resolve(true).alphaF(), 0.8, 0.005);
    EXPECT_EQ(Theme::highlight.resolve(false), QColor(0xFE, 0xF0, 0x8A));
    EXPECT_EQ(Theme::search.resolve(false), QColor(0xFE, 0xD7, 0xAA));
    // The fixed accents do not change.
    EXPECT_EQ(Theme::orange.resolve(false), Theme::orange.resolve(true));
    EXPECT_EQ(Theme::rose.resolve(true), QColor(0xF4, 0x3F, 0x5E));
}

TEST(Theme, AppearanceSettingChoosesThePalette)
{
    using A = Theme::Appearance;
    struct Case
    {
        QString setting;
        bool systemDark;
        A expected;
    };
    // The setting is matched case-sensitively: "Dark" and an empty setting both fall back to what
    // the system says, like "system".
    const Case cases[] = {
        {QStringLiteral("light"), true, A::Light},   {QStringLiteral("light"), false, A::Light},
        {QStringLiteral("dark"), false, A::Dark},    {QStringLiteral("dark"), true, A::Dark},
        {QStringLiteral("system"), true, A::Dark},   {QStringLiteral("system"), false, A::Light},
        {QStringLiteral("Dark"), false, A::Light},   {QStringLiteral("Dark"), true, A::Dark},
        {QString(), false, A::Light},                {QString(), true, A::Dark},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Theme::resolveAppearance(c.setting, c.systemDark), c.expected)
            << c.setting.toStdString() << " system dark " << c.systemDark;
}

TEST(Theme, ApplyingSwitchesFusionPaletteAndEveryColour)
{
    PaletteGuard guard;
    // Read before anything is applied; the last check shows that applying an appearance does not
    // change it.
    const bool systemDark = Theme::systemIsDark();
    // A missing setting reads as "system" through the typed settings.
    QTemporaryDir dir;
    // A settings file in a fresh temporary folder holds no appearance, so appearance() returns the
    // default.
    Settings settings(dir.filePath(QStringLiteral("p.conf")));
    const struct
    {
        QString setting;
        bool dark;
    } cases[] = {{QStringLiteral("dark"), true},
                 {QStringLiteral("light"), false},
                 {QStringLiteral("Dark"), systemDark},
                 {QStringLiteral("system"), systemDark},
                 {settings.appearance(), systemDark}};
    for (const auto &c : cases) {
        Theme::applyAppearance(c.setting);
        // Fusion, under the kit's outlines for check boxes.
        auto *kit = qobject_cast<QProxyStyle *>(QApplication::style());
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        EXPECT_EQ(Theme::isDark(), c.dark) << c.setting.toStdString();
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::background.resolve(c.dark));
        // The same members answer the other value: nothing is rebuilt.
        EXPECT_EQ(Theme::text(), Theme::text.resolve(c.dark));
        EXPECT_EQ(Theme::primary(), Theme::primary.resolve(c.dark));
    }
    // The desktop's own appearance is read once and does not follow ours.
    EXPECT_EQ(Theme::systemIsDark(), systemDark);
}

TEST(Theme, SpeakerColourTakesTheIndexModuloEight)
{
    // Indexes wrap modulo eight: 8 gives the same colour as 0, and negative indexes wrap too, -8
    // giving the colour of 0.
    EXPECT_EQ(Theme::speakerColor(0), QColor(0x4F, 0x46, 0xE5));
    EXPECT_EQ(Theme::speakerColor(8), Theme::speakerColor(0));
    EXPECT_EQ(Theme::speakerColor(-1), QColor(0xEC, 0x48, 0x99));
    EXPECT_EQ(Theme::speakerColor(3), QColor(0xF5, 0x9E, 0x0B));
    EXPECT_EQ(Theme::speakerColor(-8), Theme::speakerColor(0));
}

TEST(Theme, WeightChoosesTheLatoFace)
{
    const struct
    {
        QFont::Weight weight;
        const char *face;
    } cases[] = {{QFont::Bold, "Lato-Bold"},        {QFont::DemiBold, "Lato-Bold"},
                 {QFont::ExtraBold, "Lato-Bold"},   {QFont::Black, "Lato-Black"},
                 {QFont::Light, "Lato-Light"},      {QFont::Thin, "Lato-Light"},
                 {QFont::ExtraLight, "Lato-Light"}, {QFont::Normal, "Lato-Regular"},
                 {QFont::Medium, "Lato-Regular"}};
    for (const auto &c : cases)
        EXPECT_EQ(Theme::latoFace(c.weight), QLatin1String(c.face)) << c.face;
}

TEST(Theme, LatoFontsResolveToTheFaceInPixels)
{
    // Fonts are registered first; if Lato could not be loaded, the assertion ends the test before
    // checks that depend on it.
    Theme::registerFonts();
    ASSERT_TRUE(Font::latoAvailable());
    const QFontInfo bold(Font::lato(14, QFont::Bold));
    EXPECT_EQ(bold.family(), QStringLiteral("Lato"));
    // The size is in pixels, not points, so it reads back as 14.
    EXPECT_EQ(bold.pixelSize(), 14);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    // Medium is the regular face, semibold the bold one.
    EXPECT_EQ(QFontInfo(Font::lato(14, QFont::Medium)).weight(), QFont::Normal);
    EXPECT_EQ(QFontInfo(Font::lato(14, QFont::DemiBold)).weight(), QFont::Bold);
    const QFontInfo black(Font::lato(20, QFont::Black));
    EXPECT_EQ(black.family(), QStringLiteral("Lato"));
    EXPECT_EQ(black.weight(), QFont::Black);
    // Theme::font resolves to the same Lato face and pixel size as Font::lato.
    const QFontInfo face(Theme::font(13, QFont::Bold));
    EXPECT_EQ(face.family(), QStringLiteral("Lato"));
    EXPECT_EQ(face.pixelSize(), 13);
    EXPECT_EQ(face.weight(), QFont::Bold);
}
