#include "ScreenFixture.h"

#include "base/L.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorTexts.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/SearchField.h"
#include "ui/editor/SidePanel.h"
#include "ui/editor/SpeakersTab.h"
#include "ui/editor/ToolBarLayout.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Badge.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/TextLabel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

struct EditorScreenTest : ScreenFixture {
    std::unique_ptr<EditorScreen> make(const QUuid &media, qint64 tab = 0)
    {
        auto screen = std::make_unique<EditorScreen>(tab, context(media));
        screen->resize(1400, 800);
        screen->show();
        return screen;
    }
};

QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out.append(action->text());
    return out;
}

} // namespace

TEST_F(EditorScreenTest, OpensItsItemAndSwitchesEditMode)
{
    LanguageGuard english(QStringLiteral("en"));
    const auto screen = make(first);
    EXPECT_EQ(editor->mediaID(), first);
    EXPECT_FALSE(screen->editButton()->isActive());
    EXPECT_EQ(screen->hintLabel()->text(), QStringLiteral("Space: play · J K L: transport · ← →: frame step"));

    QTest::mouseClick(screen->editButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->editMode());
    EXPECT_TRUE(screen->editButton()->isActive());
    EXPECT_EQ(screen->editButton()->displayText(), QStringLiteral("Editing (Esc to leave)"));
    EXPECT_EQ(screen->editButton()->symbol(), QStringLiteral("pencil.circle.fill"));
    EXPECT_EQ(screen->hintLabel()->text(), TranscriptTextView::editModeHint());
}

TEST_F(EditorScreenTest, ASecondScreenForAnotherItemSwitchesTheEditor)
{
    auto screen = make(first);
    editor->setEditMode(true);
    QTextCursor(editor->document()).insertText(QStringLiteral("Alors "));
    EditorScreen next(0, context(second));
    screen.reset();
    EXPECT_EQ(editor->mediaID(), second);
    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors"));
}

// The screen for another item comes while a text is open; when its view
// brings another look (the appearance changed), the text is loaded again
// and the view must show the new document, not the one let go.
TEST_F(EditorScreenTest, ANewScreenInAnotherLookShowsTheReloadedText)
{
    editor->open(project, first); // no view yet: the text has the default look
    EditorTextStyle other = editor->textStyle();
    other.fontSize += 3;
    editor->setTextStyle(other);
    const auto screen = make(second);
    EXPECT_EQ(screen->textView()->document(), editor->document());
    EXPECT_TRUE(screen->textView()->grab().toImage().width() > 0);
    EXPECT_EQ(screen->fileMenuButton()->symbol(), QStringLiteral("waveform")); // an audio file
}

TEST_F(EditorScreenTest, TopBarShowsTheFileAndLeadsToItsDialogs)
{
    LanguageGuard english(QStringLiteral("en"));
    store->mutateMedia(project, second, false, [](MediaItem &m) { m.status = MediaStatus::Transcribing; });
    store->setSelectedProjectID(project);
    store->setSelectedMediaID(first);
    const auto screen = make(first);

    EXPECT_EQ(screen->backButton()->displayText(), QStringLiteral("Entretiens"));
    EXPECT_EQ(screen->fileMenuButton()->symbol(), QStringLiteral("film"));
    EXPECT_EQ(screen->fileMenuButton()->name(), QStringLiteral("entretien-1.mov"));
    EXPECT_EQ(screen->timecodeBadge()->badge()->text(), QStringLiteral("TC 01:00:00:00"));
    EXPECT_EQ(screen->languageBadge()->text(), QStringLiteral("French"));
    EXPECT_TRUE(screen->languageBadge()->isVisible());

    // The file menu: every item of the project, the unfinished one with its state.
    QTest::mouseClick(screen->fileMenuButton(), Qt::LeftButton);
    const QStringList entries = menuTexts(screen->fileMenu());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0), QStringLiteral("entretien-1.mov"));
    EXPECT_TRUE(entries.at(1).startsWith(QStringLiteral("entretien-2.mov  — "))) << entries.at(1).toStdString();
    // A name with "&" is shown as it is (no mnemonic), in the menu too.
    store->mutateMedia(project, second, false, [](MediaItem &m) { m.name = QStringLiteral("R&D.wav"); });
    EXPECT_EQ(screen->fileMenuButton()->symbol(), QStringLiteral("film")); // still the item shown
    QTest::mouseClick(screen->fileMenuButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->fileMenu()->actions().at(1)->text().startsWith(QStringLiteral("R&&D.wav  — ")));
    screen->fileMenu()->actions().at(1)->trigger();
    EXPECT_EQ(store->selectedMediaID(), second);
    screen->fileMenu()->close();

    QTest::mouseClick(screen->timecodeBadge(), Qt::LeftButton);
    EXPECT_EQ(model->editMedia(), (MediaRef{project, first}));
    model->setShowExport(false, true);
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    EXPECT_TRUE(model->showExport());
    EXPECT_FALSE(model->exportWholeProject());
    QTest::mouseClick(screen->translateButton(), Qt::LeftButton);
    EXPECT_EQ(model->translateMedia(), (MediaRef{project, first}));

    // Back: the editor closes (storing the pending edit) before the selection clears.
    store->setSelectedMediaID(first);
    editor->setEditMode(true);
    QTextCursor(editor->document()).insertText(QStringLiteral("Alors "));
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->mediaID().has_value());
    EXPECT_FALSE(store->selectedMediaID().has_value());
    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors"));
}

