/*
 * Tests ProjectStore's project edits, deletion, opening, and media add, remove, move and resume,
 * all on the StoreTest fixture. That fixture gives makeStore, a temporary `dir`, `settings` and a
 * fake job queue `jobs`. The four aliases only group the tests under separate suite names; all
 * share the same fixture. Most checks read the project back from disk with
 * ProjectStore::readProject, so they test what was saved and not just what is in memory. Counts of
 * the saved signal come after a settleSaves call, and deleteProject, removeMedia and moveMedia
 * return tasks that finish waits on. For moveMedia, the finished value is an error message, empty
 * on success.
 */
#include "StoreSupport.h"

#include "model/Errors.h"

#include <QTest>

namespace {

using ChangesTest = StoreTest;
using DeleteTest = StoreTest;
using OpenTest = StoreTest;
using MediaTest = StoreTest;

TEST_F(ChangesTest, MutateMediaChangesTheItemTouchesTheProjectAndSaves)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    const MediaItem item = sampleMedia();
    store->addMedia(item, p.id);
    QSignalSpy changed(store.get(), &ProjectStore::mediaChanged);
    // mutateMedia must apply the change in memory, write it to disk, and emit mediaChanged exactly
    // once.
    store->mutateMedia(p.id, item.id, false, [](MediaItem &m) { m.name = QStringLiteral("renommé"); });
    EXPECT_EQ(store->media(p.id, item.id)->name, QStringLiteral("renommé"));
    EXPECT_EQ(ProjectStore::readProject(standardFolder(p.id))->media.first().name, QStringLiteral("renommé"));
    EXPECT_EQ(changed.count(), 1);

    // An unknown item: nothing changes but the project is touched and saved.
    const QDateTime old = nowSeconds().addSecs(-3600);
    store->mutateMedia(p.id, item.id, false, [&old](MediaItem &m) { m.added = old; });
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    bool ran = false;
    // A random id matches no item, so the callback must not run, yet one save is still expected.
    store->mutateMedia(p.id, QUuid::createUuid(), false, [&ran](MediaItem &) { ran = true; });
    EXPECT_FALSE(ran);
    settleSaves();
    EXPECT_EQ(saved.count(), 1);

    // An unknown project: nothing at all.
    store->mutateMedia(QUuid::createUuid(), item.id, false, [&ran](MediaItem &) { ran = true; });
    EXPECT_FALSE(ran);
    settleSaves();
    // With an unknown project the count stays at 1: no save at all.
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(ChangesTest, CreateNamesSelectsAndWrites)
{
    auto store = makeStore();
    {
        // An empty name takes a default in the current language. Each guard holds its language
        // only until the end of its block.
        LanguageGuard fr(QStringLiteral("fr"));
        EXPECT_EQ(store->createProject(QString()).name, QStringLiteral("Nouveau projet"));
    }
    {
        LanguageGuard en(QStringLiteral("en"));
        EXPECT_EQ(store->createProject(QString()).name, QStringLiteral("New project"));
    }
    // A name of only spaces is kept as given and not replaced by the default.
    const Project spaces = store->createProject(QStringLiteral("  "));
    EXPECT_EQ(spaces.name, QStringLiteral("  "));
    // The newest project comes first in the list, is selected with no media selected, is
    // remembered as lastProject by its id text, and matches what was written to disk.
    EXPECT_EQ(store->projects().first().id, spaces.id);
    EXPECT_EQ(store->selectedProjectID(), spaces.id);
    EXPECT_FALSE(store->selectedMediaID());
    EXPECT_EQ(settings->string(QStringLiteral("lastProject")), ProjectFolders::idText(spaces.id));
    EXPECT_EQ(ProjectStore::readProject(standardFolder(spaces.id)), spaces);

    // Renaming to an empty name stores it empty; the default is applied only on creation.
    store->renameProject(spaces.id, QString());
    EXPECT_EQ(ProjectStore::readProject(standardFolder(spaces.id))->name, QString());
}

TEST_F(ChangesTest, CloseWritesPendingSavesAndClearsTheSelection)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    store->setSelectedMediaID(QUuid::createUuid());
    store->renameProject(p.id, QStringLiteral("avant"));
    // Queues another pending change before closing.
    store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {});
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    // Closing must emit saved exactly once, clear both selections and remove the lastProject
    // setting.
    store->closeProject();
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(store->selectedProjectID());
    EXPECT_FALSE(store->selectedMediaID());
    EXPECT_FALSE(settings->contains(QStringLiteral("lastProject")));
}

