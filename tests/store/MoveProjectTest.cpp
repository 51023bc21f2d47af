/*
 * Tests moving a project's folder to another parent through ProjectStore::moveProject, with a fake
 * job queue standing in for transcription. Each test starts from one project with three items in
 * different states and a 300,000-byte proxy. It runs the move as a task and checks the folder, the
 * recorded location, the saved document, the busy message and which jobs were cancelled and queued
 * again. The project name "A/B:C" makes the expected folder names begin "A-B-C".
 */
#include "StoreSupport.h"

#include "model/Errors.h"

#include <sys/stat.h>

namespace {

// The store is made when the fixture is built, before SetUp, so the settings and job queue from
// StoreTest already exist.
struct MoveProjectTest : StoreTest {
    std::unique_ptr<ProjectStore> store = makeStore();
    Project project;
    MediaItem retranscribing = sampleMedia(MediaStatus::Transcribing, true);
    MediaItem fresh = sampleMedia(MediaStatus::Queued, false);
    MediaItem done = sampleMedia(MediaStatus::Ready, true);

    void SetUp() override
    {
        project = store->createProject(QStringLiteral("A/B:C"));
        for (const MediaItem &m : {retranscribing, fresh, done})
            store->addMedia(m, project.id);
        // The proxy's byte count is checked after the move to show that media files travel with
        // the project.
        ASSERT_TRUE(writeFile(QDir(store->mediaDir(project.id, done.id)).filePath(QStringLiteral("proxy.mov")),
                              QByteArray(300000, 'v')));
        // addMedia queues jobs of its own; clearing them leaves only what the move queues.
        jobs.enqueued.clear();
        // Reread so that the copy holds the three items and whatever the store changed while
        // adding them.
        project = *store->project(project.id);
        QDir().mkpath(parent());
    }

    QString parent() const { return dir.filePath(QStringLiteral("Disque")); }

    // Runs the move; the error text, or an empty text on success.
    QString move(const QString &into) { return finish(store->moveProject(project.id, into)); }

    // Checks the store, the settings and the disk agree on the new folder, the old one is gone,
    // and the busy message is cleared.
    void expectMovedTo(const QString &folder)
    {
        EXPECT_EQ(store->projectFolder(project.id), folder);
        // The settings keep one location per project, keyed by ProjectFolders::idText of its id.
        EXPECT_EQ(settings->projectLocations(projectsRoot()).value(ProjectFolders::idText(project.id)).toString(), folder);
        EXPECT_FALSE(QFileInfo::exists(standardFolder(project.id)));
        EXPECT_EQ(ProjectStore::readProject(folder), project);
        EXPECT_EQ(readFile(QDir(store->mediaDir(project.id, done.id)).filePath(QStringLiteral("proxy.mov"))).size(), 300000);
        EXPECT_EQ(store->project(project.id), project); // `modified` unchanged too
        EXPECT_FALSE(store->busyMessage());
    }
};

TEST_F(MoveProjectTest, NamesTheFolderAfterTheProjectAndQueuesUnfinishedItemsAgain)
{
    // A folder and a file take the first two names, so the move must pick "A-B-C 3.plproject".
    QDir(parent()).mkdir(QStringLiteral("A-B-C.plproject"));
    ASSERT_TRUE(writeFile(QDir(parent()).filePath(QStringLiteral("A-B-C 2.plproject")), "a file"));
    QSignalSpy busy(store.get(), &ProjectStore::busyMessageChanged);

    EXPECT_EQ(move(parent()), QString());
    expectMovedTo(QDir(parent()).filePath(QStringLiteral("A-B-C 3.plproject")));
    // Two signals: one when the busy message appears, one when it is cleared.
    EXPECT_EQ(busy.count(), 2); // shown, then cleared
    EXPECT_EQ(jobs.cancelledProjects, QList<QUuid>{project.id});
    // The item that has a transcript is not redone from scratch.
    EXPECT_EQ(jobs.enqueued, (QList<FakeJobQueue::Job>{{project.id, retranscribing.id, JobMode::Retranscribe},
                                                      {project.id, fresh.id, JobMode::Full}}));
    // Later saves go to the new folder.
    store->renameProject(project.id, QStringLiteral("Nouveau nom"));
    EXPECT_EQ(ProjectStore::readProject(QDir(parent()).filePath(QStringLiteral("A-B-C 3.plproject")))->name,
              QStringLiteral("Nouveau nom"));
    EXPECT_FALSE(QFileInfo::exists(standardFolder(project.id)));
}

TEST_F(MoveProjectTest, CopiesVerifiesAndDeletesWhenRenameCannotCross)
{
    // Forces the copy, verify and delete path, as when a rename cannot cross file systems.
    store->setCopyMoves(true);
    const QString media = store->mediaDir(project.id, done.id);
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(media).filePath(QStringLiteral("proxy.mov"))).constData(), 0444), 0);
    EXPECT_EQ(move(parent()), QString());
    expectMovedTo(QDir(parent()).filePath(QStringLiteral("A-B-C.plproject")));
    const QFileInfo proxy(QDir(store->mediaDir(project.id, done.id)).filePath(QStringLiteral("proxy.mov")));
    EXPECT_FALSE(proxy.permissions() & QFileDevice::WriteOwner);
}

