#include "WindowsFixture.h"

#include "ui/shell/WindowRegistry.h"

#include <QScreen>
#include <QWindow>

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
        if (area.contains(w->geometry()))
            EXPECT_EQ(windows.open(QString::fromLatin1(id))->pos(), chosen) << id;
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

// The project manager stays above the main window: the main window is its
// transient parent. The other windows stand on their own.
TEST_F(WindowsFixture, TheProjectManagerStaysAboveTheMainWindow)
{
    WindowRegistry windows;
    for (const QString &id : WindowRegistry::identifiers())
        windows.setContentFactory(id, [] { return new QWidget; });
    QWidget *main = windows.open(QStringLiteral("main"));
    QWidget *projects = windows.open(QStringLiteral("projects"));
    ASSERT_NE(projects->windowHandle(), nullptr);
    EXPECT_EQ(projects->windowHandle()->transientParent(), main->windowHandle());
    EXPECT_TRUE(projects->isWindow());
    EXPECT_EQ(windows.open(QStringLiteral("help"))->windowHandle()->transientParent(), nullptr);
}
