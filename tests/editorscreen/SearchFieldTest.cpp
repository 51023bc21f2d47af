/*
 * Tests the editor screen's search field and how it drives the editor controller's query, matches
 * and current index. SearchFieldTest shows a standalone EditorScreen over the fixture's own
 * `editor`, with a second "TÔUS" added so a folded search for "tous" finds two words. Typing, the
 * step buttons, Return and Escape go through the field and are read back from the controller.
 * RebuiltSearchFieldTest instead builds the main window through WindowRegistry, with RootView and
 * the real menu bar over the application model's editor. It checks that a rebuilt window, or
 * leaving and reopening the item, leaves no query, no coloured match and nothing for Ctrl+G to
 * step to.
 */
#include "ScreenFixture.h"

#include "app/ClipExportState.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/SearchField.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/RootView.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WindowRegistry.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

namespace {

struct SearchFieldTest : ScreenFixture {
    std::unique_ptr<EditorScreen> screen;
    SearchField *field = nullptr;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        // "tous" twice, once with accents and capitals: a folded search finds both.
        store->mutateMedia(project, first, false, [](MediaItem &m) {
            // The appended word lies at 6.0–6.5 s of paragraph 1, and the tests below expect
            // "tous" to match two words once it is added.
            m.transcript->paragraphs[1].words.append(editorfixture::word("TÔUS", 6.0, 6.5));
        });
        // context() hands the screen the fixture's `editor`, not the model's, so every result
        // below is read from `editor`.
        screen = std::make_unique<EditorScreen>(0, context());
        screen->resize(1400, 800);
        screen->show();
        // Focus checks such as hasFocus only succeed in the active window.
        QApplication::setActiveWindow(screen.get());
        field = screen->searchField();
    }

    void TearDown() override
    {
        screen.reset(); // before the editor whose document it shows
        ScreenFixture::TearDown();
    }

    // extrasHidden is not the negation of extrasShown: with some of the four visible and some
    // hidden, both return false, so each test names the state it expects.
    bool extrasShown() const
    {
        return field->counter()->isVisible() && field->previousButton()->isVisible()
               && field->nextButton()->isVisible() && field->clearButton()->isVisible();
    }
    bool extrasHidden() const
    {
        return !field->counter()->isVisible() && !field->previousButton()->isVisible()
               && !field->nextButton()->isVisible() && !field->clearButton()->isVisible();
    }
};

} // namespace

TEST_F(SearchFieldTest, TypingSearchesAndShowsTheCounter)
{
    EXPECT_TRUE(extrasHidden());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("tous"));
    EXPECT_EQ(editor->searchQuery(), QStringLiteral("tous"));
    EXPECT_TRUE(extrasShown());
    EXPECT_EQ(editor->searchMatches().size(), 2);
    // The first match is current right after typing: index 0 shows as "1/2".
    EXPECT_EQ(field->counter()->text(), QStringLiteral("1/2"));
    EXPECT_EQ(field->counter()->color().light, Theme::text2.light);

    QTest::mouseClick(field->nextButton(), Qt::LeftButton);
    EXPECT_EQ(field->counter()->text(), QStringLiteral("2/2"));
    QTest::mouseClick(field->nextButton(), Qt::LeftButton); // wraps
    EXPECT_EQ(field->counter()->text(), QStringLiteral("1/2"));
    QTest::mouseClick(field->previousButton(), Qt::LeftButton);
    EXPECT_EQ(field->counter()->text(), QStringLiteral("2/2"));

    // Each change of the text starts again at the first match.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Backspace leaves "tou", which still matches both words, yet the index goes back to 0.
    EXPECT_EQ(editor->searchIndex(), 0);
    EXPECT_EQ(field->counter()->text(), QStringLiteral("1/2"));

    // "touxyz" matches nothing: the counter reads a bare "0", not "0/0", and turns rose.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("xyz"));
    EXPECT_EQ(field->counter()->text(), QStringLiteral("0"));
    EXPECT_EQ(field->counter()->color().light, Theme::rose.light);

    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(editor->searchQuery().isEmpty());
    EXPECT_TRUE(editor->searchMatches().isEmpty());
    EXPECT_TRUE(extrasHidden());
}

