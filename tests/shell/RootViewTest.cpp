/*
 * Builds a RootView over the shell fixture's store and model, and checks which central screen it
 * shows and whether the editor's media is closed as the store changes under it. Each test adds
 * media to project P, which is made in SetUp, and opens one item with openMedia. It then changes
 * the store directly, through a DialogPresenter, through the menu bar or through a media menu, and
 * reads currentScreen() and model->editor().mediaID(). screens() supplies only the editor factory.
 * BusyQueue makes the store see every item as busy, so a move is refused.
 */
#include "ShellFixture.h"
#include "LanguageGuard.h"

#include "app/ClipExportState.h"
#include "editor/EditorController.h"
#include "ui/editor/EditorScreen.h"
#include "model/JobQueue.h"
#include "pipeline/Pipeline.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/shell/MediaActionMenu.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/RootView.h"
#include "ui/shell/WindowRegistry.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

struct RootViewTest : ShellFixture {
    // Only passed through to each RootView.
    ClipExportState clip;
    Project project;

    void SetUp() override
    {
        ShellFixture::SetUp();
        project = store->createProject(QStringLiteral("P"));
    }

    // withTranscript adds one paragraph of one word, enough for a Ready item to get the editor
    // screen.
    MediaItem addItem(const QString &name, MediaStatus status, bool withTranscript)
    {
        MediaItem item;
        item.name = name;
        item.status = status;
        if (withTranscript) {
            Paragraph p;
            p.speakerID = QStringLiteral("S1");
            p.words = {Word{QStringLiteral("Bonjour"), 0.0, 0.5, false, std::nullopt}};
            item.transcript = Transcript{QStringLiteral("fr"), {p}, std::nullopt};
        }
        store->addMedia(item, project.id);
        return item;
    }

    RootView::Screens screens()
    {
        RootView::Screens s;
        // Builds an EditorScreen for the given project and media ids, each one over the model's
        // single editor controller.
        s.editor = [this](const QUuid &p, const QUuid &m) -> QWidget * {
            return new EditorScreen(*store, model->editor(), p, m);
        };
        return s;
    }
};

TEST_F(RootViewTest, ProcessingTurnsIntoTheEditorWhenTheJobFinishes)
{
    const MediaItem item = addItem(QStringLiteral("a.wav"), MediaStatus::Transcribing, false);
    model->openMedia(project.id, item.id);
    RootView root(*store, *model, *toasts, clip, screens());
    EXPECT_EQ(root.currentScreen(), CentralScreen::Processing);

    // Turns the item Ready with a transcript in one mutation; the root follows with no call made
    // on it.
    store->mutateMedia(project.id, item.id, false, [](MediaItem &m) {
        m.status = MediaStatus::Ready;
        Paragraph p;
        p.speakerID = QStringLiteral("S1");
        p.words = {Word{QStringLiteral("Fini"), 0.0, 0.4, false, std::nullopt}};
        m.transcript = Transcript{QStringLiteral("fr"), {p}, std::nullopt};
    });
    EXPECT_EQ(root.currentScreen(), CentralScreen::Editor);
    EXPECT_EQ(model->editor().mediaID(), item.id);

    // Leaving the editor pauses playback.
    store->setSelectedMediaID(std::nullopt);
    EXPECT_EQ(root.currentScreen(), CentralScreen::Project);
    EXPECT_FALSE(model->editor().player()->isPlaying());
}

TEST_F(RootViewTest, RemovingAFileClosesTheEditorOnlyWhenItShowsThatFile)
{
    const MediaItem shown = addItem(QStringLiteral("shown.wav"), MediaStatus::Ready, true);
    const MediaItem other = addItem(QStringLiteral("other.wav"), MediaStatus::Ready, true);
    model->openMedia(project.id, shown.id);
    RootView root(*store, *model, *toasts, clip, screens());
    ASSERT_EQ(model->editor().mediaID(), shown.id);
    // Parented to root; confirmRemove() acts on the pending request without any alert being
    // clicked.
    DialogPresenter presenter(*store, *model, &root);

    // Removing a file the editor does not show leaves the editor on its file.
    model->setConfirmRemoveMedia(MediaRef{project.id, other.id});
    presenter.confirmRemove();
    EXPECT_TRUE(waitFor([&] { return !store->media(project.id, other.id).has_value(); }));
    EXPECT_EQ(model->editor().mediaID(), shown.id);

    model->setConfirmRemoveMedia(MediaRef{project.id, shown.id});
    presenter.confirmRemove();
    // The editor closes at once, while the store removal may come later, hence the wait below.
    EXPECT_FALSE(model->editor().mediaID().has_value());
    EXPECT_TRUE(waitFor([&] { return !store->media(project.id, shown.id).has_value(); }));
}

