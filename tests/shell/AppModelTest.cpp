/*
 * Drives the shell model's import and open commands and checks what they leave behind: the import
 * queue, the state held while no project exists, the toast text and the editor's media. Files
 * dropped or picked with no project are held until projectCreated(), then queued after a delay, so
 * those tests wait with waitFor instead of reading at once. The last test checks centralScreen,
 * which takes only the store, against the selected project and the status and transcript of the
 * selected media.
 */
#include "ShellFixture.h"

#include "app/CentralScreen.h"
#include "editor/EditorController.h"

namespace {

using AppModelTest = ShellFixture;

TEST_F(AppModelTest, KeepsMediaFilesAndToastsOnceForTheRest)
{
    store->createProject(QStringLiteral("P"));
    // Only A.MOV and b.wav are kept, in drop order, the upper-case extension included; the two
    // non-media files give a single toast.
    model->enqueueImports({file(QStringLiteral("A.MOV")), file(QStringLiteral("b.wav")), file(QStringLiteral("notes.txt")),
                           file(QStringLiteral("README"))});
    EXPECT_EQ(model->importQueue(), (QList<QUrl>{file(QStringLiteral("A.MOV")), file(QStringLiteral("b.wav"))}));
    ASSERT_TRUE(toasts->message().has_value());
    EXPECT_EQ(*toasts->message(), QStringLiteral("Certains fichiers ne sont pas des médias pris en charge"));
}

TEST_F(AppModelTest, EmptyDropWithAProjectChangesNothing)
{
    store->createProject(QStringLiteral("P"));
    model->enqueueImports({});
    EXPECT_TRUE(model->importQueue().isEmpty());
    EXPECT_FALSE(toasts->message().has_value());
}

TEST_F(AppModelTest, DropWithoutProjectWaitsForTheNewProject)
{
    const QList<QUrl> dropped{file(QStringLiteral("Interview 03.final.mov")), file(QStringLiteral("x.txt"))};
    // With no project the whole list is held, x.txt included, and the new-project sheet is
    // requested; nothing is filtered or toasted yet.
    model->enqueueImports(dropped);
    EXPECT_TRUE(model->showNewProject());
    EXPECT_EQ(model->pendingURLs(), dropped);
    EXPECT_FALSE(toasts->message().has_value());

    store->createProject(QStringLiteral("New"));
    model->projectCreated();
    EXPECT_TRUE(model->pendingURLs().isEmpty());
    EXPECT_TRUE(model->importQueue().isEmpty()); // not yet: 0.3 s later
    ASSERT_TRUE(waitFor([&] { return !model->importQueue().isEmpty(); }));
    // Filtering happens on release: the name with several dots is kept by its last extension, and
    // x.txt is dropped with a toast.
    EXPECT_EQ(model->importQueue(), QList<QUrl>{dropped.first()});
    EXPECT_TRUE(toasts->message().has_value());
}

TEST_F(AppModelTest, CancellingTheNewProjectDropsWhatWaited)
{
    model->enqueueImports({file(QStringLiteral("a.mov"))});
    // Cancelling forgets the held drop, so a project made afterwards queues nothing.
    model->cancelPendingImport();
    store->createProject(QStringLiteral("Later"));
    model->projectCreated();
    QCoreApplication::processEvents();
    // Waits 600 ms for an entry that must not appear, longer than the 0.3 s delay seen in the
    // previous test.
    EXPECT_FALSE(waitFor([&] { return !model->importQueue().isEmpty(); }, 600));
}

TEST_F(AppModelTest, ImportCommandWithoutProjectOpensThePanelAfterCreation)
{
    int panels = 0;
    // Counting calls shows the picker is not opened while no project exists, and is opened exactly
    // once after creation.
    model->setFilePicker([&] {
        ++panels;
        return QList<QUrl>{file(QStringLiteral("c.m4a"))};
    });
    model->importMedia();
    EXPECT_TRUE(model->pendingImportPanel());
    EXPECT_EQ(panels, 0);
    store->createProject(QStringLiteral("P"));
    model->projectCreated();
    EXPECT_FALSE(model->pendingImportPanel());
    ASSERT_TRUE(waitFor([&] { return panels == 1; }));
    EXPECT_EQ(model->importQueue(), QList<QUrl>{file(QStringLiteral("c.m4a"))});
}

TEST_F(AppModelTest, FolderThatIsNoProjectToastsAndClosesTheEditor)
{
    QTemporaryDir empty;
    // The temporary folder is empty, so nothing in it marks a project.
    model->setFolderPicker([&] { return std::optional<QUrl>(QUrl::fromLocalFile(empty.path())); });
    model->openProjectFolder();
    ASSERT_TRUE(toasts->message().has_value());
    EXPECT_EQ(*toasts->message(), QStringLiteral("Ce dossier n'est pas un projet Palomet"));
    EXPECT_FALSE(model->editor().mediaID().has_value());
}

TEST_F(AppModelTest, CentralScreenFollowsTheSelection)
{
    EXPECT_EQ(centralScreen(*store), CentralScreen::Welcome);
    const Project p = store->createProject(QStringLiteral("P"));
    EXPECT_EQ(centralScreen(*store), CentralScreen::Project);

    struct Case {
        MediaStatus status;
        bool transcript;
        CentralScreen expected;
    };
    // Only a Ready item with a transcript opens the editor; a Failed item with a transcript, and
    // any item without one, shows Processing.
    const Case cases[] = {
        {MediaStatus::Ready, true, CentralScreen::Editor},
        {MediaStatus::Ready, false, CentralScreen::Processing},
        {MediaStatus::Failed, true, CentralScreen::Processing},
        {MediaStatus::Queued, false, CentralScreen::Processing},
        {MediaStatus::Transcribing, false, CentralScreen::Processing},
    };
    for (const Case &c : cases) {
        MediaItem item;
        item.name = QStringLiteral("m.wav");
        item.status = c.status;
        if (c.transcript)
            item.transcript = Transcript{QStringLiteral("fr"), {}, std::nullopt};
        store->addMedia(item, p.id);
        // Each case adds a new item and opens it, so the screen reflects that item alone.
        model->openMedia(p.id, item.id);
        EXPECT_EQ(centralScreen(*store), c.expected) << statusText(c.status).toStdString();
    }
    // Clearing the project selection gives Welcome, whatever media is still selected.
    store->setSelectedProjectID(std::nullopt);
    EXPECT_EQ(centralScreen(*store), CentralScreen::Welcome);
}

} // namespace
