/*
 * Checks how the editor screen follows the user's actions. A search hit or a click moves the
 * player, and the speaker menu's play action plays from its paragraph. The side panel's tab
 * survives a change of file in the main window, a switch to the dark appearance restyles the open
 * screen, and a file without speech shows a message. open() replaces any earlier screen with a new
 * one for the given item and tab, and TearDown destroys it before restoring the light appearance
 * and running the base teardown.
 */
#include "ScreenFixture.h"
#include "WaitFor.h"

#include "app/ClipExportState.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/SearchField.h"
#include "ui/editor/SidePanel.h"
#include "ui/editor/SpeakersTab.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Badge.h"
#include "ui/shell/RootView.h"
#include "ui/shell/TextLabel.h"

#include <QApplication>
#include <QScrollBar>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

// Owns at most one screen at a time; open() drops the earlier one when it assigns a new one.
struct EditorScreenStateTest : ScreenFixture {
    std::unique_ptr<EditorScreen> screen;

    void open(const QUuid &media, qint64 tab = 0)
    {
        screen = std::make_unique<EditorScreen>(tab, context(media));
        screen->resize(1179, 800);
        screen->show();
        // Lets showing and layout finish before the test reads the widgets or clicks into them.
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The screen is destroyed first, before the appearance is reset and the base fixture tears
        // down.
        screen.reset();
        Theme::applyAppearance(QStringLiteral("light"));
        ScreenFixture::TearDown();
    }

    // Clicks at the middle of a range of the text, as the user does.
    void clickText(TextRange range)
    {
        TranscriptTextView *view = screen->textView();
        const QList<QRectF> rects = view->rangeRects(range);
        ASSERT_FALSE(rects.isEmpty());
        // rangeRects gives document positions; subtracting the vertical scroll offset turns the
        // first rectangle's centre into a viewport point.
        const QPoint at = rects.first().center().toPoint() - QPoint(0, int(view->verticalScrollBar()->value()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    TextRange rangeOf(const QString &word) const
    {
        // Uses the first occurrence of the word in the whole text.
        return {text().indexOf(word), word.size()};
    }
};

} // namespace

// The first paragraph "Bonjour à tous." (1.0–3.4 s) carries the translated
// line "Hello everyone." for 1.0–3.4 s; the next paragraph starts at 5.0 s.
TEST_F(EditorScreenStateTest, ASearchHitOrAClickOnATranslationLinePlaysItsSentence)
{
    open(first);
    ASSERT_TRUE(text().contains(QStringLiteral("Hello everyone.")));
    QTest::keyClicks(screen->searchField()->lineEdit(), QStringLiteral("everyone"));
    ASSERT_EQ(editor->searchMatches().size(), 1);
    // Typing into the search field moves the player to the start of the sentence holding the
    // match, 1.0 s.
    EXPECT_DOUBLE_EQ(editor->player()->time(), 1.0);

    // The player is moved away first, so the click's jump to 1.0 s can be seen.
    editor->player()->seek(20);
    clickText(rangeOf(QStringLiteral("Hello")));
    EXPECT_DOUBLE_EQ(editor->player()->time(), 1.0);
    // A click on a word still goes to that word.
    clickText(rangeOf(QStringLiteral("Merci")));
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5.0);
    clickText(rangeOf(QStringLiteral("tous.")));
    // A word click goes to that word's own start, 3.0 s, not to its paragraph's start.
    EXPECT_DOUBLE_EQ(editor->player()->time(), 3.0);
}

TEST_F(EditorScreenStateTest, PlayFromHerePlaysWhetherOrNotItWasPlaying)
{
    LanguageGuard french(QStringLiteral("fr"));
    open(first);
    // Opens the speaker menu for the given paragraph index, checks that its last entry is the
    // French "play from here", and triggers it.
    const auto playFromHere = [this](int paragraph) {
        std::unique_ptr<QMenu> menu(screen->textView()->createSpeakerMenu(paragraph));
        ASSERT_TRUE(menu);
        QAction *play = menu->actions().last();
        ASSERT_EQ(play->text(), QStringLiteral("Lire à partir d'ici"));
        play->trigger();
    };
    playFromHere(1);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5.0);
    EXPECT_EQ(editor->player()->rate(), 1);
    playFromHere(0); // already playing: it plays on, from there
    EXPECT_DOUBLE_EQ(editor->player()->time(), 1.0);
    EXPECT_EQ(editor->player()->rate(), 1);
    // Space pauses, which shows the player really was playing at rate 1.
    QTest::keyClick(screen->textView(), Qt::Key_Space);
    EXPECT_EQ(editor->player()->rate(), 0);
}

