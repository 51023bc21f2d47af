/*
 * Drives a real ProjectScreen over the fixture's store, model, pipeline, toasts and source checks,
 * and checks what it shows and what its controls do. Each test makes a project with `project()`,
 * builds the screen with `screen()`, then either changes the store and reads the screen back, or
 * clicks and types and reads the store and AppModel back. Language-dependent checks build a new
 * screen inside a LanguageGuard scope, since a screen keeps the language it was built in. Source
 * checks run on other threads, so their results are awaited with `waitFor`.
 */
#include "app/ScreenActions.h"
#include "model/Languages.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/ProjectMediaRow.h"
#include "ui/shell/TextLabel.h"
#include "ui/kit/Theme.h"
#include "LanguageGuard.h"
#include "ui/shell/ProjectScreen.h"
#include "ui/shell/RowButton.h"

#include "ScreensFixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>

#include <atomic>

namespace {

// Adds only a way to build the screen for a given project on the fixture's shared objects.
struct ProjectScreenTest : ScreensFixture {
    std::unique_ptr<ProjectScreen> screen(const Project &p)
    {
        // The project is selected before the screen is built, so ProjectMenu's close action has a
        // selection to clear.
        store->setSelectedProjectID(p.id);
        // The screen holds references to fixture members; its unique_ptr is released at the end of
        // the test body, before TearDown resets the store and model.
        return std::make_unique<ProjectScreen>(*store, *model, *pipeline, *toasts, *sources, p.id);
    }
};

} // namespace

TEST_F(ProjectScreenTest, EmptyProjectShowsTheDropArea)
{
    const Project p = project(QStringLiteral("Empty"));
    const auto s = screen(p);
    EXPECT_TRUE(s->isDropAreaShown());
    // English plural for zero; the date after "modified " changes with the run, so only the start
    // is compared.
    EXPECT_TRUE(s->summaryText().startsWith(QStringLiteral("0 files · modified "))) << s->summaryText().toStdString();
    {
        // The guard's scope ends at the closing brace, so `s` and later checks stay in English.
        LanguageGuard french(QStringLiteral("fr"));
        // French uses the singular for zero, so "0 fichier"; a new screen is built because the
        // existing one keeps its English text.
        EXPECT_TRUE(screen(p)->summaryText().startsWith(QStringLiteral("0 fichier · modifié ")));
    }
    // With no media there is no transcript, so export stays off.
    EXPECT_FALSE(s->exportButton()->isEnabled());
    EXPECT_EQ(s->nameField()->text(), QStringLiteral("Empty"));
}

TEST_F(ProjectScreenTest, ExportWaitsForATranscript)
{
    const Project p = project(QStringLiteral("P"), {media(QStringLiteral("a.mov"), MediaStatus::Transcribing),
                                                    media(QStringLiteral("b.mov"), MediaStatus::Queued)});
    const auto s = screen(p);
    EXPECT_FALSE(s->isDropAreaShown());
    // Neither a transcribing nor a queued item has a transcript yet.
    EXPECT_FALSE(s->exportButton()->isEnabled());
    store->mutateMedia(p.id, p.media[1].id, false, [](MediaItem &m) {
        m.status = MediaStatus::Ready;
        m.transcript = transcript();
    });
    // The screen already shown follows the store change without being rebuilt.
    EXPECT_TRUE(s->exportButton()->isEnabled());
    s->show();
    QTest::mouseClick(s->exportButton(), Qt::LeftButton);
    // The click only sets state on the model: the export view is requested, for the whole project
    // rather than one item.
    EXPECT_TRUE(model->showExport());
    EXPECT_TRUE(model->exportWholeProject());
}