TEST_F(EditorScreenTest, OfflineBadgeAndLastSaveFollowTheirState)
{
    LanguageGuard english(QStringLiteral("en"));
    ProjectStore::waitForSaves(); // the fixture's documents are on disk
    ProjectStore fresh(store->dataRoot(), *settings); // nothing written since it started
    EditorContext freshContext{fresh, *model, *editor, *sources, *settings, project, first};
    EditorScreen screen(0, freshContext);
    screen.show();
    EXPECT_FALSE(screen.savedLabel()->isVisible());
    EXPECT_FALSE(screen.offlineBadge()->isVisible());
    ASSERT_TRUE(waitFor([&] { return sources->exists(QStringLiteral("/media/interviews/entretien-1.mov")).has_value(); }));

    // The source goes away: the badge shows after the next check.
    missing.insert(QStringLiteral("/media/interviews/entretien-1.mov"));
    fresh.mutateMedia(project, first, false, [](MediaItem &m) { m.details = QStringLiteral("x"); });
    EXPECT_TRUE(waitFor([&] { return screen.offlineBadge()->isVisible(); }));
    EXPECT_EQ(screen.offlineBadge()->text(), QStringLiteral("Source offline — local proxy"));
    // Written on the save thread: the label follows once it is on disk.
    EXPECT_TRUE(waitFor([&] { return screen.savedLabel()->isVisible(); }));
    EXPECT_TRUE(screen.savedText()->text().startsWith(QStringLiteral("Saved ")));
}

TEST_F(EditorScreenTest, SelectionEnablesTheToolsAndShowsItsTimecodes)
{
    LanguageGuard english(QStringLiteral("en"));
    const auto screen = make(first);
    for (KitButton *button : {screen->highlightButton(), screen->copyButton(), screen->clipButton()})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(screen->hintLabel()->isVisible());

    selectWord(screen->textView(), QStringLiteral("Bonjour"), QStringLiteral("tous."));
    for (KitButton *button : {screen->highlightButton(), screen->copyButton(), screen->clipButton()})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(screen->hintLabel()->isVisible());
    EXPECT_EQ(screen->selectionLabel()->text(), QStringLiteral("01:00:01:00 → 01:00:03:10"));

    // The clip button hands the span to the clip export.
    std::optional<TimeSpan> clip;
    editor->setClipExporter([&](const QUuid &, const MediaItem &, double start, double end) { clip = {start, end}; });
    QTest::mouseClick(screen->clipButton(), Qt::LeftButton);
    EXPECT_EQ(clip, (TimeSpan{1.0, 3.4}));

    // Highlight from the button: the three words, stored at once.
    QTest::mouseClick(screen->highlightButton(), Qt::LeftButton);
    const auto item = store->media(project, first);
    for (const Word &w : item->transcript->paragraphs.first().words)
        EXPECT_TRUE(w.highlighted) << w.text.toStdString();

    // The transcript has a translation: the translate button says so.
    EXPECT_TRUE(screen->translateButton()->isActive());
    EXPECT_EQ(screen->translateButton()->displayText(), QStringLiteral("Translation"));
}

// The key hint reads whole where it has room, and is left out, never cut, where it has none.
TEST_F(EditorScreenTest, KeyHintIsWholeOrLeftOut)
{
    LanguageGuard french(QStringLiteral("fr"));
    const auto screen = make(first);
    QCoreApplication::processEvents();
    const QString full = screen->hintLabel()->text();
    EXPECT_TRUE(screen->toolBarLayout()->isHintShown());
    EXPECT_EQ(screen->hintLabel()->shownText(), full);
    EXPECT_GE(screen->hintLabel()->width(), screen->hintLabel()->sizeHint().width());

    // At the window's minimum (less the sidebar) it still has a line of its own.
    screen->resize(1100 - 261, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->toolBarLayout()->isHintShown());
    EXPECT_EQ(screen->hintLabel()->shownText(), full);
    // Narrower than any window makes it, the side panel at its least: no room for it whole.
    screen->resize(560, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->toolBarLayout()->isHintShown());
    EXPECT_EQ(screen->hintLabel()->width(), 0);
    // The buttons keep their full labels.
    EXPECT_GE(screen->clipButton()->width(), screen->clipButton()->sizeHint().width());
}

