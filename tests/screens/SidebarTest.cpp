/*
 * Checks the sidebar at two levels: the pure sidebarRows function against a table of selections,
 * and the Sidebar widget built over the fixture's store, model, pipeline, toasts and window
 * registry. The widget tests drive it by mouse clicks, key presses and store changes, then read
 * its rows, icons, labels, footer job line and engine line. ProjectActions are checked against an
 * editor that counts rebuilds, and the project menu against the model requests it raises. Pipeline
 * jobs are held on a Gate so a job stays current while the footer is read, and each such test
 * opens the gate and waits for the pipeline to drain.
 */
#include "app/ScreenActions.h"
#include "app/SidebarRows.h"
#include "editor/EditorController.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/SidebarRowWidgets.h"
#include "ui/shell/StatusIcon.h"
#include "ui/shell/TextLabel.h"
#include "pipeline/ModelManager.h"
#include "ui/kit/Theme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ScreensFixture.h"

#include <QCoro/QCoroSignal>
#include <QMenu>
#include <QTest>

namespace {

using Kind = SidebarRow::Kind;

// An editor whose pending edit shows whether close() ran (close flushes it).
class SpyEditor : public EditorController
{
public:
    explicit SpyEditor(ProjectStore &store) : EditorController(store) {}
    // The project-action test reads each increase of this count as one close of the editor.
    int rebuilds = 0;
    void rebuild(bool) override { ++rebuilds; }
    // Leaves a pending edit, so the next close has something to flush.
    void edit() { markEdited(); }
};

struct SidebarTest : ScreensFixture {
    Project a, b;
    void SetUp() override
    {
        ScreensFixture::SetUp();
        // B is created before A, yet every expected row list puts A first.
        b = project(QStringLiteral("B"), {media(QStringLiteral("b1.mov"), MediaStatus::Ready)});
        a = project(QStringLiteral("A"), {media(QStringLiteral("a1.mov"), MediaStatus::Ready),
                                          media(QStringLiteral("a2.wav"), MediaStatus::Queued, false)});
        // Every test starts with no project and no item selected.
        store->setSelectedProjectID(std::nullopt);
    }
    // a1 is a ready video item and a2 a queued audio item, in that order in A.
    QUuid a1() const { return a.media[0].id; }
    QUuid a2() const { return a.media[1].id; }
};

} // namespace

TEST_F(SidebarTest, RowStateTable)
{
    const QUuid b1 = b.media[0].id;
    const struct {
        const char *name;
        std::optional<QUuid> project;
        std::optional<QUuid> media;
        // Each expected row reads kind, project, media, open, selected: only the open project is
        // followed by its media rows, and at most one row is selected.
        QList<SidebarRow> rows;
    } cases[] = {
        {"nothing selected", std::nullopt, std::nullopt,
         {{Kind::Project, a.id, {}, false, false}, {Kind::Project, b.id, {}, false, false}}},
        {"project open, no media", a.id, std::nullopt,
         {{Kind::Project, a.id, {}, true, true},
          {Kind::Media, a.id, a1(), false, false},
          {Kind::Media, a.id, a2(), false, false},
          {Kind::Project, b.id, {}, false, false}}},
        {"media shown: the highlight passes to its row", a.id, a2(),
         {{Kind::Project, a.id, {}, true, false},
          {Kind::Media, a.id, a1(), false, false},
          {Kind::Media, a.id, a2(), false, true},
          {Kind::Project, b.id, {}, false, false}}},
        {"another project open: A closes", b.id, std::nullopt,
         {{Kind::Project, a.id, {}, false, false}, {Kind::Project, b.id, {}, true, true}, {Kind::Media, b.id, b1, false, false}}},
        {"a media id of another project selects no row", a.id, b1,
         {{Kind::Project, a.id, {}, true, false},
          {Kind::Media, a.id, a1(), false, false},
          {Kind::Media, a.id, a2(), false, false},
          {Kind::Project, b.id, {}, false, false}}},
    };
    // With A open and b1 as the media id, A stays open but no row is selected, since b1 belongs to
    // B.
    for (const auto &c : cases)
        EXPECT_EQ(sidebarRows(store->projects(), c.project, c.media), c.rows) << c.name;
}