TEST_F(RootViewTest, DeletingTheSelectedProjectClosesTheEditor)
{
    const Project other = store->createProject(QStringLiteral("Other"));
    store->setSelectedProjectID(project.id);
    const MediaItem shown = addItem(QStringLiteral("shown.wav"), MediaStatus::Ready, true);
    model->openMedia(project.id, shown.id);
    RootView root(*store, *model, *toasts, clip, screens());
    ASSERT_EQ(model->editor().mediaID(), shown.id);
    DialogPresenter presenter(*store, *model, &root);

    model->setConfirmDelete(other.id); // not selected: the editor stays
    presenter.confirmDelete();
    EXPECT_EQ(model->editor().mediaID(), shown.id);

    model->setConfirmDelete(project.id);
    presenter.confirmDelete();
    // The editor closes at once; the project's removal is awaited afterwards.
    EXPECT_FALSE(model->editor().mediaID().has_value());
    EXPECT_TRUE(waitFor([&] { return !store->project(project.id).has_value(); }));
}

// Every item is being processed, so the store refuses to move any.
struct BusyQueue : JobQueue {
    // Every method is a no-op except isBusy, which is always true, so nothing is queued and every
    // item counts as busy.
    void enqueue(const QUuid &, const QUuid &, JobMode) override {}
    bool isBusy(const QUuid &) const override { return true; }
    void cancel(const QUuid &) override {}
    void cancelAll(const QUuid &) override {}
    QCoro::Task<void> waitUntilIdle(const QUuid &) override { co_return; }
};

TEST_F(RootViewTest, AFailedOpenOrMoveLeavesNoDeadEditorOnScreen)
{
    const Project other = store->createProject(QStringLiteral("Other"));
    const MediaItem item = addItem(QStringLiteral("shown.wav"), MediaStatus::Ready, true);
    LanguageGuard lang("fr");
    BusyQueue busy;
    // The store asks busy from here on; it is set back to nullptr at the end because busy is a
    // local.
    store->setJobQueue(&busy);
    QTemporaryDir notAProject;
    model->setFolderPicker([&] { return std::optional<QUrl>(QUrl::fromLocalFile(notAProject.path())); });
    WindowRegistry windows;
    QMenuBar bar;
    MenuBar::build(&bar, *model, windows);
    Pipeline pipeline;

    // Finds the French menu entry by its exact text across every top menu; nullptr when none
    // matches.
    const auto openProjectItem = [&] {
        for (QAction *menu : bar.actions())
            for (QAction *a : menu->menu()->actions())
                if (a->text() == QStringLiteral("Ouvrir un projet…"))
                    return a;
        return static_cast<QAction *>(nullptr);
    };
    // Two roads that each end in a toast: opening a folder that is no project, and moving the
    // shown item to the first target of its moveTo submenu while the queue is busy.
    const std::function<void()> roads[] = {
        [&] { openProjectItem()->trigger(); }, // File ▸ Open Project… on a folder that is no project
        [&] {
            MediaActionMenu menu(*store, *model, pipeline, *toasts, project.id, item.id);
            menu.entry(QStringLiteral("moveTo"))->menu()->actions().constFirst()->trigger(); // refused: busy
        },
    };
    for (const auto &road : roads) {
        // Each road starts over, with the editor open on the item in a fresh RootView.
        model->openMedia(project.id, item.id);
        RootView root(*store, *model, *toasts, clip, screens());
        root.show();
        ASSERT_EQ(root.currentScreen(), CentralScreen::Editor);
        // A QPointer, because the editor screen may be deleted by the failure, in which case it
        // reads null.
        QPointer<TranscriptTextView> text = root.currentWidget()->findChild<TranscriptTextView *>();
        ASSERT_TRUE(text);

        road();
        ASSERT_TRUE(waitFor([&] { return toasts->message().has_value(); }));
        // Clearing the toast lets the next road's wait see only its own message.
        toasts->setMessage(std::nullopt);
        EXPECT_FALSE(model->editor().mediaID().has_value());
        EXPECT_EQ(root.currentScreen(), CentralScreen::Project);
        // The project stays selected; only the media is closed.
        EXPECT_EQ(store->selectedProjectID(), project.id);
        EXPECT_TRUE(!text || !text->isVisible()); // nothing left to type into
        EXPECT_TRUE(store->media(project.id, item.id).has_value());
    }
    // The refused move left no copy in the other project.
    EXPECT_FALSE(store->media(other.id, item.id).has_value());
    store->setJobQueue(nullptr);
}

TEST_F(RootViewTest, NoProjectShowsWelcomeWhateverMediaIdIsLeft)
{
    // A Failed item without a transcript shows Processing while its project is selected.
    const MediaItem item = addItem(QStringLiteral("a.wav"), MediaStatus::Failed, false);
    model->openMedia(project.id, item.id);
    RootView root(*store, *model, *toasts, clip, screens());
    EXPECT_EQ(root.currentScreen(), CentralScreen::Processing);
    // With the project cleared, Welcome wins even though the media selection was left in place.
    store->setSelectedProjectID(std::nullopt);
    EXPECT_EQ(root.currentScreen(), CentralScreen::Welcome);
}

} // namespace
