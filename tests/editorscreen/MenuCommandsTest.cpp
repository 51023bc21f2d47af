/*
 * Builds a bare main window whose menu bar drives the model's editor controller, centres an editor
 * screen on that same controller, and sends each shortcut to the window handle, so only the menu
 * can deliver it; focus returns to the text view before commands on the text.
 */
#include "ScreenFixture.h"

#include "ui/editor/EditorScreen.h"
#include "ui/editor/SearchField.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/WindowRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

// The Edit menu's shortcuts, pressed in the main window with the editor
// screen up, reach the screen's field and the editor.
TEST_F(ScreenFixture, EditMenuShortcutsReachTheScreen)
{
    LanguageGuard english(QStringLiteral("en"));
    store->mutateMedia(project, first, false,
                       [](MediaItem &m) { m.transcript->paragraphs[1].words[1].uncertain = true; });
    // The screen must share this controller, or the menu's commands would act on an editor it does
    // not show.
    EditorController &appEditor = model->editor(); // the one the menu drives
    QMainWindow window;
    WindowRegistry windows;
    MenuBar::build(window.menuBar(), *model, windows);
    auto *screen = new EditorScreen(0, {*store, *model, appEditor, *sources, *settings, project, first});
    window.setCentralWidget(screen);
    window.resize(1400, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    // Shortcuts need the window active before the key clicks below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    screen->textView()->setFocus();

    QTest::keyClick(window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return screen->searchField()->lineEdit()->hasFocus(); }));

    screen->textView()->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(screen->textView()->textCursor().selectedText(), QStringLiteral("beaucoup."));

    // Cleared so the check cannot pass on text left by an earlier test.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window.windowHandle(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[01:00:05:10] Bruno : beaucoup. [01:00:06:00]"));
    // The controller belongs to the model, not to this window, so it is closed here.
    appEditor.close();
}