TEST_F(SidebarTest, RowsFollowTheSelection)
{
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    EXPECT_EQ(sidebar.rowWidgets().size(), 2);
    EXPECT_FALSE(sidebar.isEmptyLineShown());

    // Opening a2 opens A, so the rows become A, a1, a2, B and index 2 is a2's row.
    model->openMedia(a.id, a2());
    ASSERT_EQ(sidebar.rowWidgets().size(), 4);
    auto *projectRow = qobject_cast<SidebarProjectRow *>(sidebar.rowWidgets()[0]);
    auto *mediaRow = qobject_cast<SidebarMediaRow *>(sidebar.rowWidgets()[2]);
    ASSERT_TRUE(projectRow && mediaRow);
    // The symbol follows "open", the look follows "selected".
    EXPECT_EQ(projectRow->symbol(), QStringLiteral("folder.fill"));
    EXPECT_FALSE(projectRow->isSelected());
    EXPECT_FALSE(projectRow->isBold());
    EXPECT_TRUE(mediaRow->isSelected());
    // The count is A's two items.
    EXPECT_EQ(projectRow->countText(), QStringLiteral("2"));

    // Clicking the open project's row clears the item but keeps A open; the selection and the bold
    // look pass back to the project row.
    QTest::mouseClick(projectRow, Qt::LeftButton);
    EXPECT_FALSE(store->selectedMediaID());
    EXPECT_TRUE(sidebar.rows()[0].selected);
    EXPECT_TRUE(qobject_cast<SidebarProjectRow *>(sidebar.rowWidgets()[0])->isBold());

    QTest::mouseClick(sidebar.rowWidgets()[3], Qt::LeftButton); // project B
    EXPECT_EQ(store->selectedProjectID(), b.id);
    // B opens and A closes: A, B, b1; A's closed symbol drops the fill.
    EXPECT_EQ(sidebar.rowWidgets().size(), 3);
    EXPECT_EQ(qobject_cast<SidebarProjectRow *>(sidebar.rowWidgets()[0])->symbol(), QStringLiteral("folder"));
}

TEST_F(SidebarTest, MediaRowOpensTheItem)
{
    store->setSelectedProjectID(a.id);
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    // With A open, index 1 is a1's row; clicking it selects the item and leaves A selected.
    QTest::mouseClick(sidebar.rowWidgets()[1], Qt::LeftButton);
    EXPECT_EQ(store->selectedProjectID(), a.id);
    EXPECT_EQ(store->selectedMediaID(), a1());
}

// A row with the keyboard focus opens with Space, Return or the keypad's
// Enter; a modified Return is not an open.
TEST_F(SidebarTest, TheFocusedRowOpensFromTheKeyboard)
{
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const auto &c : cases) {
        // Each case builds a fresh sidebar with B open, so earlier key presses cannot carry over.
        store->setSelectedProjectID(b.id);
        Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
        sidebar.show();
        ASSERT_EQ(sidebar.rowWidgets().size(), 3) << c.name; // A, then B open with its one item

        QWidget *mediaRow = sidebar.rowWidgets()[2];
        mediaRow->setFocus();
        QTest::keyClick(mediaRow, c.key, c.modifiers);
        // For Ctrl+Return nothing is selected, so the comparison is false, matching opens false.
        EXPECT_EQ(store->selectedMediaID() == std::optional<QUuid>(b.media[0].id), c.opens) << c.name;

        // The project row of A: opens A, with no item chosen.
        QWidget *projectRow = sidebar.rowWidgets()[0];
        projectRow->setFocus();
        QTest::keyClick(projectRow, c.key, c.modifiers);
        EXPECT_EQ(store->selectedProjectID() == std::optional<QUuid>(a.id), c.opens) << c.name;
        // Clears the item an opening key chose; the next case selects B again.
        store->setSelectedMediaID(std::nullopt);
    }
}