TEST_F(MoveProjectTest, CrossesToAnotherFileSystemWhenOneIsAvailable)
{
    // The test runs only when /dev/shm exists, is writable and sits on a different device from the
    // temporary folder.
    struct stat here {}, shm {};
    if (::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 || ::stat("/dev/shm", &shm) != 0
        || here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system";
    QTemporaryDir other(QStringLiteral("/dev/shm/palomet-move-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    EXPECT_EQ(move(other.path()), QString());
    expectMovedTo(QDir(other.path()).filePath(QStringLiteral("A-B-C.plproject")));
}

TEST_F(MoveProjectTest, AFailedMoveLeavesEverythingAsItWas)
{
    LanguageGuard en(QStringLiteral("en"));
    // A regular file as the target makes the move fail; the store must stay as it was and queue
    // nothing.
    const QString file = QDir(parent()).filePath(QStringLiteral("not a folder"));
    ASSERT_TRUE(writeFile(file, "x"));
    const QString error = move(file);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not move the project: "))) << qPrintable(error);
    EXPECT_FALSE(store->busyMessage());
    EXPECT_TRUE(store->locations().isEmpty());
    EXPECT_EQ(ProjectStore::readProject(standardFolder(project.id)), project);
    EXPECT_TRUE(jobs.enqueued.isEmpty());
    // The store goes on saving where it was.
    store->renameProject(project.id, QStringLiteral("Toujours là"));
    EXPECT_EQ(ProjectStore::readProject(standardFolder(project.id))->name, QStringLiteral("Toujours là"));
}

TEST_F(MoveProjectTest, RefusesToMoveAProjectIntoItsOwnFolder)
{
    LanguageGuard en(QStringLiteral("en"));
    // Both the project folder itself and a subfolder inside it are refused before any job is
    // cancelled.
    for (const QString &into : {standardFolder(project.id), QDir(standardFolder(project.id)).filePath(QStringLiteral("media"))}) {
        EXPECT_EQ(move(into), QStringLiteral("A project cannot be moved into its own folder."));
        EXPECT_EQ(ProjectStore::readProject(standardFolder(project.id)), project);
        EXPECT_TRUE(jobs.cancelledProjects.isEmpty());
    }
}

TEST_F(MoveProjectTest, SavesDuringTheMoveLandInTheNewFolder)
{
    // Holding waitUntilIdle keeps the move pending, so the edits below happen while it is under
    // way.
    jobs.holdIdle = true; // the cancelled job is still finishing
    auto task = store->moveProject(project.id, parent());
    ASSERT_TRUE(store->busyMessage());
    store->mutateMedia(project.id, done.id, false, [](MediaItem &m) { m.details = QStringLiteral("pendant"); });
    const MediaItem late = sampleMedia(MediaStatus::Queued);
    store->addMedia(late, project.id);
    EXPECT_TRUE(jobs.enqueued.isEmpty()); // not queued into a folder on the move
    jobs.release();
    finish(std::move(task));

    const QString moved = QDir(parent()).filePath(QStringLiteral("A-B-C.plproject"));
    EXPECT_FALSE(QFileInfo::exists(standardFolder(project.id)));
    const auto read = ProjectStore::readProject(moved);
    ASSERT_TRUE(read);
    // Three items from SetUp plus the late one; index 2 is `done`, in the order they were added.
    EXPECT_EQ(read->media.size(), 4);
    EXPECT_EQ(read->media[2].details, QStringLiteral("pendant"));
    EXPECT_TRUE(QFileInfo(store->mediaDir(project.id, late.id)).isDir());
    EXPECT_TRUE(jobs.enqueued.contains(FakeJobQueue::Job{project.id, late.id, JobMode::Full}));
}

TEST_F(MoveProjectTest, ADeletionDuringTheMoveWaitsForItsEnd)
{
    jobs.holdIdle = true;
    auto moving = store->moveProject(project.id, parent());
    // The deletion is started while the move is held; it must wait rather than race the copy.
    auto deleting = store->deleteProject(project.id);
    EXPECT_TRUE(store->project(project.id)); // not yet: the folder is on its way
    jobs.release();
    EXPECT_EQ(finish(std::move(moving)), QString());
    EXPECT_EQ(finish(std::move(deleting)), QString());
    EXPECT_FALSE(store->project(project.id));
    EXPECT_TRUE(store->locations().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(standardFolder(project.id)));
    EXPECT_FALSE(QFileInfo::exists(QDir(parent()).filePath(QStringLiteral("A-B-C.plproject"))));
}

TEST_F(MoveProjectTest, AMissingProjectIsANoOp)
{
    // An unknown id finishes without error and cancels no jobs.
    finish(store->moveProject(QUuid::createUuid(), parent()));
    EXPECT_TRUE(jobs.cancelledProjects.isEmpty());
}

} // namespace
