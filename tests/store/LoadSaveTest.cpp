/*
 * Tests how the store loads project folders and writes them back. Loading covers a truncated or
 * unreadable project.json restored from project.backup.json, with the bad file moved aside under a
 * project.unreadable-*.json name, plus temporary leftovers cleared at start, duplicate folders
 * sharing one id, newest-first order, the remembered last project and remembered folder locations.
 * Saving covers the rotation that turns the previous project.json into the backup, coalesced saves
 * that wait for a quiet time, flushAll and the quit flush, and lastSaved moving only when a write
 * succeeds. The documents helper waits for pending saves before reading a folder's files.
 */
#include "StoreSupport.h"

#include "base/ToastCenter.h"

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
    // The backup holds the whole document and project.json only its first half, so parsing the
    // current one fails.
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.backup.json")), good));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.json")), good.left(good.size() / 2)));

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    // Equal to p, so the project came from the backup.
    EXPECT_EQ(store->projects().first(), p);

    store->renameProject(p.id, QStringLiteral("Enquête 2"));
    // The damaged document never replaces the good backup.
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), good);
    // The first write after loading from the backup: a good document now stands in project.json.
    const QByteArray first = readFile(QDir(folder).filePath(QStringLiteral("project.json")));
    EXPECT_EQ(Json::readProject(first).name, QStringLiteral("Enquête 2"));

    // From now on the current document is good and rotates as usual.
    store->renameProject(p.id, QStringLiteral("Enquête 3"));
    // first, written by the first rename, has become the backup: the usual rotation.
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), first);
}

// The files of a project folder, by name.
QMap<QString, QByteArray> documents(const QString &folder)
{
    // Waits for pending saves so the map shows what the store has finished writing, not a write
    // under way.
    ProjectStore::waitForSaves();
    QMap<QString, QByteArray> files;
    // Only files, hidden ones included; the map sorts names, which the test uses to find the
    // set-aside file as its last key.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, readFile(QDir(folder).filePath(name)));
    return files;
}