TEST_F(SidebarTest, NoProjectsShowsOnlyTheLine)
{
    store->deleteProject(a.id);
    store->deleteProject(b.id);
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    EXPECT_TRUE(sidebar.rowWidgets().isEmpty());
    EXPECT_TRUE(sidebar.isEmptyLineShown());
    // Import stays enabled with no projects, since import without a project asks for a new project
    // first.
    EXPECT_TRUE(sidebar.importButton()->isEnabled());
}

TEST_F(SidebarTest, StatusIconByStatus)
{
    const struct {
        MediaStatus status;
        bool video;
        // Each status other than Ready and Failed spins, whether video or not; Ready alone picks
        // its symbol by video or audio.
        const char *symbol; // empty: the spinner
    } cases[] = {
        {MediaStatus::Ready, false, "waveform"},
        {MediaStatus::Ready, true, "film"},
        {MediaStatus::Failed, true, "exclamationmark.triangle.fill"},
        {MediaStatus::Queued, true, ""},
        {MediaStatus::Proxy, true, ""},
        {MediaStatus::Transcribing, false, ""},
        {MediaStatus::Diarizing, true, ""},
    };
    for (const auto &c : cases) {
        StatusIcon icon(media(QStringLiteral("x"), c.status, c.video));
        EXPECT_EQ(icon.symbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(icon.isSpinning(), QString::fromLatin1(c.symbol).isEmpty());
    }
}

TEST_F(SidebarTest, StatusMarkFollowsProcessing)
{
    store->setSelectedProjectID(a.id);
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    // With A open, index 2 is a2, still queued, so its icon spins.
    auto *row = qobject_cast<SidebarMediaRow *>(sidebar.rowWidgets()[2]);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->statusIcon()->isSpinning());
    // The item turns Ready through the store while the sidebar is alive.
    store->mutateMedia(a.id, a2(), false, [](MediaItem &m) { m.status = MediaStatus::Ready; });
    // Updated in place: the same row widget now shows the audio mark.
    EXPECT_EQ(sidebar.rowWidgets()[2], row);
    EXPECT_EQ(row->statusIcon()->symbol(), QStringLiteral("waveform"));
}

