#include "WindowsFixture.h"

#include "ui/shell/WindowRegistry.h"

#include <QScreen>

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