TEST_F(DeleteTest, OnlyWhatTheProjectOwnsIsDeleted)
{
    // A project opened from a folder that also holds the user's own files.
    Project p = sampleProject(QStringLiteral("Chez moi"));
    const MediaItem item = sampleMedia();
    p.media << item;
    const QString folder = dir.filePath(QStringLiteral("Documents/Interviews"));
    placeProject(folder, p);
    // interview.wav stands for the user's own file, which must survive. The proxy sits in the
    // item's media folder, which the project owns.
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("interview.wav")), "RIFF"));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("media/") + ProjectFolders::idText(item.id) + QStringLiteral("/proxy.mov")), "p"));
    auto store = makeStore();
    ASSERT_TRUE(store->openProjectFolder(folder));
    store->renameProject(p.id, QStringLiteral("Chez moi 2")); // makes the backup too

    finish(store->deleteProject(p.id));
    // Hidden entries are listed too, so no leftover file of the project can escape the check.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("interview.wav")});
    EXPECT_TRUE(store->projects().isEmpty());
    EXPECT_TRUE(store->locations().isEmpty());
    EXPECT_TRUE(settings->projectLocations(projectsRoot()).isEmpty());
    // Deletion also forgets the folder location, both in the store and in settings, and cancels
    // the project's jobs.
    EXPECT_EQ(jobs.cancelledProjects, QList<QUuid>{p.id});
}

TEST_F(DeleteTest, AProjectFolderOfItsOwnGoesEntirely)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    const MediaItem item = sampleMedia();
    store->addMedia(item, p.id);
    // A working file inside the media folder must not stop the whole standard folder from going.
    ASSERT_TRUE(writeFile(QDir(store->mediaDir(p.id, item.id)).filePath(QStringLiteral("audio16k.wav")), "w"));
    finish(store->deleteProject(p.id));
    EXPECT_FALSE(QFileInfo::exists(standardFolder(p.id)));
}

TEST_F(DeleteTest, FilesStayUntilTheCancelledJobHasStopped)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    // holdIdle keeps the fake queue from going idle, so deletion must wait. The project leaves the
    // list at once, but its folder stays until release.
    jobs.holdIdle = true;
    auto task = store->deleteProject(p.id);
    EXPECT_FALSE(store->project(p.id));
    settleSaves();
    EXPECT_TRUE(QFileInfo::exists(standardFolder(p.id)));
    jobs.release();
    finish(std::move(task));
    EXPECT_FALSE(QFileInfo::exists(standardFolder(p.id)));
}

TEST_F(DeleteTest, SelectionMovesToTheFirstProjectOnlyWhenTheSelectedOneGoes)
{
    auto store = makeStore();
    const Project a = store->createProject(QStringLiteral("A"));
    const Project b = store->createProject(QStringLiteral("B"));
    // The newest project comes first, so after deleting B the first remaining project is C.
    const Project c = store->createProject(QStringLiteral("C")); // list: C, B, A
    store->setSelectedProjectID(b.id);
    // Deleting a project that is not selected leaves the selection alone.
    finish(store->deleteProject(a.id));
    EXPECT_EQ(store->selectedProjectID(), b.id);
    store->setSelectedMediaID(QUuid::createUuid());
    // Deleting the selected project moves the selection to the first one left and clears the media
    // selection.
    finish(store->deleteProject(b.id));
    EXPECT_EQ(store->selectedProjectID(), c.id);
    EXPECT_FALSE(store->selectedMediaID());
    finish(store->deleteProject(c.id));
    EXPECT_FALSE(store->selectedProjectID());
}