TEST_F(SidebarTest, LongMediaNameIsCutInTheMiddle)
{
    // 19 + 80 + 8 = 107 characters, far wider than a 260-pixel sidebar.
    const QString name = QStringLiteral("Entretien-du-debut-") + QString(80, QLatin1Char('x')) + QStringLiteral("-fin.mov");
    store->addMedia(media(name, MediaStatus::Ready), a.id);
    store->setSelectedProjectID(a.id);
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    sidebar.resize(260, 600);
    sidebar.show();
    QApplication::processEvents();
    // Index 3 is the new item, after A, a1 and a2.
    auto *label = sidebar.rowWidgets()[3]->findChild<TextLabel *>();
    ASSERT_TRUE(label);
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Entretien"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("fin.mov"))) << shown.toStdString();
    // U+2026 is the ellipsis that replaces the middle of the name.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(SidebarTest, ProjectActionsCloseTheEditorOnlyWhenTheyMust)
{
    SpyEditor editor(*store);
    // No media item selected: the editor is left alone.
    store->setSelectedProjectID(b.id);
    editor.edit();
    // B is open with no item, so opening A leaves the editor alone: rebuilds stays 0.
    ProjectActions::openProject(*store, editor, a.id);
    EXPECT_EQ(editor.rebuilds, 0);
    // A media item shown: tapping its project closes the editor first.
    store->setSelectedMediaID(a1());
    ProjectActions::openProject(*store, editor, a.id);
    EXPECT_EQ(editor.rebuilds, 1);
    EXPECT_FALSE(store->selectedMediaID());

    // "Close project" on a project that is not open changes nothing.
    editor.edit();
    ProjectActions::closeProject(*store, editor, b.id);
    EXPECT_EQ(editor.rebuilds, 1);
    // Closing B, which is not open, keeps A selected and the count at 1.
    EXPECT_EQ(store->selectedProjectID(), a.id);
    ProjectActions::closeProject(*store, editor, a.id);
    EXPECT_EQ(editor.rebuilds, 2);
    EXPECT_FALSE(store->selectedProjectID());
}

TEST_F(SidebarTest, ProjectMenuAsksForRenameAndDeletion)
{
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    // The menu has no parent, so the unique_ptr owns it.
    std::unique_ptr<QMenu> menu(sidebar.buildProjectMenu(b.id, nullptr));
    QStringList names;
    for (QAction *action : menu->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The entries ending in an ellipsis ask first: they set requests on the model, which the test
    // reads back.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Rename…"), QStringLiteral("Show in File Manager"),
                                  QStringLiteral("Close project"), QStringLiteral("-"), QStringLiteral("Delete project…")}));
    // Actions are found by object name, not by their translated text.
    menu->findChild<QAction *>(QStringLiteral("rename"))->trigger();
    EXPECT_EQ(model->renameProject(), b.id);
    menu->findChild<QAction *>(QStringLiteral("delete"))->trigger();
    EXPECT_EQ(model->confirmDelete(), b.id);
}

TEST_F(SidebarTest, FooterNamesTheRunningJob)
{
    Gate gate;
    // The job body awaits the gate, so the enqueued job stays current until the gate opens.
    pipeline->setJobBody([&gate](Pipeline::Job) -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::opened); });
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    EXPECT_FALSE(sidebar.jobLine());

    // A job of a project that is not open is named too.
    pipeline->enqueue(b.id, b.media[0].id, JobMode::Full);
    ASSERT_TRUE(waitFor([&] { return pipeline->current().has_value(); }));
    EXPECT_EQ(sidebar.jobLine(), QStringLiteral("Working: b1.mov"));
    // The line follows the item's current name, not the name it had when the job started.
    store->mutateMedia(b.id, b.media[0].id, false, [](MediaItem &m) { m.name = QStringLiteral("renamed.mov"); });
    EXPECT_EQ(sidebar.jobLine(), QStringLiteral("Working: renamed.mov"));
    {
        LanguageGuard fr(QStringLiteral("fr"));
        // runningJobLine is the function behind the footer; in French it reads "En cours :" with a
        // space before the colon.
        EXPECT_EQ(runningJobLine(*store, *pipeline), QStringLiteral("En cours : renamed.mov"));
    }

    emit gate.opened();
    ASSERT_TRUE(waitFor([&] { return !pipeline->current().has_value(); }));
    EXPECT_FALSE(sidebar.jobLine());
}

TEST_F(SidebarTest, NoJobLineWhenItsItemIsGone)
{
    Gate gate;
    pipeline->setJobBody([&gate](Pipeline::Job) -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::opened); });
    // A fresh random id matches no item in A: the job still runs, but it has no line.
    pipeline->enqueue(a.id, QUuid::createUuid(), JobMode::Full);
    ASSERT_TRUE(waitFor([&] { return pipeline->current().has_value(); }));
    EXPECT_FALSE(runningJobLine(*store, *pipeline));
    emit gate.opened();
    ASSERT_TRUE(waitFor([&] { return !pipeline->current().has_value(); }));
}

TEST_F(SidebarTest, SettingsButtonOpensPreferences)
{
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    sidebar.show();
    // The registry has no "prefs" window until the button asks for one.
    EXPECT_EQ(windows->window(QStringLiteral("prefs")), nullptr);
    QTest::mouseClick(sidebar.settingsButton(), Qt::LeftButton);
    EXPECT_NE(windows->window(QStringLiteral("prefs")), nullptr);
}