TEST_F(SearchFieldTest, SpacesOnlyShowZeroAndFindNothing)
{
    QTest::keyClicks(field->lineEdit(), QStringLiteral("   "));
    // Non-empty text shows the extras even when it is only blanks, while the controller finds
    // nothing.
    EXPECT_TRUE(extrasShown());
    EXPECT_EQ(field->counter()->text(), QStringLiteral("0"));
    EXPECT_TRUE(editor->searchMatches().isEmpty());
}

TEST_F(SearchFieldTest, ReturnStepsAndKeepsTheFocusEscapeClearsAndLeaves)
{
    field->takeFocus();
    // takeFocus may not give focus at once, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return field->lineEdit()->hasFocus(); }));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("tous"));
    // Return steps to the next match, from index 0 to 1, without leaving the field.
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(editor->searchIndex(), 1);
    EXPECT_TRUE(field->lineEdit()->hasFocus());

    // Transport keys typed here go into the field.
    QTest::keyClicks(field->lineEdit(), QStringLiteral(" jkl"));
    EXPECT_EQ(field->text(), QStringLiteral("tous jkl"));
    // A rate of 0 shows that "j", "k" and "l" reached neither the player nor its transport keys.
    EXPECT_EQ(editor->player()->rate(), 0);

    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(editor->searchQuery().isEmpty());
    EXPECT_FALSE(field->lineEdit()->hasFocus());
}

TEST_F(SearchFieldTest, TheSearchCommandFocusesTheFieldAndAnotherItemEmptiesIt)
{
    screen->textView()->setFocus();
    editor->requestFocusSearch(); // what Edit ▸ Search does
    EXPECT_TRUE(waitFor([&] { return field->lineEdit()->hasFocus(); }));
    // Once the field holds focus, the controller's focus request has been taken and reads false.
    EXPECT_FALSE(editor->focusSearch());

    QTest::keyClicks(field->lineEdit(), QStringLiteral("tous"));
    // Opening another item empties both the field and the controller's query.
    editor->open(project, second);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(editor->searchQuery().isEmpty());
}

TEST_F(SearchFieldTest, AQuerySetElsewhereIsNotShown)
{
    editor->setSearchQuery(QStringLiteral("tous"));
    // The matches exist on the controller, but the field shows only what was typed into it, so it
    // stays empty and hides its extras.
    editor->applySearch(false);
    EXPECT_EQ(editor->searchMatches().size(), 2);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(extrasHidden());
}

