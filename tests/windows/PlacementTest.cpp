#include "WindowsFixture.h"

#include "ui/shell/WindowRegistry.h"

#include "PrivateEnvironment.h"
#include "X11Session.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The X utilities that read what the window system holds.
::testing::AssertionResult haveXUtilities()
{
    for (const char *tool : {"xwininfo", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return ::testing::AssertionFailure() << tool << " is not on PATH (scripts/setup installs x11-utils)";
    return ::testing::AssertionSuccess();
}

} // namespace

// A secondary window larger than the screen is made to fit it and lies on
// it whole, on the screen of the main window.
TEST_F(WindowsFixture, SecondaryWindowsOpenWholeOnTheMainWindowsScreen)
{
    WindowRegistry windows;
    for (const QString &id : WindowRegistry::identifiers())
        windows.setContentFactory(id, [] {
            auto *content = new QWidget;
            content->setMinimumSize(300, 200);
            return content;
        });
    QWidget *main = windows.open(QStringLiteral("main"));
    const QRect area = main->screen()->availableGeometry();
    for (const char *id : {"help", "projects", "prefs", "about"}) {
        QWidget *w = windows.open(QString::fromLatin1(id));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(area.contains(w->geometry())) << id << " " << w->geometry().width() << "x"
                                                  << w->geometry().height();
        EXPECT_EQ(w->screen(), main->screen());
        w->hide();
        w->move(area.right() + 500, area.bottom() + 500); // left off-screen, then opened again
        w = windows.open(QString::fromLatin1(id));
        EXPECT_TRUE(area.contains(w->geometry())) << id;
        // A place the user chose on screen is kept.
        w->hide();
        const QPoint chosen = area.topLeft() + QPoint(3, 25);
        w->move(chosen);
        if (area.contains(w->geometry())) {
            EXPECT_EQ(windows.open(QString::fromLatin1(id))->pos(), chosen) << id;
        }
    }
}

// The main window opens at 1440 × 900 where the screen has room for it, and
// smaller, whole on the screen, where it has not (its minimum size too).
TEST(MainWindowSize, FitsTheScreensAvailableArea)
{
    struct Case {
        QRect available;
        QSize expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(1440, 900)},
        {QRect(0, 27, 2560, 1413), QSize(1440, 900)},
        {QRect(0, 0, 1440, 900), QSize(1420, 860)},   // its bottom used to lie off-screen
        {QRect(0, 32, 1440, 868), QSize(1420, 828)},  // with a panel
        {QRect(0, 0, 1366, 768), QSize(1346, 728)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowRegistry::fittedSize(QSize(1440, 900), c.available), c.expected) << c.available.width();
}

TEST_F(WindowsFixture, TheMainWindowOpensWholeOnTheScreen)
{
    WindowRegistry windows;
    windows.setContentFactory(QStringLiteral("main"), [] { return new QWidget; });
    QWidget *main = windows.open(QStringLiteral("main"));
    const QRect area = main->screen()->availableGeometry();
    // The test platform's screen is smaller than 1440 × 900, and than the window's usual minimum.
    ASSERT_LT(area.width(), 1440);
    EXPECT_TRUE(area.contains(main->frameGeometry())) << main->width() << "x" << main->height() << " on "
                                                      << area.width() << "x" << area.height();
    EXPECT_EQ(main->size(), WindowRegistry::fittedSize(QSize(1440, 900), area));
}

// The project manager stays above the main window: on X11 the window system
// keeps a window above another only when the window names it in
// WM_TRANSIENT_FOR. It stays a modeless window of its own; the help window,
// which stands on its own, names no owner.
TEST(ProjectManagerOnX11, NamesTheMainWindowAsItsOwner)
{
    ASSERT_TRUE(haveXUtilities());
    X11Session x11;
    QString why;
    ASSERT_TRUE(x11.startServer(&why)) << why.toStdString();
    QTemporaryDir base;
    x11.startApp(base.path(), QStringLiteral("projects,help"));
    // The interface is in French on a first start.
    const QString main = QStringLiteral("Palomet"), projects = QStringLiteral("Gestion des projets"),
                  help = QStringLiteral("Aide de Palomet");
    QHash<QString, quint32> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = x11.viewableWindows();
            return !x11.appRunning() || (windows.contains(main) && windows.contains(projects) && windows.contains(help));
        },
        120000))
        << QStringList(windows.keys()).join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(x11.appRunning()) << x11.appReport().toStdString();

    EXPECT_EQ(x11.transientFor(windows[projects]), windows[main])
        << x11.property(windows[projects], QStringLiteral("WM_TRANSIENT_FOR")).toStdString();
    EXPECT_EQ(x11.transientFor(windows[help]), 0u);
    // Not modal: the main window stays usable beside it.
    EXPECT_FALSE(x11.property(windows[projects], QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("MODAL")));
    // A window of its own, with its title.
    EXPECT_TRUE(x11.property(windows[projects], QStringLiteral("WM_NAME")).contains(projects));
}

