/*
 * Tests that undo and redo, by key or by the window's Edit menu actions, reach the transcript from
 * wherever the focus sits in the editor's window, that a focused speaker name field keeps its own
 * text undo, and that focus in another window does not undo the transcript. The fixture's helpers
 * find menu actions by translated label, send keys to the focused widget, read the first word's
 * highlight from the store, and move focus into the side panel. A second test checks that outside
 * edit mode, undoing or redoing a word change leaves the text as it is and posts one toast per
 * attempt.
 */
#include "ScreenFixture.h"

#include "base/L.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/SidePanel.h"
#include "ui/editor/SpeakersTab.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/WindowRegistry.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

struct UndoInTheWindow : ScreenInWindow {
    // Searches every action under the menu bar and returns the first whose text matches the label
    // in the current interface language, or null if none does.
    QAction *editAction(const char *fr, const char *en) const
    {
        for (QAction *a : window->menuBar()->findChildren<QAction *>())
            if (a->text() == L::tr(QString::fromUtf8(fr), QString::fromUtf8(en)))
                return a;
        return nullptr;
    }

    // Keys go where the user's keys go: to the widget with the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers mods)
    {
        QWidget *focus = QApplication::focusWidget();
        // With nothing focused, the key goes to the window so its shortcuts still see it.
        QTest::keyClick(focus ? focus : window.get(), key, mods);
    }

    // Reads the stored transcript rather than the view, so each check sees what undo changed in
    // the data. It expects the first media item to have at least one paragraph with at least one
    // word.
    bool highlighted() const { return store->media(project, first)->transcript->paragraphs[0].words[0].highlighted; }

    // Clicks the speakers tab, then its copy option twice (it ends as it
    // was): the focus is in the side panel, as after reading a tab.
    void focusTheSidePanel()
    {
        QTest::mouseClick(screen->sidePanel()->segment(0), Qt::LeftButton);
        auto *tab = qobject_cast<SpeakersTab *>(screen->sidePanel()->tabContent());
        ASSERT_TRUE(tab);
        QTest::mouseClick(tab->copySpeakerBox(), Qt::LeftButton);
        QTest::mouseClick(tab->copySpeakerBox(), Qt::LeftButton);
        // These checks fail the test if the focus stayed in the text view, since the shortcut
        // checks would then not test focus elsewhere.
        ASSERT_TRUE(QApplication::focusWidget());
        ASSERT_NE(QApplication::focusWidget(), screen->textView());
        ASSERT_TRUE(screen->sidePanel()->isAncestorOf(QApplication::focusWidget()));
    }
};

TEST_F(UndoInTheWindow, UndoAndRedoActOnTheTranscriptWhereverTheFocusIsInItsWindow)
{
    QAction *undo = editAction("Annuler", "Undo");
    QAction *redo = editAction("Rétablir", "Redo");
    ASSERT_TRUE(undo && redo);
    selectWord(screen->textView(), QStringLiteral("Bonjour"));
    QTest::mouseClick(screen->highlightButton(), Qt::LeftButton);
    ASSERT_TRUE(highlighted());
    focusTheSidePanel();

    // The focus is now in the side panel, yet Ctrl+Z and Ctrl+Shift+Z must still undo and redo the
    // highlight.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(highlighted());
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(highlighted());
    undo->trigger();
    EXPECT_FALSE(highlighted());
    redo->trigger();
    EXPECT_TRUE(highlighted());
    // Ctrl+Z then Ctrl+Y ending highlighted shows that Ctrl+Y redoes too.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(highlighted());
    EXPECT_FALSE(ToastCenter::shared().message()); // nothing to explain

    // A speaker name being typed keeps its own undo, by key and by menu.
    auto *tab = qobject_cast<SpeakersTab *>(screen->sidePanel()->tabContent());
    QLineEdit *name = tab->rows().at(0)->nameField();
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), name);
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, QStringLiteral("-Dupont"));
    ASSERT_EQ(name->text(), QStringLiteral("Anne Martin-Dupont"));
    // Ctrl+Z in the focused field removes the typed suffix from the field, while the transcript's
    // highlight is left as it was.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(name->text(), QStringLiteral("Anne Martin"));
    EXPECT_TRUE(highlighted());
    redo->trigger();
    EXPECT_EQ(name->text(), QStringLiteral("Anne Martin-Dupont"));
    undo->trigger();
    EXPECT_EQ(name->text(), QStringLiteral("Anne Martin"));
    EXPECT_TRUE(highlighted());

    // Another window's focus is not the transcript's.
    QWidget other;
    auto *button = new QPushButton(QStringLiteral("o"), &other);
    other.show();
    // Once the other window is active and its button has focus, triggering the menu's undo must
    // leave the highlight in place.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    button->setFocus();
    undo->trigger();
    EXPECT_TRUE(highlighted());
}