TEST_F(ProjectScreenTest, RowsShowEachItem)
{
    MediaItem notes = media(QStringLiteral("notes.mov"), MediaStatus::Transcribing);
    // Both "\n" and "\r\n" breaks are expected to become " · " separators on one line.
    notes.details = QStringLiteral("Line one\nLine two\r\nLine three");
    // 0.5 is shown as "50 %" in the status.
    notes.progress = 0.5;
    // `false` makes an audio item (WAV container, no video codec), which gets the waveform tile.
    MediaItem failed = media(QStringLiteral("failed.wav"), MediaStatus::Failed, false);
    MediaItem ready = media(QStringLiteral("ready.mov"), MediaStatus::Ready);
    ready.transcript = transcript(QStringLiteral("fr"));
    const Project p = project(QStringLiteral("P"), {notes, failed, ready});
    const auto s = screen(p);
    ASSERT_EQ(s->rows().size(), 3);
    ProjectMediaRow *first = s->rows()[0];
    EXPECT_EQ(first->tileSymbol(), QStringLiteral("film"));
    EXPECT_EQ(first->detailsText(), QStringLiteral("Line one · Line two · Line three"));
    EXPECT_TRUE(first->isProgressShown());
    // Status text and progress bar both show while transcribing.
    EXPECT_EQ(first->statusShown(), QStringLiteral("Transcribing 50 %"));
    EXPECT_EQ(s->rows()[1]->tileSymbol(), QStringLiteral("waveform"));
    // An item without details shows no details text.
    EXPECT_FALSE(s->rows()[1]->detailsText());
    // A failed item shows "Error" and no progress bar.
    EXPECT_EQ(s->rows()[1]->statusShown(), QStringLiteral("Error"));
    EXPECT_FALSE(s->rows()[1]->isProgressShown());
    EXPECT_EQ(s->rows()[2]->statusShown(), QStringLiteral("Transcribed"));
    EXPECT_TRUE(s->summaryText().startsWith(QStringLiteral("3 files")));

    // Progress updates the row in place.
    store->mutateMedia(p.id, notes.id, false, [](MediaItem &m) { m.progress = 0.75; });
    // The same row object is kept: the update changes the row in place rather than rebuilding the
    // list.
    EXPECT_EQ(s->rows()[0], first);
    // 0.75 becomes "75 %".
    EXPECT_EQ(first->statusShown(), QStringLiteral("Transcribing 75 %"));
}

// The status line is drawn whole beside its progress bar in either language
// ("Création du proxy 68 %" was cut to "Création du proxy 68…").
TEST_F(ProjectScreenTest, StatusLinesAreNeverCut)
{
    // Text widths are measured with the application's own fonts, so the fit is checked as users
    // see it.
    Theme::registerFonts();
    MediaItem proxy = media(QStringLiteral("a.mov"), MediaStatus::Proxy);
    // 0.68 is the value whose French text was elided before.
    proxy.progress = 0.68;
    MediaItem speakers = media(QStringLiteral("b.mov"), MediaStatus::Diarizing);
    const Project p = project(QStringLiteral("P"), {proxy, speakers});
    // French text is longer, so both languages are checked at the same window size.
    for (const char *language : {"fr", "en"}) {
        LanguageGuard lang(QString::fromLatin1(language));
        const auto s = screen(p);
        s->resize(1100, 700);
        s->show();
        // Waits until the window is on screen, so that layout and eliding have run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s.get()));
        for (ProjectMediaRow *row : s->rows()) {
            bool found = false;
            for (TextLabel *label : row->findChildren<TextLabel *>()) {
                // The status label is found by its full text; hidden labels with the same text are
                // skipped.
                if (label->text() != row->statusShown() || !label->isVisible())
                    continue;
                found = true;
                // shownText equals text only when the label drew the text without eliding it.
                EXPECT_EQ(label->shownText(), label->text()) << language;
            }
            // Fails if no visible label holds the status, so the width check above cannot pass by
            // finding nothing.
            EXPECT_TRUE(found) << qPrintable(row->statusShown());
        }
        // Saves a picture of each language's screen for a look by eye; the result of save is not
        // checked.
        s->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/project-status-%1.png").arg(QLatin1String(language)));
    }
}

TEST_F(ProjectScreenTest, LanguageColumn)
{
    MediaItem queued = media(QStringLiteral("q.mov"), MediaStatus::Queued);
    MediaItem done = media(QStringLiteral("d.mov"), MediaStatus::Ready);
    done.transcript = transcript(QStringLiteral("fr"));
    // An item with no transcript shows the "auto" language name; a transcribed one shows its
    // transcript's language.
    EXPECT_EQ(MediaTable::languageText(queued), languageName(QStringLiteral("auto")));
    EXPECT_EQ(MediaTable::languageText(done), languageName(QStringLiteral("fr")));
    // With only a container name, "QuickTime / MOV" is cut at " / " to its first word, while a
    // comma list is kept whole.
    EXPECT_EQ(MediaTable::containerWord(QStringLiteral("QuickTime / MOV")), QStringLiteral("QuickTime"));
    EXPECT_EQ(MediaTable::containerWord(QStringLiteral("mov,mp4,m4a")), QStringLiteral("mov,mp4,m4a"));
}