TEST(EditorTexts, TabFromPlTab)
{
    const std::pair<std::optional<QString>, qint64> cases[] = {
        {std::nullopt, 0},
        {QStringLiteral(""), 0},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("1.5"), 0},
        {QStringLiteral(" 2"), 0},
        {QStringLiteral("+"), 0},
        {QStringLiteral("99999999999999999999"), 0},
        {QStringLiteral("+1"), 1},
        {QStringLiteral("2"), 2},
        {QStringLiteral("3"), 3},
        {QStringLiteral("-1"), -1},
        {QStringLiteral("7"), 7},
    };
    for (const auto &[text, tab] : cases)
        EXPECT_EQ(EditorTexts::initialTab(text), tab) << (text ? text->toStdString() : "unset");
}

TEST(EditorTexts, SpeedAndFileMenuTexts)
{
    {
        LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(EditorTexts::speedText(2), QStringLiteral("Vitesse 2×"));
        EXPECT_EQ(EditorTexts::speedText(-4), QStringLiteral("Vitesse −4×"));
    }
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(EditorTexts::speedText(0), QStringLiteral("Speed 1×"));
    EXPECT_EQ(EditorTexts::speedText(-2), QStringLiteral("Speed \u22122×"));
    EXPECT_EQ(EditorTexts::speedText(8), QStringLiteral("Speed 8×"));

    MediaItem item;
    item.name = QStringLiteral("a.mov");
    item.status = MediaStatus::Ready;
    EXPECT_EQ(EditorTexts::fileMenuEntry(item), QStringLiteral("a.mov"));
    item.status = MediaStatus::Failed;
    EXPECT_TRUE(EditorTexts::fileMenuEntry(item).startsWith(QStringLiteral("a.mov  — ")));
}

// Typing a speaker's name stores it once typing pauses; the row, its text
// and the focus stay, whatever the stores and the editor then refresh.
TEST_F(EditorScreenTest, NamingASpeakerKeepsTheFieldAndItsFocus)
{
    const auto screen = make(first, 0);
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    auto *tab = qobject_cast<SpeakersTab *>(screen->sidePanel()->tabContent());
    ASSERT_TRUE(tab);
    SpeakerRow *row = tab->rows().at(0);
    QLineEdit *name = row->nameField();
    QTest::mouseClick(name, Qt::LeftButton);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Anne M."));
    EXPECT_TRUE(waitFor([&] {
        return store->media(project, first)->speakerName(QStringLiteral("S1")) == QLatin1String("Anne M.");
    }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(tab->rows().at(0), row);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->text(), QStringLiteral("Anne M."));
    EXPECT_EQ(screen->sidePanel()->tabContent(), tab);
}

// The item goes while its screen is up: only what needs neither project
// item nor media stays, and nothing reads the missing item.
TEST_F(EditorScreenTest, AnItemRemovedUnderTheScreenLeavesTheBareControls)
{
    LanguageGuard english(QStringLiteral("en"));
    const auto screen = make(first, 2);
    editor->close(); // what the removal does first
    auto removal = store->removeMedia(project, first);
    ASSERT_TRUE(waitFor([&] { return !store->media(project, first); }));
    EXPECT_FALSE(screen->fileMenuButton()->isVisible());
    EXPECT_FALSE(screen->timecodeBadge()->isVisible());
    EXPECT_FALSE(screen->rateBadge()->isVisible());
    EXPECT_FALSE(screen->languageBadge()->isVisible());
    EXPECT_TRUE(screen->backButton()->isVisible());
    EXPECT_TRUE(screen->exportButton()->isVisible());
    EXPECT_EQ(screen->translateButton()->displayText(), QStringLiteral("Translate"));
    EXPECT_FALSE(screen->translateButton()->isActive());
    EXPECT_TRUE(screen->hintLabel()->isVisible());
    EXPECT_EQ(screen->sidePanel()->positionLabel()->text(), QStringLiteral("--:--:--:--"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen->sidePanel()->tabContent()->findChildren<TextLabel *>().isEmpty()); // the empty information tab
}