// The newer document no longer reads (one byte that is not UTF-8 in its
// name): the project comes from the backup, the user is told which one, and
// the unreadable document is kept under a name of its own that no save ever
// replaces and no start reads as the project.
TEST_F(LoadTest, AnUnreadableDocumentIsToldSetAsideAndNeverOverwritten)
{
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        LanguageGuard guard(language);
        // A fresh data root per language, so the second run cannot find the first run's files.
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        QUuid id;
        QByteArray first;
        {
            auto store = std::make_unique<ProjectStore>(data, *settings);
            id = store->createProject(QStringLiteral("Entretiens #1")).id;
            settleSaves(); // two writes: the first becomes the backup
            store->renameProject(id, QStringLiteral("Entretiens #2"));
        }
        const QString folder = QDir(data).filePath(QStringLiteral("Projects/") + ProjectFolders::idText(id));
        first = readFile(QDir(folder).filePath(QStringLiteral("project.backup.json")));
        QByteArray damaged = readFile(QDir(folder).filePath(QStringLiteral("project.json")));
        ASSERT_TRUE(damaged.contains("Entretiens #2"));
        // Only the name is changed, so damaged differs from a good document in this one place.
        damaged.replace("Entretiens #2", "Entretiens #\xff" "2");
        ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.json")), damaged));

        ToastCenter toasts;
        auto store = std::make_unique<ProjectStore>(data, *settings);
        store->setToastCenter(&toasts);
        ASSERT_EQ(store->projects().size(), 1);
        EXPECT_EQ(store->projects().first().name, QStringLiteral("Entretiens #1"));
        // A project rescued from its backup does not count as an unreadable folder.
        EXPECT_TRUE(store->unreadableFolders().isEmpty());
        QMap<QString, QByteArray> files = documents(folder);
        // Two files: the backup and the set-aside document, project.json being gone;
        // project.backup.json sorts before project.unreadable-, so the set-aside file is the last
        // key.
        ASSERT_EQ(files.size(), 2) << qPrintable(files.keys().join(u' '));
        const QString aside = files.lastKey();
        EXPECT_TRUE(aside.startsWith(QStringLiteral("project.unreadable-")) && aside.endsWith(QStringLiteral(".json")))
            << qPrintable(aside);
        EXPECT_EQ(files.value(aside), damaged);
        EXPECT_EQ(files.value(QStringLiteral("project.backup.json")), first);
        // Told in an alert that stays until read (not a passing toast), with
        // the set-aside file whole and why the document could not be read.
        EXPECT_FALSE(toasts.message());
        ASSERT_EQ(store->startUpNotices().size(), 1);
        const StartUpNotice notice = store->startUpNotices().first();
        EXPECT_EQ(notice.kind, StartUpNotice::Kind::FromBackup);
        EXPECT_EQ(notice.name, QStringLiteral("Entretiens #1"));
        EXPECT_EQ(notice.kept, QDir(folder).filePath(aside));
        // The offset of the inserted byte in the damaged document, which the reason quotes.
        const qsizetype at = damaged.indexOf('\xff');
        EXPECT_EQ(notice.document.text(),
                  language == QLatin1String("fr")
                      ? QStringLiteral("JSON illisible : texte UTF-8 invalide (octet %1)").arg(at)
                      : QStringLiteral("unreadable JSON: invalid UTF-8 text (byte %1)").arg(at));
        // fromBackup pairs the name loaded with the path of the set-aside file, the same pair the
        // notice carries.
        EXPECT_EQ(store->fromBackup(),
                  (QList<ProjectStore::FromBackup>{{QStringLiteral("Entretiens #1"), QDir(folder).filePath(aside)}}));

        // Edited twice: the unreadable document stays as it is, beside them.
        store->renameProject(id, QStringLiteral("Entretiens #3"));
        settleSaves();
        store->renameProject(id, QStringLiteral("Entretiens #4"));
        files = documents(folder);
        // After two renames the backup holds #3 and project.json #4: the current document was
        // rebuilt and rotates normally, beside the untouched set-aside file.
        EXPECT_EQ(files.keys(), (QList<QString>{QStringLiteral("project.backup.json"), QStringLiteral("project.json"),
                                                aside}));
        EXPECT_EQ(files.value(aside), damaged);
        EXPECT_EQ(Json::readProject(files.value(QStringLiteral("project.backup.json"))).name,
                  QStringLiteral("Entretiens #3"));
        EXPECT_EQ(Json::readProject(files.value(QStringLiteral("project.json"))).name, QStringLiteral("Entretiens #4"));
        // Marking the notice read is what keeps the next start quiet.
        store->startUpNoticeRead(notice); // OK pressed
        store.reset();

        // The next start reads the project and says nothing.
        ToastCenter quiet;
        store = std::make_unique<ProjectStore>(data, *settings);
        store->setToastCenter(&quiet);
        ASSERT_EQ(store->projects().size(), 1);
        // The latest rename is read from project.json, so the set-aside file is not taken for the
        // project.
        EXPECT_EQ(store->projects().first().name, QStringLiteral("Entretiens #4"));
        EXPECT_FALSE(quiet.message());
        EXPECT_TRUE(store->startUpNotices().isEmpty());
        EXPECT_EQ(documents(folder).value(aside), damaged);
    }
}

// "Open Project…" on such a folder: the same.
TEST_F(LoadTest, AnOpenedFolderWithAnUnreadableDocumentIsToldAndSetAside)
{
    LanguageGuard en(QStringLiteral("en"));
    const Project p = sampleProject(QStringLiteral("Ailleurs"));
    // A folder outside the projects root, opened by its path.
    const QString folder = dir.filePath(QStringLiteral("elsewhere/Ailleurs.plproject"));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.backup.json")), Json::writeProject(p)));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.json")), "{\"id\": \"trunc"));
    ToastCenter toasts;
    auto store = makeStore();
    store->setToastCenter(&toasts);
    ASSERT_TRUE(store->openProjectFolder(folder));
    EXPECT_EQ(store->selectedProject(), p);
    // project.json is moved rather than copied: it is gone, and the set-aside file holds its exact
    // bytes.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("project.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QDir(folder).filePath(aside.first())), "{\"id\": \"trunc");
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("project.json"))));
    // Opened by hand, the news comes as a toast, unlike at start where an alert is used.
    ASSERT_TRUE(toasts.message());
    EXPECT_EQ(*toasts.message(), QStringLiteral("The last changes of the project “Ailleurs” could not be read: it was "
                                                "opened from its backup. The unreadable document is kept in its "
                                                "folder as %1")
                                     .arg(aside.first()));
}