// Through the main window's central area: choosing another file keeps the
// screen, and with it the side panel's tab.
TEST_F(EditorScreenStateTest, TheSidePanelsTabLivesAsLongAsTheScreen)
{
    ClipExportState clip;
    RootView::Screens screens;
    // The factory builds a new screen whenever the root view needs one.
    screens.editor = [this](const QUuid &, const QUuid &media) -> QWidget * {
        return new EditorScreen(0, context(media));
    };
    // Reuses the current widget if it is an EditorScreen, switching it to the new item; otherwise
    // it returns false and changes nothing.
    screens.switchEditor = [](QWidget *current, const QUuid &, const QUuid &media) {
        auto *editorScreen = qobject_cast<EditorScreen *>(current);
        if (editorScreen)
            editorScreen->showMedia(media);
        return editorScreen != nullptr;
    };
    RootView root(*store, *model, toasts, clip, screens);
    root.resize(1440, 860);
    root.show();
    store->setSelectedProjectID(project);
    store->setSelectedMediaID(first);
    QCoreApplication::processEvents();
    auto *shown = qobject_cast<EditorScreen *>(root.currentWidget());
    ASSERT_TRUE(shown);
    // Picks the third tab, so keeping it is distinguishable from the default tab 0.
    QTest::mouseClick(shown->sidePanel()->segment(2), Qt::LeftButton);
    ASSERT_EQ(shown->sidePanel()->tab(), 2);

    // Chosen as the user does: the file menu, then the file's entry.
    const auto choose = [&](const QUuid &media) {
        const QString name = store->media(project, media)->name;
        QTest::mouseClick(shown->fileMenuButton(), Qt::LeftButton);
        QMenu *menu = shown->fileMenu();
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 180000));
        QAction *entry = nullptr;
        // The last entry whose text starts with the file name wins; entries for unfinished items
        // may add a state after the name.
        for (QAction *action : menu->actions())
            if (action->text().startsWith(name))
                entry = action;
        ASSERT_NE(entry, nullptr) << qPrintable(name);
        // Clicks at the centre of the entry, as a user would, rather than triggering the action
        // directly.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        QCoreApplication::processEvents();
    };
    choose(second);
    // The same widget is still shown, so the screen was reused and not rebuilt.
    EXPECT_EQ(root.currentWidget(), shown);
    EXPECT_EQ(shown->media(), second);
    EXPECT_EQ(editor->mediaID(), second);
    EXPECT_EQ(shown->sidePanel()->tab(), 2);
    EXPECT_TRUE(shown->sidePanel()->segment(2)->isChecked());
    // The panel shows the new item: an audio file, so no picture.
    EXPECT_FALSE(shown->sidePanel()->picture());
    EXPECT_TRUE(shown->sidePanel()->findChild<TextLabel *>(QStringLiteral("audioPlaceholder")));

    // Back to the video, then the project screen and in again: a new screen, the first tab.
    choose(first);
    EXPECT_TRUE(shown->sidePanel()->picture());
    EXPECT_EQ(shown->sidePanel()->tab(), 2);
    // Leaving to the project screen and selecting the item again builds a new screen, which starts
    // on tab 0.
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    store->setSelectedMediaID(first);
    QCoreApplication::processEvents();
    auto *again = qobject_cast<EditorScreen *>(root.currentWidget());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->sidePanel()->tab(), 0);
}