// The kind of file by the name its user knows it by, as ffprobe names the
// containers of the files a user imports.
TEST_F(ProjectScreenTest, ContainerColumnNamesTheKindOfFile)
{
    // Each case pairs a container name with a file path and the word expected. Within the
    // QuickTime and Matroska/WebM families the extension picks the word, case-insensitively
    // (".M4A" gives "M4A"); an unknown extension such as ".bin" falls back to the container's
    // first word. The newer short names win over the extension, so "MP4" with ".mov" still shows
    // "MP4".
    const struct {
        const char *container;
        const char *file;
        const char *shown;
    } cases[] = {
        {"raw FLAC", "/m/take.flac", "FLAC"},
        {"QuickTime / MOV", "/m/voice.3gp", "3GP"},
        {"QuickTime / MOV", "/m/memo.M4A", "M4A"},
        {"QuickTime / MOV", "/m/phone.MOV", "MOV"},
        {"QuickTime / MOV", "/m/screen.mp4", "MP4"},
        {"QuickTime / MOV", "/m/misnamed.bin", "QuickTime"},
        {"raw ADTS AAC (Advanced Audio Coding)", "/m/a.aac", "AAC"},
        {"raw H.264 video", "/m/a.h264", "H.264"},
        {"MP2/3 (MPEG audio layer 2/3)", "/m/a.mp3", "MP3"},
        {"Audio IFF", "/m/a.aiff", "AIFF"},
        {"Apple CAF (Core Audio Format)", "/m/a.caf", "CAF"},
        {"ASF (Advanced / Active Streaming Format)", "/m/a.wma", "WMA"},
        {"Matroska / WebM", "/m/a.webm", "WebM"},
        {"Matroska / WebM", "/m/a.mkv", "Matroska"},
        {"MPEG-TS (MPEG-2 Transport Stream)", "/m/a.ts", "MPEG-TS"},
        {"MXF (Material eXchange Format)", "/m/a.mxf", "MXF"},
        {"WAV / WAVE (Waveform Audio)", "/m/a.wav", "WAV"},
        {"DV (Digital Video)", "/m/a.dv", "DV"},
        // As the probe names them now, from what the file holds.
        {"MP4", "/m/renamed.mov", "MP4"},
        {"MOV (QuickTime)", "/m/a.mp4", "MOV"},
        {"3GP", "/m/voice.3gp", "3GP"},
        {"MKV (Matroska)", "/m/a.webm", "MKV"},
        {"WebM", "/m/a.webm", "WebM"},
        {"MJ2 (Motion JPEG 2000)", "/m/a.mj2", "MJ2"},
        {"Ogg", "/m/a.ogg", "Ogg"},
    };
    // The file path is printed on failure to tell the cases apart.
    for (const auto &c : cases)
        EXPECT_EQ(MediaTable::containerWord(QString::fromUtf8(c.container), QString::fromUtf8(c.file)),
                  QString::fromUtf8(c.shown))
            << c.file;

    // The rows show it, by the source file's name.
    MediaItem flac = media(QStringLiteral("take.flac"), MediaStatus::Ready, false);
    // `media(..., false)` gives a WAV container, so it is overwritten with the one under test.
    flac.info.container = QStringLiteral("raw FLAC");
    // The default video container "QuickTime / MOV" with the ".3gp" extension is expected to show
    // "3GP".
    MediaItem phone = media(QStringLiteral("voice.3gp"), MediaStatus::Ready);
    MediaItem memo = media(QStringLiteral("memo.m4a"), MediaStatus::Ready, false);
    // Overwritten like the FLAC one; a lower-case ".m4a" still gives "M4A".
    memo.info.container = QStringLiteral("QuickTime / MOV");
    const Project p = project(QStringLiteral("Kinds"), {flac, phone, memo});
    const auto s = screen(p);
    ASSERT_EQ(s->rows().size(), 3);
    EXPECT_EQ(s->rows()[0]->containerText(), QStringLiteral("FLAC"));
    EXPECT_EQ(s->rows()[1]->containerText(), QStringLiteral("3GP"));
    EXPECT_EQ(s->rows()[2]->containerText(), QStringLiteral("M4A"));
}