TEST_F(LoadTest, UnknownCurrentDocumentIsCheckedBeforeItBecomesTheBackup)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    const QString folder = standardFolder(p.id);
    // A second write, so a backup exists that the damaged document could push out.
    store->renameProject(p.id, QStringLiteral("P2"));
    const QByteArray backup = readFile(QDir(folder).filePath(QStringLiteral("project.backup.json")));
    // Damaged behind the store's back (another program, a disk error).
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.json")), "{\"id\": "));
    store->renameProject(p.id, QStringLiteral("P3"));
    // Before rotating, the store checks the current document: unreadable, it is set aside and the
    // backup keeps the earlier good write.
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), backup);
    EXPECT_EQ(ProjectStore::readProject(folder)->name, QStringLiteral("P3"));
    // Not overwritten: set aside, for mending by hand.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("project.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QDir(folder).filePath(aside.first())), "{\"id\": ");
}

// What a write or a rotation killed midway leaves goes at the next start,
// and only that: other files, and unreadable folders, stay as they are.
TEST_F(LoadTest, TemporaryFilesLeftByACrashAreRemovedAtStart)
{
    const Project p = sampleProject(QStringLiteral("Enquête"));
    const QDir folder(standardFolder(p.id));
    placeProject(folder.path(), p);
    // Leftovers are project.json or project.backup.json followed by one dotted suffix such as
    // Ab12Cd; the kept names differ by a five-letter suffix, an extra extension or another base
    // name.
    const QStringList leftovers{QStringLiteral("project.json.Ab12Cd"), QStringLiteral("project.backup.json.zZ9yY8")};
    const QStringList kept{QStringLiteral("project.json.notes"), QStringLiteral("project.json.Ab12Cd.txt"),
                           QStringLiteral("other.json.Ab12Cd")};
    for (const QString &name : leftovers + kept)
        ASSERT_TRUE(writeFile(folder.filePath(name), "{\"cut"));
    // An unreadable folder with a leftover shape of its own, to show the cleanup skips such
    // folders.
    const QDir damaged(QDir(projectsRoot()).filePath(QStringLiteral("damaged")));
    ASSERT_TRUE(writeFile(damaged.filePath(QStringLiteral("project.json")), "{\"cut"));
    ASSERT_TRUE(writeFile(damaged.filePath(QStringLiteral("project.json.Ab12Cd")), "{\"cut"));

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << qPrintable(name);
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << qPrintable(name);
    // The leftover in the unreadable folder stays, as its document does.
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
    // The folder named by the id wins over a newer copy elsewhere.
    EXPECT_EQ(store->projects().first().name, QStringLiteral("Original"));
    store->renameProject(p.id, QStringLiteral("Renommé"));
    EXPECT_EQ(ProjectStore::readProject(standardFolder(p.id))->name, QStringLiteral("Renommé"));
    // The copy's bytes are unchanged after the rename: it is never written.
    EXPECT_EQ(readFile(QDir(copyFolder).filePath(QStringLiteral("project.json"))), copyBytes);
}