// Outside edit mode an undo that would change words does nothing: the user
// is told why, once per attempt, in the interface language.
TEST_F(UndoInTheWindow, OutsideEditModeAnUndoOfWordsSaysWhyEachTime)
{
    QAction *undo = editAction("Annuler", "Undo");
    QAction *redo = editAction("Rétablir", "Redo");
    ASSERT_TRUE(undo && redo);
    // Turning edit mode on, typing at position 0 and turning it off again leaves a word change on
    // the undo stack that only edit mode may undo.
    QTest::mouseClick(screen->editButton(), Qt::LeftButton);
    ASSERT_TRUE(appEditor->editMode());
    QTextCursor caret(appEditor->document());
    caret.setPosition(0);
    screen->textView()->setTextCursor(caret);
    QTest::keyClicks(screen->textView(), QStringLiteral("Alors "));
    const QString corrected = appEditor->document()->toRawText();
    ASSERT_TRUE(corrected.startsWith(QStringLiteral("Alors Bonjour")));
    QTest::mouseClick(screen->editButton(), Qt::LeftButton);
    ASSERT_FALSE(appEditor->editMode());

    QSignalSpy toasts(&ToastCenter::shared(), &ToastCenter::changed);
    const QString undoFr = QStringLiteral("Cette correction du texte s'annule en mode édition (Ctrl+E)");
    screen->textView()->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(appEditor->document()->toRawText(), corrected);
    EXPECT_EQ(ToastCenter::shared().message(), undoFr);
    EXPECT_EQ(toasts.count(), 1);

    focusTheSidePanel();
    // Each attempt starts with no toast and a cleared spy, so a count of 1 means exactly one toast
    // per attempt, by key and by menu alike.
    for (const auto &attempt : std::initializer_list<std::function<void()>>{
             [&] { press(Qt::Key_Z, Qt::ControlModifier); }, [&] { undo->trigger(); }}) {
        ToastCenter::shared().setMessage(std::nullopt);
        toasts.clear();
        attempt();
        EXPECT_EQ(appEditor->document()->toRawText(), corrected);
        EXPECT_EQ(ToastCenter::shared().message(), undoFr);
        EXPECT_EQ(toasts.count(), 1);
    }

    // Undone in edit mode, the correction waits there to be redone.
    {
        LanguageGuard english(QStringLiteral("en"));
        QTest::mouseClick(screen->editButton(), Qt::LeftButton);
        // This Ctrl+Z runs in edit mode, so it removes the correction; leaving edit mode then
        // leaves the redo pending.
        press(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_FALSE(appEditor->document()->toRawText().startsWith(QStringLiteral("Alors")));
        QTest::mouseClick(screen->editButton(), Qt::LeftButton);
        focusTheSidePanel();
        ToastCenter::shared().setMessage(std::nullopt);
        toasts.clear();
        redo->trigger();
        EXPECT_FALSE(appEditor->document()->toRawText().startsWith(QStringLiteral("Alors")));
        EXPECT_EQ(ToastCenter::shared().message(),
                  QStringLiteral("This text correction can be redone in edit mode (Ctrl+E)"));
        EXPECT_EQ(toasts.count(), 1);
    }
}