TEST_F(ProjectScreenTest, OfflineBadgeFollowsTheSourceFile)
{
    const MediaItem gone = media(QStringLiteral("gone.mov"), MediaStatus::Ready);
    const Project p = project(QStringLiteral("P"), {gone, media(QStringLiteral("here.mov"), MediaStatus::Ready)});
    // Marked missing before the screen exists, so the first check already answers "missing".
    missing->set({gone.sourcePath});
    const auto s = screen(p);
    // The answer comes from another thread, so the badge is waited for.
    ASSERT_TRUE(waitFor([&] { return s->rows()[0]->isOfflineBadgeShown(); }));
    EXPECT_FALSE(s->rows()[1]->isOfflineBadgeShown());

    // The drive is back: the next look removes the badge.
    missing->set({});
    // Changing `missing` only changes what the next check answers; refresh asks for that check on
    // the path.
    sources->refresh({gone.sourcePath});
    ASSERT_TRUE(waitFor([&] { return !s->rows()[0]->isOfflineBadgeShown(); }));
}

TEST_F(ProjectScreenTest, ALookThatHangsNeverHoldsTheInterface)
{
    // A check that blocks like a dead network mount until released.
    QSemaphore release;
    // Counted from the check's thread and read on the test thread, hence atomic.
    std::atomic<int> calls{0};
    // Each check blocks on the semaphore, so no check returns until the test releases it.
    SourceAvailability hanging([&](const QString &) {
        ++calls;
        release.acquire();
        return false;
    });
    const Project p = project(QStringLiteral("P"), {media(QStringLiteral("net.mov"), MediaStatus::Ready)});
    store->setSelectedProjectID(p.id);
    {
        // Built in its own scope on the hanging checker, so the screen is gone before the extra
        // releases below.
        ProjectScreen s(*store, *model, *pipeline, *toasts, hanging, p.id);
        s.resize(1200, 700);
        s.show();
        // grab paints synchronously, so a picture here means painting did not wait on the blocked
        // check.
        EXPECT_FALSE(s.grab().isNull()); // painted while the check hangs
        // A row update arrives while the check is still blocked.
        store->mutateMedia(p.id, p.media[0].id, false, [](MediaItem &m) { m.progress = 0.1; });
        // A second request for the same path while the first is still running; the count below
        // must stay at 1.
        hanging.refresh({p.media[0].sourcePath});
        // Waits until the one blocked check has started.
        ASSERT_TRUE(waitFor([&] { return calls.load() == 1; }));
        EXPECT_FALSE(s.rows()[0]->isOfflineBadgeShown()); // unknown is not "missing"
        EXPECT_EQ(calls.load(), 1); // one check per path at a time
        release.release();
        // The released check returns false, so the path now counts as missing.
        ASSERT_TRUE(waitFor([&] { return s.rows()[0]->isOfflineBadgeShown(); }));
    }
    // Spare permits let any later check return instead of blocking forever.
    release.release(10); // nothing else may stay blocked
}

TEST_F(ProjectScreenTest, NameFieldRenameTable)
{
    // The cases run in order on the same project, so the empty case expects the name stored by the
    // case before it.
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {
        {"Interviews 2025", "Interviews 2025"},
        {"  spaced  ", "  spaced  "}, // kept exactly as typed
        {"", "  spaced  "},           // an empty name is ignored
        {" ", " "},
    };
    const Project p = project(QStringLiteral("Start"));
    const auto s = screen(p);
    s->show();
    for (const auto &c : cases) {
        s->nameField()->setFocus();
        // setText does not commit; only the Return below does.
        s->nameField()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(s->nameField(), Qt::Key_Return);
        EXPECT_EQ(store->project(p.id)->name, QString::fromUtf8(c.stored)) << c.typed;
        // After an ignored empty name the field shows the stored name again.
        EXPECT_EQ(s->nameField()->text(), QString::fromUtf8(c.stored));
    }
    // Renaming a project id that is not in the store returns false.
    EXPECT_FALSE(ProjectActions::rename(*store, QUuid::createUuid(), QStringLiteral("x")));
}