// At twice the scale on a 1920 × 1080 screen (960 × 540 points), every
// window the application opens lies whole on the screen: the help window
// asks for 900 × 640 points where there is room for them.
TEST(WindowsOnX11, FitAScreenAtTwiceTheScale)
{
    ASSERT_TRUE(haveXUtilities());
    X11Session x11;
    QString why;
    ASSERT_TRUE(x11.startServer(&why, QStringLiteral("1920x1080x24"))) << why.toStdString();
    QTemporaryDir base;
    x11.startApp(base.path(), QStringLiteral("projects,help,prefs,about"), {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
    QHash<QString, quint32> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = x11.viewableWindows();
            return !x11.appRunning() || windows.size() >= 5;
        },
        120000))
        << QStringList(windows.keys()).join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(x11.appRunning()) << x11.appReport().toStdString();
    EXPECT_TRUE(windows.contains(QStringLiteral("Aide de Palomet")));
    const QRect screen(0, 0, 1920, 1080);
    // A window sized to its content settles once its layout has run.
    const auto allFit = [&] {
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if (!screen.contains(x11.geometry(it.value())))
                return false;
        return true;
    };
    waitFor(allFit, 180000);
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        const QRect g = x11.geometry(it.value());
        EXPECT_TRUE(screen.contains(g)) << it.key().toStdString() << ": " << g.x() << "," << g.y() << " " << g.width()
                                        << "x" << g.height();
    }
}

// At twice the scale on a 1920 × 1080 screen the preferences window grows
// to its content once shown, up to what the screen holds: it keeps room
// below it for the desktop's border (8 points, 16 pixels here) as it keeps
// room above it for the title bar, before the window system has said how
// large they are.
TEST(WindowsOnX11, PreferencesGrowWithRoomForTheirFrame)
{
    ASSERT_TRUE(haveXUtilities());
    X11Session x11;
    QString why;
    ASSERT_TRUE(x11.startServer(&why, QStringLiteral("1920x1080x24"))) << why.toStdString();
    QTemporaryDir base;
    x11.startApp(base.path(), QStringLiteral("prefs"), {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
    const QString prefs = QStringLiteral("Préférences");
    QRect g;
    // Grown to the screen's height less the room for a frame (540 − 40
    // points), then raised as far as it must: its resize and its move reach
    // the server one after the other.
    const auto settled = [&] {
        const QHash<QString, quint32> windows = x11.viewableWindows();
        if (!x11.appRunning())
            return true;
        if (!windows.contains(prefs))
            return false;
        g = x11.geometry(windows[prefs]);
        return g.height() == 1000 && g.y() + g.height() <= 1080 - 2 * 8;
    };
    EXPECT_TRUE(waitFor(settled, 120000)) << "never left room for the border: " << g.y() << " + " << g.height();
    ASSERT_TRUE(x11.appRunning()) << x11.appReport().toStdString();
    EXPECT_GE(g.top(), 2 * (40 - 8)) << "room for the title bar";
    EXPECT_LE(g.y() + g.height(), 1080 - 2 * 8) << "room for the border: " << g.y() << " + " << g.height();
}
