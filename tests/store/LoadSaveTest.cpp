#include "StoreSupport.h"

#include <QTest>

namespace {

using LoadTest = StoreTest;
using SaveTest = StoreTest;

TEST_F(LoadTest, TruncatedDocumentLoadsFromBackupAndTheBackupStaysGood)
{
    Project p = sampleProject(QStringLiteral("Enquête"));
    p.media << sampleMedia(MediaStatus::Ready, true);
    const QString folder = standardFolder(p.id);
    const QByteArray good = Json::writeProject(p);
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.backup.json")), good));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.json")), good.left(good.size() / 2)));

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first(), p);

    store->renameProject(p.id, QStringLiteral("Enquête 2"));
    // The damaged document never replaces the good backup.
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), good);
    const QByteArray first = readFile(QDir(folder).filePath(QStringLiteral("project.json")));
    EXPECT_EQ(Json::readProject(first).name, QStringLiteral("Enquête 2"));

    // From now on the current document is good and rotates as usual.
    store->renameProject(p.id, QStringLiteral("Enquête 3"));
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), first);
}

TEST_F(LoadTest, UnknownCurrentDocumentIsCheckedBeforeItBecomesTheBackup)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    const QString folder = standardFolder(p.id);
    store->renameProject(p.id, QStringLiteral("P2"));
    const QByteArray backup = readFile(QDir(folder).filePath(QStringLiteral("project.backup.json")));
    // Damaged behind the store's back (another program, a disk error).
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.json")), "{\"id\": "));
    store->renameProject(p.id, QStringLiteral("P3"));
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), backup);
    EXPECT_EQ(ProjectStore::readProject(folder)->name, QStringLiteral("P3"));
}

// What a write or a rotation killed midway leaves goes at the next start,
// and only that: other files, and unreadable folders, stay as they are.
TEST_F(LoadTest, TemporaryFilesLeftByACrashAreRemovedAtStart)
{
    const Project p = sampleProject(QStringLiteral("Enquête"));
    const QDir folder(standardFolder(p.id));
    placeProject(folder.path(), p);
    const QStringList leftovers{QStringLiteral("project.json.Ab12Cd"), QStringLiteral("project.backup.json.zZ9yY8")};
    const QStringList kept{QStringLiteral("project.json.notes"), QStringLiteral("project.json.Ab12Cd.txt"),
                           QStringLiteral("other.json.Ab12Cd")};
    for (const QString &name : leftovers + kept)
        ASSERT_TRUE(writeFile(folder.filePath(name), "{\"cut"));
    const QDir damaged(QDir(projectsRoot()).filePath(QStringLiteral("damaged")));
    ASSERT_TRUE(writeFile(damaged.filePath(QStringLiteral("project.json")), "{\"cut"));
    ASSERT_TRUE(writeFile(damaged.filePath(QStringLiteral("project.json.Ab12Cd")), "{\"cut"));

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << qPrintable(name);
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << qPrintable(name);
    EXPECT_TRUE(QFileInfo::exists(damaged.filePath(QStringLiteral("project.json.Ab12Cd"))));
}

TEST_F(LoadTest, CopiedFolderWithTheSameIdLoadsOnceAndIsNeverWritten)
{
    Project p = sampleProject(QStringLiteral("Original"), nowSeconds().addSecs(-100));
    placeProject(standardFolder(p.id), p);
    Project copy = p;
    copy.name = QStringLiteral("Copie");
    copy.modified = nowSeconds(); // newer, but not in the folder named by the id
    const QString copyFolder = QDir(projectsRoot()).filePath(ProjectFolders::idText(p.id) + QStringLiteral(" copie"));
    placeProject(copyFolder, copy);
    const QByteArray copyBytes = readFile(QDir(copyFolder).filePath(QStringLiteral("project.json")));

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first().name, QStringLiteral("Original"));
    store->renameProject(p.id, QStringLiteral("Renommé"));
    EXPECT_EQ(ProjectStore::readProject(standardFolder(p.id))->name, QStringLiteral("Renommé"));
    EXPECT_EQ(readFile(QDir(copyFolder).filePath(QStringLiteral("project.json"))), copyBytes);
}

TEST_F(LoadTest, CopiesNeitherNamedByTheIdKeepTheNewest)
{
    Project older = sampleProject(QStringLiteral("Ancien"), nowSeconds().addSecs(-100));
    Project newer = older;
    newer.name = QStringLiteral("Récent");
    newer.modified = nowSeconds();
    placeProject(QDir(projectsRoot()).filePath(QStringLiteral("b")), newer);
    placeProject(QDir(projectsRoot()).filePath(QStringLiteral("a")), older);
    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first().name, QStringLiteral("Récent"));
}

TEST_F(LoadTest, ProjectsAreSortedNewestFirstAndUnreadableFoldersSkipped)
{
    const QDateTime t = nowSeconds();
    const Project a = sampleProject(QStringLiteral("A"), t.addSecs(-50));
    const Project b = sampleProject(QStringLiteral("B"), t);
    const Project c = sampleProject(QStringLiteral("C"), t.addSecs(-10));
    for (const Project &p : {a, b, c})
        placeProject(standardFolder(p.id), p);
    ASSERT_TRUE(writeFile(QDir(projectsRoot()).filePath(QStringLiteral("junk/project.json")), "not json"));
    ASSERT_TRUE(writeFile(QDir(projectsRoot()).filePath(QStringLiteral(".DS_Store")), "x"));

    auto store = makeStore();
    QStringList names;
    for (const Project &p : store->projects())
        names << p.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
}