TEST_F(ProjectScreenTest, TypingWithoutReturnCommitsNothing)
{
    const Project p = project(QStringLiteral("Start"));
    const auto s = screen(p);
    s->show();
    s->nameField()->setFocus();
    s->nameField()->setText(QStringLiteral("Half typed"));
    // Focus moves away without Return, so the typed text must not reach the store.
    s->exportButton()->setFocus(); // leaving the field
    EXPECT_EQ(store->project(p.id)->name, QStringLiteral("Start"));
}

TEST_F(ProjectScreenTest, LongNameShowsItsStartOutOfFocus)
{
    const QString name = QStringLiteral("Entretiens de la semaine du documentaire sur les pêcheurs de l'estuaire, "
                                        "tournage de printemps, disque B");
    const Project p = project(name);
    const auto s = screen(p);
    // A width at which the long name does not fit in the field, as the next line asserts.
    s->resize(839, 600);
    s->show();
    QLineEdit *field = s->nameField();
    ASSERT_LT(field->width(), QFontMetrics(field->font()).horizontalAdvance(name)); // it does not fit
    // With the cursor at 0 the field shows the name's start.
    EXPECT_EQ(field->cursorPosition(), 0) << "as first shown";

    // Left with Return, and with Tab, the cursor at the end.
    for (const bool byReturn : {true, false}) {
        QTest::mouseClick(field, Qt::LeftButton);
        // Focus from the click may arrive after it, so it is waited for.
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
        // End puts the cursor at the end, so the check below shows that leaving moves it back to
        // 0.
        QTest::keyClick(field, Qt::Key_End);
        if (byReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_FALSE(field->hasFocus());
        EXPECT_EQ(field->cursorPosition(), 0) << byReturn;
    }
    // Given elsewhere (the rename prompt) while the field is not in use.
    store->renameProject(p.id, name + QStringLiteral(" (copie)"));
    EXPECT_EQ(field->text(), name + QStringLiteral(" (copie)"));
    EXPECT_EQ(field->cursorPosition(), 0);
}

TEST_F(ProjectScreenTest, ModifiedDateInTheLocaleShortForm)
{
    const Project p = project(QStringLiteral("P"));
    // Taken in local time, as the summary shows it.
    const QDate day = store->project(p.id)->modified.toLocalTime().date();
    // When the system has a locale other than C, the date is expected in the system's format
    // whatever the interface language; otherwise the interface language picks fr_FR or en_US.
    const bool systemChosen = QLocale::system().language() != QLocale::C;
    struct Case {
        const char *language;
        QLocale withoutSystemLocale;
    };
    for (const Case &c : {Case{"fr", QLocale(QLocale::French, QLocale::France)},
                          Case{"en", QLocale(QLocale::English, QLocale::UnitedStates)}}) {
        LanguageGuard lang(c.language);
        const auto s = screen(p);
        const QLocale expected = systemChosen ? QLocale::system() : c.withoutSystemLocale;
        EXPECT_TRUE(s->summaryText().contains(expected.toString(day, QLocale::ShortFormat)))
            << s->summaryText().toStdString();
        // Not the C locale's "14 Dec 2026" under a French interface.
        if (!systemChosen && QByteArray(c.language) == "fr") {
            // Checked only where the C locale would otherwise be used under French.
            EXPECT_FALSE(s->summaryText().contains(QLocale::c().monthName(day.month(), QLocale::ShortFormat)));
        }
    }
}

TEST_F(ProjectScreenTest, RowClickOpensAndPropertiesButtonAsks)
{
    const Project p = project(QStringLiteral("P"), {media(QStringLiteral("a.mov"), MediaStatus::Ready)});
    const auto s = screen(p);
    s->resize(1200, 600);
    s->show();
    QApplication::processEvents();
    ProjectMediaRow *row = s->rows()[0];
    // The properties button asks the model to edit the item but does not select it.
    QTest::mouseClick(row->propertiesButton(), Qt::LeftButton);
    EXPECT_EQ(model->editMedia(), (MediaRef{p.id, p.media[0].id}));
    EXPECT_FALSE(store->selectedMediaID());
    // A click on the row's own button, left of centre, selects the item.
    QTest::mouseClick(row->rowButton(), Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    EXPECT_EQ(store->selectedMediaID(), p.media[0].id);
}

TEST_F(ProjectScreenTest, ProjectMenu)
{
    const Project p = project(QStringLiteral("P"));
    const auto s = screen(p);
    // Made without a parent, so the unique_ptr owns and frees the menu.
    std::unique_ptr<QMenu> menu(s->buildProjectMenu(nullptr));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Rename project…"), QStringLiteral("Show in File Manager"),
                                  QStringLiteral("Close project"), QStringLiteral("-"), QStringLiteral("Delete project…")}));
    // Actions are found by object name, so the lookups do not depend on the shown text.
    menu->findChild<QAction *>(QStringLiteral("rename"))->trigger();
    EXPECT_EQ(model->renameProject(), p.id);
    menu->findChild<QAction *>(QStringLiteral("delete"))->trigger();
    EXPECT_EQ(model->confirmDelete(), p.id);
    menu->findChild<QAction *>(QStringLiteral("close"))->trigger();
    // Close clears the selection set in `screen()`.
    EXPECT_FALSE(store->selectedProjectID());
}