TEST_F(LoadTest, CopiesNeitherNamedByTheIdKeepTheNewest)
{
    Project older = sampleProject(QStringLiteral("Ancien"), nowSeconds().addSecs(-100));
    Project newer = older;
    newer.name = QStringLiteral("Récent");
    newer.modified = nowSeconds();
    // The newer copy lies in b, after a by name, so the choice is by date, not by name order.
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
    // junk holds an unparsable document and .DS_Store is a plain file at the root; neither yields
    // a project.
    ASSERT_TRUE(writeFile(QDir(projectsRoot()).filePath(QStringLiteral("junk/project.json")), "not json"));
    ASSERT_TRUE(writeFile(QDir(projectsRoot()).filePath(QStringLiteral(".DS_Store")), "x"));

    auto store = makeStore();
    QStringList names;
    for (const Project &p : store->projects())
        names << p.name;
    // Newest first: B at t, C at t minus 10 s, A at t minus 50 s.
    EXPECT_EQ(names, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
}

TEST_F(LoadTest, LastProjectIsRestoredOrDroppedWhenStale)
{
    const Project p = sampleProject(QStringLiteral("P"));
    placeProject(standardFolder(p.id), p);
    settings->setValue(QStringLiteral("lastProject"), ProjectFolders::idText(p.id));
    EXPECT_EQ(makeStore()->selectedProjectID(), p.id);

    // An id with no project on disk: the selection is empty and the stale key is removed from the
    // settings, not just ignored.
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
    // Three remembered locations: the moved project, a folder that does not exist, and a key that
    // is not a UUID.
    settings->setProjectLocations(projectsRoot(), {{ProjectFolders::idText(moved.id), outsideFolder},
                                                   {ProjectFolders::idText(gone), goneFolder},
                                                   {QStringLiteral("not-a-uuid"), outsideFolder}});

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    // The remembered location wins over the stale copy in the standard folder.
    EXPECT_EQ(store->projects().first().name, QStringLiteral("Dehors"));
    EXPECT_EQ(store->projectFolder(moved.id), outsideFolder);
    // A missing folder is listed as offline and stays in locations.
    EXPECT_EQ(store->offline(), (QList<OfflineProject>{{gone, goneFolder}}));
    EXPECT_EQ(store->locations().value(gone), goneFolder);
    // Two: the not-a-uuid entry is dropped, the moved and the offline ones kept.
    EXPECT_EQ(store->locations().size(), 2);
}

TEST_F(LoadTest, LocationsTableWithANonTextValueIsIgnoredWhole)
{
    Project p = sampleProject(QStringLiteral("Dehors"));
    const QString folder = dir.filePath(QStringLiteral("elsewhere/Dehors.plproject"));
    placeProject(folder, p);
    // One value is a number instead of text; the whole table is then ignored, so even the valid
    // location loads nothing.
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
    // Two coalesced changes write nothing yet: they wait for the quiet time.
    store->mutateMedia(p.id, QUuid::createUuid(), true, [](MediaItem &) {});
    store->mutateMedia(p.id, QUuid::createUuid(), true, [](MediaItem &) {});
    settleSaves();
    EXPECT_EQ(saved.count(), 0);
    // An immediate save writes the project once, coalesced changes included.
    store->renameProject(p.id, QStringLiteral("Q"));
    settleSaves();
    EXPECT_EQ(saved.count(), 1);
    // After the quiet time nothing more is written: the pending coalesced save was taken up by the
    // immediate one.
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
    // Three coalesced changes to p.
    for (int i = 0; i < 3; ++i)
        store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {});
    store->renameProject(other.id, QStringLiteral("O2")); // another project is not delayed
    settleSaves();
    // Only O's immediate save so far; p waits.
    EXPECT_EQ(saved.count(), 1);
    // p's single write comes once the quiet time has passed; the signal's first argument is the
    // project's id.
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
    // Nothing is pending, so flushAll writes nothing.
    store->flushAll();
    settleSaves();
    EXPECT_EQ(saved.count(), 0);
    // flushAll writes a pending coalesced save at once, and only once: after the quiet time
    // nothing follows.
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
    // Deleted while a coalesced save is still pending.
    store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {});
    finish(store->deleteProject(p.id));
    ASSERT_FALSE(QFileInfo::exists(standardFolder(p.id)));
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    // Neither the quiet time nor flushAll writes the removed project or remakes its folder.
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
    // The pending coalesced save is written once at quit.
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(SaveTest, LastSavedChangesOnlyWhenTheWriteSucceeded)
{
    auto store = makeStore();
    const Project p = store->createProject(QStringLiteral("P"));
    settleSaves();
    ASSERT_TRUE(store->lastSaved());
    const QDateTime before = *store->lastSaved();
    // Waits until the clock passes the last save time, so any later write would change lastSaved.
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTimeUtc() > before; })); // a later write would show
    // The folder's place is taken by a file: nothing can be written there.
    const QString folder = standardFolder(p.id);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(writeFile(folder, "in the way"));
    settleSaves(); // earlier writes are not counted
    QSignalSpy saved(store.get(), &ProjectStore::saved);
    store->renameProject(p.id, QStringLiteral("Q"));
    settleSaves();
    // The failed rename emits no saved and leaves lastSaved at before.
    EXPECT_EQ(saved.count(), 0);
    settleSaves();
    EXPECT_EQ(store->lastSaved(), before);
}

TEST_F(SaveTest, DocumentReadsBackAndTheBackupHoldsThePreviousWrite)
{
    auto store = makeStore();
    Project p = store->createProject(QStringLiteral("P"));
    const QString folder = standardFolder(p.id);
    // A new project has been written once, so there is no backup yet.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("project.backup.json"))));
    const QByteArray first = readFile(QDir(folder).filePath(QStringLiteral("project.json")));
    store->addMedia(sampleMedia(MediaStatus::Queued), p.id);
    // Adding media writes again, and the first document moves to the backup.
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("project.backup.json"))), first);
    // What is on disk reads back equal to the store's copy of the project.
    EXPECT_EQ(ProjectStore::readProject(folder), store->project(p.id));
}

} // namespace