TEST_F(LoadTest, LastProjectIsRestoredOrDroppedWhenStale)
{
    const Project p = sampleProject(QStringLiteral("P"));
    placeProject(standardFolder(p.id), p);
    settings->setValue(QStringLiteral("lastProject"), ProjectFolders::idText(p.id));
    EXPECT_EQ(makeStore()->selectedProjectID(), p.id);

    settings->setValue(QStringLiteral("lastProject"), ProjectFolders::idText(QUuid::createUuid()));
    auto store = makeStore();
    EXPECT_FALSE(store->selectedProjectID());
    EXPECT_FALSE(settings->contains(QStringLiteral("lastProject")));
}

TEST_F(LoadTest, RememberedLocationsWinOrGoOffline)
{
    Project moved = sampleProject(QStringLiteral("Déplacé"));
    placeProject(standardFolder(moved.id), moved); // a stale copy left in the projects folder
    Project outside = moved;
    outside.name = QStringLiteral("Dehors");
    const QString outsideFolder = dir.filePath(QStringLiteral("elsewhere/Dehors.plproject"));
    placeProject(outsideFolder, outside);
    const QUuid gone = QUuid::createUuid();
    const QString goneFolder = dir.filePath(QStringLiteral("unplugged/Disque.plproject"));
    settings->setProjectLocations(projectsRoot(), {{ProjectFolders::idText(moved.id), outsideFolder},
                                                   {ProjectFolders::idText(gone), goneFolder},
                                                   {QStringLiteral("not-a-uuid"), outsideFolder}});

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first().name, QStringLiteral("Dehors"));
    EXPECT_EQ(store->projectFolder(moved.id), outsideFolder);
    EXPECT_EQ(store->offline(), (QList<OfflineProject>{{gone, goneFolder}}));
    EXPECT_EQ(store->locations().value(gone), goneFolder);
    EXPECT_EQ(store->locations().size(), 2);
}

TEST_F(LoadTest, LocationsTableWithANonTextValueIsIgnoredWhole)
{
    Project p = sampleProject(QStringLiteral("Dehors"));
    const QString folder = dir.filePath(QStringLiteral("elsewhere/Dehors.plproject"));
    placeProject(folder, p);
    settings->setValue(Settings::projectLocationsKey(projectsRoot()),
                       QVariantMap{{ProjectFolders::idText(p.id), folder}, {ProjectFolders::idText(QUuid::createUuid()), 3}});
    auto store = makeStore();
    EXPECT_TRUE(store->projects().isEmpty());
    EXPECT_TRUE(store->locations().isEmpty());
}

TEST_F(SaveTest, CoalescedThenImmediateSaveWritesOnce)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    store->mutateMedia(p.id, QUuid::createUuid(), true, [](MediaItem &) {});
    store->mutateMedia(p.id, QUuid::createUuid(), true, [](MediaItem &) {});
    settleSaves();
    EXPECT_EQ(saved.count(), 0);
    store->renameProject(p.id, QStringLiteral("Q"));
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
    passTheQuietTime();
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(SaveTest, CoalescedWritesComeOnceAfterTheQuietTime)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    const Project other = store->createProject(QStringLiteral("O"));
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    for (int i = 0; i < 3; ++i)
        store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {});
    store->renameProject(other.id, QStringLiteral("O2")); // another project is not delayed
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
    ASSERT_TRUE(waitFor([&] { return saved.count() == 2; }));
    EXPECT_EQ(saved.at(1).at(0).value<QUuid>(), p.id);
    passTheQuietTime();
    settleSaves();
    EXPECT_EQ(saved.count(), 2);
}

TEST_F(SaveTest, FlushAllWritesPendingSavesOnce)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    store->flushAll();
    settleSaves();
    EXPECT_EQ(saved.count(), 0);
    store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {});
    store->flushAll();
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
    passTheQuietTime();
    store->flushAll();
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(SaveTest, CoalescedWriteAfterRemovalWritesNothing)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {});
    finish(store->deleteProject(p.id));
    ASSERT_FALSE(QFileInfo::exists(standardFolder(p.id)));
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    passTheQuietTime();
    store->flushAll();
    settleSaves();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(standardFolder(p.id)));
}

TEST_F(SaveTest, PendingSavesAreWrittenWhenTheApplicationQuits)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {});
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    // As QuitSignals and a normal quit both end in aboutToQuit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(SaveTest, LastSavedChangesOnlyWhenTheWriteSucceeded)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    settleSaves();
    ASSERT_TRUE(store->lastSaved());
    const QDateTime before = *store->lastSaved();
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTimeUtc() > before; })); // a later write would show
    // The folder's place is taken by a file: nothing can be written there.
    const QString folder = standardFolder(p.id);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(writeFile(folder, "in the way"));
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    store->renameProject(p.id, QStringLiteral("Q"));
    settleSaves();
    EXPECT_EQ(saved.count(), 0);
    settleSaves();
    EXPECT_EQ(store->lastSaved(), before);
}

TEST_F(SaveTest, DocumentReadsBackAndTheBackupHoldsThePreviousWrite)
{
    auto store = makeStore();
    Project p = store->createProject(QStringLiteral("P"));
    const QString folder = standardFolder(p.id);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("project.backup.json"))));
    const QByteArray first = readFile(QDir(folder).filePath(QStringLiteral("project.json")));
    store->addMedia(sampleMedia(MediaStatus::Queued), p.id);
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), first);
    EXPECT_EQ(ProjectStore::readProject(folder), store->project(p.id));
}

} // namespace