// A large project: the table scrolls under its headings, and the rows made
// are those around the view, each showing the item at its place; a click on
// a row far down opens that item.
TEST_F(ProjectScreenTest, ManyItemsScrollWithRowsMadeAroundTheView)
{
    QList<MediaItem> items;
    // Names are zero-padded to three digits, item000 to item119.
    for (int i = 0; i < 120; ++i)
        items << media(QStringLiteral("item%1.mov").arg(i, 3, 10, QLatin1Char('0')), MediaStatus::Ready);
    const Project p = project(QStringLiteral("Many"), items);
    const auto s = screen(p);
    s->resize(1200, 700);
    s->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.get()));
    MediaRowList *list = s->rowList();
    // pitch is the vertical step from one row to the next, a row plus its one-pixel divider.
    const int pitch = list->pitch();
    ASSERT_GT(pitch, 1);
    const QWidget *canvas = list->widget();
    // The canvas is as tall as all 120 steps, e.g. 120 × 40 = 4800 for a pitch of 40.
    EXPECT_EQ(canvas->height(), 120 * pitch); // every row and its divider

    auto check = [&](const char *where) {
        SCOPED_TRACE(where);
        const QList<ProjectMediaRow *> rows = s->rows();
        // Fewer than half the items have rows, so rows are made only around the view.
        EXPECT_LT(rows.size(), 60);
        QSet<int> made;
        for (ProjectMediaRow *row : rows) {
            // A row's item comes from its position: with a pitch of 40, y = 400 is item 10; the
            // next check requires y to sit exactly on that step.
            const int index = row->y() / pitch;
            ASSERT_LT(index, 120);
            EXPECT_EQ(row->y(), index * pitch);
            // One pixel less than the pitch leaves the divider.
            EXPECT_EQ(row->height(), pitch - 1);
            EXPECT_EQ(row->width(), canvas->width());
            EXPECT_EQ(row->nameText(), p.media[index].name);
            EXPECT_EQ(row->mediaId(), p.media[index].id);
            made.insert(index);
        }
        // Every item in view has its row.
        const int top = list->verticalScrollBar()->value();
        // Every index from the first visible step up to the viewport's bottom edge, capped at the
        // last item, must have a row.
        for (int index = top / pitch; index * pitch < top + list->viewport()->height() && index < 120; ++index)
            EXPECT_TRUE(made.contains(index)) << index;
    };
    check("top");
    // Halfway, then the very end, so rows are reused or made as the view moves.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    check("middle");
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    check("end");

    ProjectMediaRow *last = s->rows().last();
    // At the end of the scroll the last row listed must be the last item.
    ASSERT_EQ(last->nameText(), QStringLiteral("item119.mov"));
    QTest::mouseClick(last->rowButton(), Qt::LeftButton, {}, QPoint(40, last->height() / 2));
    // The click far down selects the item at that place, not one from the first rows.
    EXPECT_EQ(store->selectedMediaID(), p.media.last().id);
}