TEST_F(SidebarTest, ActionButtonsRaiseTheirRequests)
{
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    sidebar.show();
    // The flag is cleared between clicks, so the import check below sees its own request.
    QTest::mouseClick(sidebar.newProjectButton(), Qt::LeftButton);
    EXPECT_TRUE(model->showNewProject());
    model->setShowNewProject(false);
    // With no project selected, import sets both the new-project request and a pending import
    // panel.
    QTest::mouseClick(sidebar.importButton(), Qt::LeftButton); // no project selected: a project first
    EXPECT_TRUE(model->showNewProject());
    EXPECT_TRUE(model->pendingImportPanel());
}

TEST_F(SidebarTest, NamesAreShownAsPlainText)
{
    // Markup and an ampersand in a project name must reach the screen as typed.
    store->renameProject(a.id, QStringLiteral("<b>R&D</b>"));
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows);
    auto *row = qobject_cast<SidebarProjectRow *>(sidebar.rowWidgets()[0]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameText(), QStringLiteral("<b>R&D</b>"));
    // Every QLabel in the row is checked, not only the name label.
    for (QLabel *label : row->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// The engine line says what would transcribe the next file, and follows the
// models folder and the "whisperModel" setting as they change: no model at
// all (orange, with the way to the models pane), the development stand-in's
// marker, a real model put under the name the setting already holds, and
// models uninstalled one after the other.
TEST_F(SidebarTest, EngineLineFollowsTheModelsFolderAndTheSetting)
{
    // The test is skipped when the development build's marker model file is absent.
    const QString marker = QDir(QStringLiteral(PALOMET_DEV_TOOLS_DIR)).filePath(QStringLiteral("models/ggml-tiny.bin"));
    if (!QFileInfo::exists(marker))
        GTEST_SKIP() << "the development build's stand-in model is missing";
    QTemporaryDir root;
    const QString models = QDir(root.path()).filePath(QStringLiteral("Models"));
    const auto at = [&](const char *name) { return QDir(models).filePath(QLatin1String(name)); };
    // Model files of their catalogue size (holes: they take no room); an
    // empty or cut file is no installed model.
    const auto whole = [&](QFile &file, const char *name) {
        // The file is grown to the catalogue size for its name; the sidebar counts an empty or cut
        // file as no model.
        return file.resize(ModelManager::catalogRow(QLatin1String(name))->bytes);
    };
    const auto ggml = [&](const char *name) {
        QFile file(at(name));
        // A four-byte header, then grown to full size: a real model rather than the marker.
        return file.open(QIODevice::WriteOnly) && file.write("lmgg") == 4 && whole(file, name);
    };
    const auto copyMarker = [&](const char *name) {
        QFile file(at(name));
        return QFile::copy(marker, at(name)) && file.open(QIODevice::ReadWrite) && whole(file, name);
    };
    Settings &shared = Settings::shared();
    const QString oldModel = shared.whisperModel();
    const qint64 oldTab = shared.prefsTab();
    // The model setting and preferences tab are saved above and set back at the end of the test.
    shared.setValue(QStringLiteral("whisperModel"), QStringLiteral("ggml-tiny.bin"));
    shared.setValue(QStringLiteral("prefsTab"), qint64(0));

    // The folder does not exist yet: its parent tells when it appears.
    Sidebar sidebar(*store, *model, *pipeline, *toasts, *windows, Sidebar::ModelPlaces{models, {}});
    sidebar.resize(260, 700);
    sidebar.show();
    auto *dot = sidebar.findChild<QWidget *>(QStringLiteral("engineDot"));
    ASSERT_TRUE(dot);
    const auto dotColor = [&] {
        const QImage image = dot->grab().toImage();
        // The middle pixel of the grabbed dot gives its fill colour.
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    using E = Sidebar::Engine;
    EXPECT_EQ(sidebar.engine(), E::NoModel);
    EXPECT_EQ(sidebar.engineLine(), QStringLiteral("No transcription model installed"));
    EXPECT_EQ(dotColor(), Theme::orange());
    ASSERT_TRUE(sidebar.installModelButton()->isVisible());
    EXPECT_EQ(sidebar.installModelButton()->text(), QStringLiteral("Install a model…"));
    sidebar.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/sidebar-no-model.png"));
    QTest::mouseClick(sidebar.installModelButton(), Qt::LeftButton);
    EXPECT_NE(windows->window(QStringLiteral("prefs")), nullptr);
    // The install button opens preferences on tab 1, the models pane.
    EXPECT_EQ(shared.prefsTab(), 1); // the models pane
    {
        LanguageGuard french(QStringLiteral("fr"));
        // A second sidebar built under French shows the same state translated.
        Sidebar fr(*store, *model, *pipeline, *toasts, *windows, Sidebar::ModelPlaces{models, {}});
        EXPECT_EQ(fr.engineLine(), QStringLiteral("Aucun modèle de transcription installé"));
        EXPECT_EQ(fr.installModelButton()->text(), QStringLiteral("Installer un modèle…"));
    }

    // The stand-in's marker arrives under the name the setting holds.
    ASSERT_TRUE(QDir().mkpath(models));
    ASSERT_TRUE(copyMarker("ggml-tiny.bin"));
    // The folder changes on disk, so the sidebar is polled until it reacts.
    ASSERT_TRUE(waitFor([&] { return sidebar.engine() == E::StandIn; })) << qPrintable(sidebar.engineLine());
    EXPECT_EQ(sidebar.engineLine(), QStringLiteral("Development engine · English only"));
    EXPECT_EQ(dotColor(), Theme::orange());
    EXPECT_FALSE(sidebar.installModelButton()->isVisible());

    // A real model replaces it under the same name: the setting does not change.
    ASSERT_TRUE(QFile::remove(at("ggml-tiny.bin")));
    // Same name, real content: the engine changes while the setting stays ggml-tiny.bin.
    ASSERT_TRUE(ggml("ggml-tiny.bin"));
    ASSERT_TRUE(waitFor([&] { return sidebar.engine() == E::Whisper; })) << qPrintable(sidebar.engineLine());
    EXPECT_EQ(sidebar.engineLine(), QStringLiteral("Local Whisper · offline"));
    EXPECT_EQ(dotColor(), Theme::success());

    // The setting chooses between two installed models.
    ASSERT_TRUE(copyMarker("ggml-base.bin"));
    // Changing the setting switches engine with no wait: the engine is read again at once.
    shared.setValue(QStringLiteral("whisperModel"), QStringLiteral("ggml-base.bin"));
    EXPECT_EQ(sidebar.engine(), E::StandIn);
    shared.setValue(QStringLiteral("whisperModel"), QStringLiteral("ggml-tiny.bin"));
    EXPECT_EQ(sidebar.engine(), E::Whisper);

    // Uninstalling the model in use, then the last one.
    ASSERT_TRUE(QFile::remove(at("ggml-tiny.bin")));
    ASSERT_TRUE(waitFor([&] { return sidebar.engine() == E::StandIn; })) << qPrintable(sidebar.engineLine());
    ASSERT_TRUE(QFile::remove(at("ggml-base.bin")));
    ASSERT_TRUE(waitFor([&] { return sidebar.engine() == E::NoModel; })) << qPrintable(sidebar.engineLine());
    EXPECT_TRUE(sidebar.installModelButton()->isVisible());

    shared.setValue(QStringLiteral("whisperModel"), oldModel);
    shared.setValue(QStringLiteral("prefsTab"), oldTab);
}