// The main window as the application makes it: the root view with the
// editor screen, and the menu bar whose Next Result is Ctrl+G.
struct RebuiltSearchFieldTest : ScreenFixture {
    // Both clip and windows must outlive main, since the factories below hand them to the root
    // view and menu bar.
    ClipExportState clip;
    WindowRegistry windows;
    QWidget *main = nullptr;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Each build of "main" makes a new RootView whose editor screen uses model->editor(), the
        // controller that the menu bar also drives.
        windows.setContentFactory(QStringLiteral("main"), [this]() -> QWidget * {
            RootView::Screens screens;
            screens.editor = [this](const QUuid &, const QUuid &media) -> QWidget * {
                return new EditorScreen(0, {*store, *model, model->editor(), *sources, *settings, project, media});
            };
            return new RootView(*store, *model, toasts, clip, screens);
        });
        windows.setMenuFactory([this](QMainWindow *window) { MenuBar::build(window->menuBar(), *model, windows); });
        store->mutateMedia(project, first, false, [](MediaItem &m) {
            m.transcript->paragraphs[1].words.append(editorfixture::word("TÔUS", 6.0, 6.5));
        });
        // The selection is set before the window opens, so the root view shows the editor screen
        // for the first item.
        store->setSelectedProjectID(project);
        store->setSelectedMediaID(first);
        main = windows.open(QStringLiteral("main"));
        QApplication::setActiveWindow(main);
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    }

    void TearDown() override
    {
        // The application's editor is closed before the window that shows its document is deleted.
        model->editor().close();
        delete main;
        ScreenFixture::TearDown();
    }

    EditorScreen *screen() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the screen replaced
        // Null when the root view shows another screen, as after the back button.
        return main->findChild<EditorScreen *>();
    }

    // Matches coloured in the text as it is drawn.
    static qsizetype colouredMatches(TranscriptTextView *view)
    {
        // Events are processed first, so the extra selections reflect the latest search.
        QCoreApplication::processEvents();
        qsizetype n = 0;
        // Both the ordinary match colour and the current match colour are counted.
        for (const QTextEdit::ExtraSelection &s : view->extraSelections())
            if (s.format.background().color() == Theme::search() || s.format.background().color() == Theme::searchCurrent())
                ++n;
        return n;
    }

    // Searches "tous" in the shown screen's field; Ctrl+G steps.
    void search()
    {
        SearchField *field = screen()->searchField();
        QTest::keyClicks(field->lineEdit(), QStringLiteral("tous"));
        ASSERT_EQ(field->counter()->text(), QStringLiteral("1/2"));
        ASSERT_GE(colouredMatches(screen()->textView()), 2);
        // The key goes to the window, not the field, so the menu bar's Ctrl+G shortcut handles it;
        // the counter moves from "1/2" to "2/2".
        QTest::keyClick(main->windowHandle(), Qt::Key_G, Qt::ControlModifier);
        ASSERT_EQ(field->counter()->text(), QStringLiteral("2/2"));
    }

    // The field is empty: no query, nothing coloured, and Ctrl+G moves nothing.
    void expectNoSearch(const char *after)
    {
        EditorScreen *shown = screen();
        ASSERT_NE(shown, nullptr) << after;
        SearchField *field = shown->searchField();
        EXPECT_TRUE(field->text().isEmpty()) << after;
        EXPECT_FALSE(field->counter()->isVisible()) << after;
        EXPECT_FALSE(field->clearButton()->isVisible()) << after;
        EditorController &editor = model->editor();
        EXPECT_TRUE(editor.searchQuery().isEmpty()) << after;
        EXPECT_TRUE(editor.searchMatches().isEmpty()) << after;
        EXPECT_EQ(colouredMatches(shown->textView()), 0) << after;
        // Caret and player time are taken before Ctrl+G, so any step it made would show as a
        // change; `after` names the step being checked.
        const int caret = shown->textView()->textCursor().position();
        const double position = editor.player()->time();
        QTest::keyClick(main->windowHandle(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(colouredMatches(shown->textView()), 0) << after;
        EXPECT_EQ(shown->textView()->textCursor().position(), caret) << after;
        EXPECT_EQ(editor.player()->time(), position) << after;
    }
};

// A field built afresh starts empty, so the search it stood for ends with it.
TEST_F(RebuiltSearchFieldTest, ARebuiltFieldEndsTheSearch)
{
    // The window is first built in French, so the English placeholder below proves the field was
    // rebuilt.
    LanguageGuard french(QStringLiteral("fr"));
    ASSERT_NO_FATAL_FAILURE(search());
    main->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-search-before.png"));

    // The language switch rebuilds every window's content.
    Settings::shared().setValue(QStringLiteral("uiLanguage"), QStringLiteral("en"));
    windows.rebuildAll();
    ASSERT_EQ(screen()->searchField()->lineEdit()->placeholderText(), QStringLiteral("Search…"));
    QCoreApplication::processEvents();
    main->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-search-rebuilt.png"));
    expectNoSearch("the language switch");

    ASSERT_NO_FATAL_FAILURE(search());
    // The back button replaces the editor screen with the project screen, so no EditorScreen is
    // left to find.
    QTest::mouseClick(screen()->backButton(), Qt::LeftButton);
    ASSERT_EQ(screen(), nullptr); // the project screen
    // Reopening the same item through the model builds a fresh screen, and it must not bring back
    // the earlier search.
    model->openMedia(project, first);
    expectNoSearch("going back and opening the file again");
}