TEST_F(EditorScreenStateTest, SwitchingToDarkRestylesTheOpenEditorAtOnce)
{
    Theme::applyAppearance(QStringLiteral("light"));
    open(first);
    QTest::mouseClick(screen->sidePanel()->segment(0), Qt::LeftButton);
    Theme::applyAppearance(QStringLiteral("dark"));
    QCoreApplication::processEvents();
    const QImage image = screen->grab().toImage();
    ASSERT_TRUE(image.save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-switched-dark.png")));
    const QColor surface = Theme::surface.resolve(true);
    // Maps a point inside a child widget to screen coordinates and reads the grabbed image there.
    const auto at = [&](QWidget *widget, QPoint point) { return image.pixelColor(widget->mapTo(screen.get(), point)); };
    // The top bar, the tool bar, the side panel (under the transport) and the text.
    EXPECT_EQ(at(screen->backButton()->parentWidget(), QPoint(2, 2)), surface);
    EXPECT_EQ(at(screen->toolBar(), QPoint(2, 2)), surface);
    EXPECT_EQ(at(screen->sidePanel()->positionLabel(), QPoint(2, 2)), surface);
    // Sampled near the right edge of the viewport, away from the text.
    EXPECT_EQ(at(screen->textView()->viewport(), QPoint(screen->textView()->viewport()->width() - 5, 5)), surface);
    // Light texts on it: the timecode, the file name and the speakers' names.
    const QColor text = Theme::text.resolve(true);
    EXPECT_EQ(screen->sidePanel()->positionLabel()->palette().color(QPalette::WindowText), text);
    const auto names = screen->sidePanel()->tabContent()->findChildren<QLineEdit *>();
    ASSERT_FALSE(names.isEmpty());
    for (QLineEdit *name : names)
        EXPECT_EQ(name->palette().color(QPalette::Text), text) << name->text().toStdString();
    auto *speakers = qobject_cast<SpeakersTab *>(screen->sidePanel()->tabContent());
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->copySpeakerBox()->palette().color(QPalette::WindowText), Theme::text2.resolve(true));
    // The file name is drawn in the text colour: some of its pixels are light.
    QWidget *file = screen->fileMenuButton();
    const QImage face = file->grab().toImage();
    // Counts pixels with lightness above 180; more than 20 of them means the name is drawn in a
    // light colour.
    int light = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            light += face.pixelColor(x, y).lightness() > 180;
    EXPECT_GT(light, 20);
}

TEST_F(EditorScreenStateTest, AFileWithoutSpeechSaysSo)
{
    // Empties the transcript and speakers while the item itself stays.
    store->mutateMedia(project, first, false, [](MediaItem &m) {
        m.transcript->language = QStringLiteral("?");
        m.transcript->paragraphs.clear();
        m.transcript->translationLanguage.reset();
        m.speakers.clear();
    });
    {
        LanguageGuard french(QStringLiteral("fr"));
        open(first);
        ASSERT_TRUE(screen->noSpeechLabel()->isVisible());
        EXPECT_EQ(screen->noSpeechLabel()->text(), QStringLiteral("Aucune parole n'a été trouvée dans ce fichier."));
        EXPECT_FALSE(screen->languageBadge()->isVisible());
        for (const Badge *badge : screen->findChildren<Badge *>())
            EXPECT_FALSE(badge->isVisible() && badge->text() == QStringLiteral("?"));
        ASSERT_TRUE(screen->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-nospeech-fr.png")));
        // The screen is destroyed inside the scope, before the French language guard ends.
        screen.reset();
    }
    LanguageGuard english(QStringLiteral("en"));
    // Opened on tab 3, the message still shows.
    open(first, 3);
    EXPECT_EQ(screen->noSpeechLabel()->text(), QStringLiteral("No speech was found in this file."));
    EXPECT_TRUE(screen->noSpeechLabel()->isVisible());
    ASSERT_TRUE(screen->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-nospeech-en.png")));

    // A file with words says nothing of the kind.
    screen.reset();
    // The second item has words, so the message hides and the language badge shows.
    open(second);
    EXPECT_FALSE(screen->noSpeechLabel()->isVisible());
    EXPECT_TRUE(screen->languageBadge()->isVisible());
}