TEST_F(OpenTest, OpeningRecordsTheFolderUnlessItIsTheStandardOne)
{
    auto store = makeStore();
    const Project first = store->createProject(QStringLiteral("Premier"));
    const Project listed = store->createProject(QStringLiteral("Listé"));
    Project onDisk = listed;
    onDisk.name = QStringLiteral("Sur le disque");
    placeProject(standardFolder(listed.id), onDisk);
    // The standard folder spelled with "." and ".." components must still be recognised as
    // standard, so no location is recorded.
    const QString standardSpelled = projectsRoot() + QStringLiteral("/./../Projects/") + ProjectFolders::idText(listed.id);
    store->setSelectedProjectID(first.id);

    // Opening replaces the listed copy with what is on disk and selects the project. The count
    // stays at 2, so no duplicate is added.
    ASSERT_TRUE(store->openProjectFolder(standardSpelled));
    EXPECT_EQ(store->projects().size(), 2);
    EXPECT_EQ(store->projects().first().name, QStringLiteral("Sur le disque"));
    EXPECT_TRUE(store->locations().isEmpty());
    EXPECT_EQ(store->selectedProjectID(), listed.id);

    const QString elsewhere = dir.filePath(QStringLiteral("Ailleurs.plproject"));
    placeProject(elsewhere, onDisk);
    ASSERT_TRUE(store->openProjectFolder(elsewhere));
    // A folder outside the projects root is recorded in the store and in settings, keyed by the
    // project's id text.
    EXPECT_EQ(store->locations().value(listed.id), elsewhere);
    EXPECT_EQ(settings->projectLocations(projectsRoot()).value(ProjectFolders::idText(listed.id)).toString(), elsewhere);

    // Opening the standard folder again sends later writes back there.
    ASSERT_TRUE(store->openProjectFolder(standardFolder(listed.id)));
    EXPECT_TRUE(store->locations().isEmpty());
    EXPECT_EQ(store->projectFolder(listed.id), standardFolder(listed.id));

    // A path holding no project cannot be opened.
    EXPECT_FALSE(store->openProjectFolder(dir.filePath(QStringLiteral("nothing-here"))));
}

TEST_F(OpenTest, OpeningAnOfflineProjectBringsItBackAndForgettingDropsIt)
{
    const QUuid gone = QUuid::createUuid();
    const QString folder = dir.filePath(QStringLiteral("usb/P.plproject"));
    // The location is in settings before the store exists. Its folder is absent, so the store
    // lists the project as offline.
    settings->setProjectLocations(projectsRoot(), {{ProjectFolders::idText(gone), folder}});
    auto store = makeStore();
    ASSERT_EQ(store->offline().size(), 1);
    store->forgetOffline(gone);
    EXPECT_TRUE(store->offline().isEmpty());
    // forgetOffline removes the location from settings as well.
    EXPECT_TRUE(settings->projectLocations(projectsRoot()).isEmpty());

    settings->setProjectLocations(projectsRoot(), {{ProjectFolders::idText(gone), folder}});
    auto again = makeStore();
    Project p = sampleProject(QStringLiteral("P"));
    p.id = gone;
    placeProject(folder, p); // the disk is back
    // Once the folder exists, opening it brings the project back and takes it off the offline
    // list.
    ASSERT_TRUE(again->openProjectFolder(folder));
    EXPECT_TRUE(again->offline().isEmpty());
    EXPECT_TRUE(again->project(gone));
}

TEST_F(OpenTest, ADocumentNamingAnotherProxyFileIsRefused)
{
    Project p = sampleProject(QStringLiteral("Piégé"));
    MediaItem m = sampleMedia();
    // A proxy name that climbs out of the project folder must make the whole document be refused.
    m.proxyFileName = QStringLiteral("../../../.bashrc");
    p.media << m;
    const QString folder = dir.filePath(QStringLiteral("Reçu.plproject"));
    placeProject(folder, p);
    auto store = makeStore();
    EXPECT_FALSE(store->openProjectFolder(folder));
    EXPECT_TRUE(store->projects().isEmpty());
}

TEST_F(MediaTest, AddMakesTheFolderAndQueuesAFullJob)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    const MediaItem item = sampleMedia(MediaStatus::Queued);
    store->addMedia(item, p.id);
    EXPECT_EQ(store->project(p.id)->media.size(), 1);
    // addMedia creates media/<item id> under the project's folder and queues a Full job.
    EXPECT_TRUE(QFileInfo(store->mediaDir(p.id, item.id)).isDir());
    EXPECT_EQ(store->mediaDir(p.id, item.id),
              standardFolder(p.id) + QStringLiteral("/media/") + ProjectFolders::idText(item.id));

    // No such project: still the folder and the job.
    const QUuid ghost = QUuid::createUuid();
    const MediaItem orphan = sampleMedia(MediaStatus::Queued);
    // An unknown project still gets the media folder and a job.
    store->addMedia(orphan, ghost);
    EXPECT_TRUE(QFileInfo(store->mediaDir(ghost, orphan.id)).isDir());
    // Jobs are expected in the order of the addMedia calls.
    EXPECT_EQ(jobs.enqueued, (QList<FakeJobQueue::Job>{{p.id, item.id, JobMode::Full}, {ghost, orphan.id, JobMode::Full}}));
}

