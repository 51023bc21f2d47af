/*
 * Checks the About window: the version shown with and without one declared by the process, the
 * beta badge and credits under each interface language, and the licences button opening the
 * licences folder. VersionGuard sets QCoreApplication's version for a scope and puts the earlier
 * one back.
 */
#include "WindowsFixture.h"

#include "ui/kit/Badge.h"
#include "ui/kit/KitButton.h"
#include "ui/windows/AboutView.h"
#include "ui/windows/Credits.h"
#include "ui/windows/ManualExport.h"
#include "ui/windows/ResourceFolders.h"

#include <QLabel>
#include <QScrollArea>

namespace {
struct AboutTest : WindowsFixture {};

// The version the process declares, restored afterwards.
struct VersionGuard {
    // The member initializer runs before the constructor body, so the old version is saved before
    // it is replaced.
    QString old = QCoreApplication::applicationVersion();
    explicit VersionGuard(const QString &v) { QCoreApplication::setApplicationVersion(v); }
    ~VersionGuard() { QCoreApplication::setApplicationVersion(old); }
};
} // namespace

TEST_F(AboutTest, VersionFallsBackWhenTheProcessDeclaresNone)
{
    {
        VersionGuard none{QString()};
        // With no declared version, AboutView and ManualExport fall back to different values, 0.2
        // and 0.3.
        EXPECT_EQ(AboutView::version(), QStringLiteral("0.2"));
        EXPECT_EQ(ManualExport::version(), QStringLiteral("0.3"));
        AboutView view;
        EXPECT_EQ(view.versionLabel()->text(), QStringLiteral("Version 0.2"));
    }
    VersionGuard declared{QStringLiteral("1.4.0")};
    EXPECT_EQ(AboutView::version(), QStringLiteral("1.4.0"));
    EXPECT_EQ(ManualExport::version(), QStringLiteral("1.4.0"));
}

TEST_F(AboutTest, BadgeFollowsTheLanguageAndTheCreditsKeepTheirFirst)
{
    // Captured under the English interface, to compare after switching to French.
    const QList<Credit> first = Credits::list(); // built now, in English
    {
        AboutView view;
        EXPECT_EQ(view.betaBadge()->text(), QStringLiteral("BETA"));
        // Ten labels named "credit", one for each credit listed.
        EXPECT_EQ(view.findChildren<QLabel *>(QStringLiteral("credit")).size(), 10);
        // At its own size, where the screen has room for it.
        view.resize(view.sizeHint());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // At its size hint, the credits area is expected to be exactly 230 px high.
        EXPECT_EQ(view.creditsArea()->height(), 230);
    }
    LanguageGuard french(QStringLiteral("fr"));
    AboutView view;
    EXPECT_EQ(view.betaBadge()->text(), QStringLiteral("BÊTA"));
    // list still returns the English entries after the switch, while build produces new ones in
    // French.
    EXPECT_EQ(Credits::list().first().use, first.first().use); // until the next launch
    EXPECT_NE(Credits::build().first().use, first.first().use);
    EXPECT_EQ(Credits::list().at(9).name, QStringLiteral("Qt 6, Apertium, GStreamer"));
}

TEST_F(AboutTest, LicenceButtonOpensTheLicenceFolder)
{
    AboutView view;
    view.show();
    click(view.licencesButton());
    EXPECT_EQ(opened, QStringList{ResourceFolders::licensesDir()});
}