TEST_F(MediaTest, RemoveCancelsClearsTheSelectionAndDeletesTheFolderOnceIdle)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    const MediaItem item = sampleMedia();
    store->addMedia(item, p.id);
    store->setSelectedMediaID(item.id);
    // The fake queue reports this item as busy, so the store must wait before deleting its folder.
    jobs.busy.insert(item.id); // its cancelled job has not stopped yet
    auto task = store->removeMedia(p.id, item.id);
    EXPECT_EQ(jobs.cancelledMedia, QList<QUuid>{item.id});
    EXPECT_FALSE(store->selectedMediaID());
    EXPECT_EQ(store->selectedProjectID(), p.id);
    // The record disappears from disk at once; only deleting the folder waits.
    EXPECT_TRUE(ProjectStore::readProject(standardFolder(p.id))->media.isEmpty());
    // The store has looked again and still found the job busy.
    const int asked = jobs.busyAsked;
    // Two more busy queries prove the store keeps polling while the job stays busy, and the folder
    // must still exist at that point.
    ASSERT_TRUE(waitFor([&] { return jobs.busyAsked > asked + 1; }));
    EXPECT_TRUE(QFileInfo::exists(store->mediaDir(p.id, item.id)));
    jobs.busy.clear();
    finish(std::move(task));
    EXPECT_FALSE(QFileInfo::exists(store->mediaDir(p.id, item.id)));
}

TEST_F(MediaTest, MoveCarriesTheRecordAndItsFolder)
{
    auto store = makeStore();
    const Project from = store->createProject(QStringLiteral("De"));
    const Project to = store->createProject(QStringLiteral("Vers"));
    const MediaItem item = sampleMedia();
    const MediaItem bare = sampleMedia();
    store->addMedia(item, from.id);
    store->addMedia(bare, from.id);
    ASSERT_TRUE(writeFile(QDir(store->mediaDir(from.id, item.id)).filePath(QStringLiteral("proxy.mov")), "proxy"));
    // bare has a record but no working folder.
    ASSERT_TRUE(QDir(store->mediaDir(from.id, bare.id)).removeRecursively());
    store->setSelectedMediaID(item.id);

    // The folder moves with its file, the record leaves one project and joins the other, and the
    // moved item's selection is cleared.
    finish(store->moveMedia(item.id, from.id, to.id));
    EXPECT_EQ(readFile(QDir(store->mediaDir(to.id, item.id)).filePath(QStringLiteral("proxy.mov"))), "proxy");
    EXPECT_FALSE(QFileInfo::exists(store->mediaDir(from.id, item.id)));
    EXPECT_EQ(ProjectStore::readProject(standardFolder(to.id))->media, QList<MediaItem>{item});
    EXPECT_EQ(ProjectStore::readProject(standardFolder(from.id))->media, QList<MediaItem>{bare});
    EXPECT_FALSE(store->selectedMediaID());

    // A missing working folder does not stop the record.
    finish(store->moveMedia(bare.id, from.id, to.id));
    EXPECT_EQ(store->project(to.id)->media.size(), 2);
    EXPECT_TRUE(store->project(from.id)->media.isEmpty());

    // Into the project it is in: nothing.
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    // Moving into the same project must cause no save.
    finish(store->moveMedia(bare.id, to.id, to.id));
    settleSaves();
    EXPECT_EQ(saved.count(), 0);
}

TEST_F(MediaTest, MoveBetweenDisksCopiesTheFolder)
{
    auto store = makeStore();
    // setCopyMoves(true) makes moves copy, as between disks. A nested file must be copied, the
    // source removed, and the result must be an empty message.
    store->setCopyMoves(true);
    const Project from = store->createProject(QStringLiteral("De"));
    const Project to = store->createProject(QStringLiteral("Vers"));
    const MediaItem item = sampleMedia();
    store->addMedia(item, from.id);
    ASSERT_TRUE(writeFile(QDir(store->mediaDir(from.id, item.id)).filePath(QStringLiteral("sub/piece.wav")), "wav"));
    EXPECT_EQ(finish(store->moveMedia(item.id, from.id, to.id)), QString());
    EXPECT_EQ(readFile(QDir(store->mediaDir(to.id, item.id)).filePath(QStringLiteral("sub/piece.wav"))), "wav");
    EXPECT_FALSE(QFileInfo::exists(store->mediaDir(from.id, item.id)));
}

TEST_F(MediaTest, MoveRefusesAnItemThatIsBeingProcessed)
{
    // English is set so the refusal message can be compared word for word.
    LanguageGuard en(QStringLiteral("en"));
    auto store = makeStore();
    const Project from = store->createProject(QStringLiteral("De"));
    const Project to = store->createProject(QStringLiteral("Vers"));
    const MediaItem item = sampleMedia(MediaStatus::Transcribing);
    store->addMedia(item, from.id);
    jobs.busy.insert(item.id);
    // A busy item is refused with a message, and the record and folder stay where they were.
    EXPECT_EQ(finish(store->moveMedia(item.id, from.id, to.id)),
              QStringLiteral("This file is being processed; try again when it's ready."));
    EXPECT_EQ(store->project(from.id)->media.size(), 1);
    EXPECT_TRUE(store->project(to.id)->media.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(store->mediaDir(from.id, item.id)));
}

TEST_F(MediaTest, ResumeChoosesTheJobThatKeepsWhatTheItemHas)
{
    struct Case {
        MediaStatus status;
        bool transcript;
        std::optional<JobMode> stored; // the kind the job kept beside the status
        std::optional<JobMode> mode;
    };
    const std::nullopt_t none = std::nullopt;
    // Without a stored kind: no transcript gives Full, and a transcript gives Retranscribe, except
    // Diarizing, which gives Speakers. Ready and Failed get no job. A stored kind always wins over
    // the status.
    const QList<Case> cases = {
        // Documents written before the kind was kept: judged from the status.
        {MediaStatus::Queued, false, none, JobMode::Full},
        {MediaStatus::Proxy, false, none, JobMode::Full},
        {MediaStatus::Transcribing, false, none, JobMode::Full},
        {MediaStatus::Diarizing, false, none, JobMode::Full},
        {MediaStatus::Queued, true, none, JobMode::Retranscribe},
        {MediaStatus::Proxy, true, none, JobMode::Retranscribe},
        {MediaStatus::Transcribing, true, none, JobMode::Retranscribe},
        {MediaStatus::Diarizing, true, none, JobMode::Speakers},
        {MediaStatus::Ready, true, none, none},
        {MediaStatus::Failed, false, none, none},
        // The kind kept: that run and no other, whatever the status says.
        {MediaStatus::Proxy, true, JobMode::Speakers, JobMode::Speakers},
        {MediaStatus::Queued, true, JobMode::Speakers, JobMode::Speakers},
        {MediaStatus::Diarizing, true, JobMode::Retranscribe, JobMode::Retranscribe},
        {MediaStatus::Diarizing, false, JobMode::Full, JobMode::Full},
        {MediaStatus::Transcribing, true, JobMode::Full, JobMode::Full},
    };
    Project p = sampleProject(QStringLiteral("P"));
    QList<FakeJobQueue::Job> expected;
    // Items are added in table order, and jobs are expected in that same order for the items that
    // get one.
    for (const Case &c : cases) {
        MediaItem m = sampleMedia(c.status, c.transcript);
        m.runKind = c.stored;
        p.media << m;
        if (c.mode)
            expected << FakeJobQueue::Job{p.id, m.id, *c.mode};
    }
    // Written to disk before the store is made, so the store loads the items when it starts.
    placeProject(standardFolder(p.id), p);
    auto store = makeStore();
    store->resumeInterrupted();
    EXPECT_EQ(jobs.enqueued, expected);
}

TEST(FolderSize, CountsAllocatedBytesAndZeroForAMissingFolder)
{
    QTemporaryDir dir;
    // A missing folder counts as 0 bytes.
    EXPECT_EQ(ProjectStore::folderSize(dir.filePath(QStringLiteral("missing"))), 0);
    // A hidden file in a nested folder must be counted. On disk it takes at least its 10000 bytes
    // of content.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("media/A/.hidden")), QByteArray(10000, 'x')));
    QFuture<qint64> future = ProjectStore::folderSizeInBackground(dir.path());
    const qint64 size = future.result();
    EXPECT_GE(size, 10000);
    // The background count must equal the direct one.
    EXPECT_EQ(size, ProjectStore::folderSize(dir.path()));
}

} // namespace
