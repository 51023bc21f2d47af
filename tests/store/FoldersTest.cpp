// A project folder kept under another name than its id (moved back by hand,
// or the settings that remembered it lost) is read and written where it is,
// with its proxy and working files. A second folder holding the same project
// is never written, and the user is told which one is read.

#include "Await.h"
#include "StoreSupport.h"
#include "TestMedia.h"
#include "model/SaveQueue.h"
#include "pipeline/Proxy.h"

#include <QDirIterator>
#include <QProcess>
#include <QSemaphore>

namespace {

struct FoldersTest : StoreTest {
    QString folderNamed(const QString &name) const { return QDir(projectsRoot()).filePath(name); }

    // A project as the application leaves it after importing an audio file:
    // its documents, and in media/<id>/ the AAC proxy and the 16 kHz WAV
    // that the proxy stage makes. Its folder is then renamed by hand.
    QString workingProjectRenamed(const QString &name, QUuid &project, QUuid &media)
    {
        workingProject(project, media);
        const QString renamed = folderNamed(name);
        EXPECT_TRUE(QDir().rename(standardFolder(project), renamed));
        return renamed;
    }

    void workingProject(QUuid &project, QUuid &media)
    {
        MediaItem item = sampleMedia(MediaStatus::Ready, true, 6);
        item.name = QStringLiteral("port.wav");
        item.sourcePath = TestMedia::audioWav(TestMedia::sharedDir());
        item.info.duration = 4;
        item.info.videoCodec.reset();
        item.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("PCM"), QStringLiteral("Piste 1")};
        item.proxyFileName = QStringLiteral("proxy.m4a");
        const QString made = proxyStageOutput(item);
        ASSERT_FALSE(made.isEmpty()) << "the proxy stage failed";
        {
            auto store = makeStore();
            project = store->createProject(QStringLiteral("Entretien du port")).id;
            store->addMedia(item, project);
            const QString dir = store->mediaDir(project, item.id);
            ASSERT_TRUE(QDir().mkpath(dir));
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), made + QStringLiteral("/."), dir}),
                      0);
            store->renameProject(project, QStringLiteral("Entretien du port")); // a backup beside the document
        }
        settleSaves();
        media = item.id;
    }

    // What the proxy stage leaves in a media folder for the item (the same
    // for every item of this fixture): made once for the program, then copied
    // into each test's folder. Empty when the stage failed.
    static QString proxyStageOutput(const MediaItem &item)
    {
        static QTemporaryDir made;
        static const bool done = [&item] {
            const auto run = await(
                Proxy::makeProxy(item, made.path(), QDir(made.path()).filePath(QStringLiteral("audio16k.wav")), {}),
                std::chrono::minutes(5));
            return run->done && !run->error;
        }();
        return done ? made.path() : QString();
    }

    // name -> bytes of every file below a folder.
    static QMap<QString, QByteArray> tree(const QString &folder)
    {
        ProjectStore::waitForSaves();
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(folder).relativeFilePath(path), readFile(path));
        }
        return files;
    }
};

TEST_F(FoldersTest, AFolderRenamedByHandIsWrittenWhereItIsWithItsProxyAndWorkingFiles)
{
    QUuid project, media;
    const QString renamed = workingProjectRenamed(QStringLiteral("Entretien du port.plproject"), project, media);
    const QString mediaFolder = QStringLiteral("media/") + ProjectFolders::idText(media);

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projectFolder(project), renamed);
    const QString proxy = QDir(store->mediaDir(project, media)).filePath(QStringLiteral("proxy.m4a"));
    EXPECT_EQ(proxy, QDir(renamed).filePath(mediaFolder + QStringLiteral("/proxy.m4a")));
    EXPECT_TRUE(QFileInfo(proxy).size() > 0);
    EXPECT_TRUE(store->startUpNotices().isEmpty());

    // The first change (a highlight) goes into that folder, and no other
    // folder of the project appears.
    store->mutateMedia(project, media, false, [](MediaItem &item) {
        item.transcript->paragraphs[0].words[1].highlighted = true;
    });
    settleSaves();
    EXPECT_FALSE(QFileInfo::exists(standardFolder(project)));
    EXPECT_EQ(QDir(projectsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Entretien du port.plproject")});
    const QMap<QString, QByteArray> files = tree(renamed);
    EXPECT_EQ(files.keys(), (QStringList{mediaFolder + QStringLiteral("/.proxy-complete"),
                                         mediaFolder + QStringLiteral("/audio16k.wav"),
                                         mediaFolder + QStringLiteral("/proxy.m4a"),
                                         QStringLiteral("project.backup.json"), QStringLiteral("project.json")}));
    EXPECT_TRUE(Json::readProject(files.value(QStringLiteral("project.json"))).media[0].transcript->paragraphs[0]
                    .words[1].highlighted);
    store.reset();

    // And the next start finds it there, changed.
    store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_TRUE(store->media(project, media)->transcript->paragraphs[0].words[1].highlighted);
    EXPECT_EQ(store->mediaDir(project, media), QDir(renamed).filePath(mediaFolder));
}

// The folder the application wrote the project to is read, also when a
// copy bears the id as its name; the copy is never written, told until the
// user pressed OK on it, and then no more while it stays as it is.
TEST_F(FoldersTest, ASecondFolderOfTheSameProjectIsLeftAloneAndTold)
{
    LanguageGuard english(QStringLiteral("en"));
    QUuid project, media;
    const QString ownFolder = workingProjectRenamed(QStringLiteral("Entretien du port.plproject"), project, media);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), ownFolder, standardFolder(project)}), 0);
    const QString renamed = standardFolder(project); // the copy, named by the id
    const QMap<QString, QByteArray> copy = tree(renamed);

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projectFolder(project), ownFolder);
    ASSERT_EQ(store->startUpNotices().size(), 1);
    const StartUpNotice notice = store->startUpNotices().first();
    EXPECT_EQ(notice.kind, StartUpNotice::Kind::Duplicate);
    EXPECT_EQ(notice.title(), QStringLiteral("The project “Entretien du port” is in two folders"));
    EXPECT_EQ(notice.message(),
              QStringLiteral("It is read and saved in this folder:\n%1\n\nThe other folder, which holds it too, is "
                             "not in the list and is left untouched, with nothing written or deleted in it:\n%2")
                  .arg(ownFolder, renamed));
    EXPECT_EQ(notice.logLine(), QStringLiteral("Palomet: the project \"Entretien du port\" is in two folders; it is "
                                               "read and saved in %1, and %2 is left untouched")
                                    .arg(ownFolder, renamed));

    store->renameProject(project, QStringLiteral("Port"));
    settleSaves();
    EXPECT_EQ(ProjectStore::readProject(ownFolder)->name, QStringLiteral("Port"));
    EXPECT_EQ(tree(renamed), copy);

    // Not read: told again at the next start.
    store = makeStore();
    ASSERT_EQ(store->startUpNotices().size(), 1);
    store->startUpNoticeRead(store->startUpNotices().first());
    store = makeStore();
    EXPECT_TRUE(store->startUpNotices().isEmpty());
    EXPECT_EQ(tree(renamed), copy);
}

// A project remembered elsewhere wins over a stale copy in the projects
// folder, which is told; the same folder reached twice (remembered inside
// the projects folder) is one folder, not two.
TEST_F(FoldersTest, ARememberedFolderAndACopyAreTwoFoldersTheSameFolderTwiceIsOne)
{
    Project p = sampleProject(QStringLiteral("Dehors"));
    const QString outside = dir.filePath(QStringLiteral("elsewhere/Dehors.plproject"));
    placeProject(outside, p);
    placeProject(standardFolder(p.id), p);
    const QString inside = folderNamed(QStringLiteral("Ici.plproject"));
    Project q = sampleProject(QStringLiteral("Ici"));
    placeProject(inside, q);
    settings->setProjectLocations(projectsRoot(), {{ProjectFolders::idText(p.id), outside},
                                                   {ProjectFolders::idText(q.id), inside}});

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 2);
    EXPECT_EQ(store->projectFolder(p.id), outside);
    EXPECT_EQ(store->projectFolder(q.id), inside);
    ASSERT_EQ(store->startUpNotices().size(), 1);
    EXPECT_EQ(store->startUpNotices().first().folder, standardFolder(p.id));
    EXPECT_EQ(store->startUpNotices().first().listed, outside);
}

// A copy ("cp -a") of a project folder carries its name, its documents and
// their dates: the folder the application writes to is told by its own mark,
// whatever the names and the order in which they are listed. The change goes
// into that folder, start after start; the copy is told and left as it is.
TEST_F(FoldersTest, TheApplicationsOwnFolderWinsOverACopyWhateverTheNames)
{
    const QList<QPair<QString, QString>> namings{{QStringLiteral("Entretien"), QStringLiteral("Copie de Entretien")},
                                                 {QStringLiteral("b"), QStringLiteral("a")},
                                                 {QStringLiteral("a"), QStringLiteral("b")}};
    for (const auto &[ownName, copyName] : namings) {
        SCOPED_TRACE((ownName + QStringLiteral(" copied as ") + copyName).toStdString());
        QDir(projectsRoot()).removeRecursively();
        QUuid project;
        const MediaItem item = sampleMedia(MediaStatus::Ready, true, 6);
        {
            auto store = makeStore();
            project = store->createProject(QStringLiteral("Entretien")).id;
            store->addMedia(item, project);
        }
        settleSaves();
        const QString own = folderNamed(ownName);
        const QString copy = folderNamed(copyName);
        ASSERT_TRUE(QDir().rename(standardFolder(project), own));
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), own, copy}), 0);
        const QMap<QString, QByteArray> copied = tree(copy);

        for (int start = 0; start < 2; ++start) {
            auto store = makeStore();
            ASSERT_EQ(store->projects().size(), 1);
            EXPECT_EQ(store->projectFolder(project), own);
            ASSERT_EQ(store->startUpNotices().size(), 1);
            EXPECT_EQ(store->startUpNotices().first().kind, StartUpNotice::Kind::Duplicate);
            EXPECT_EQ(store->startUpNotices().first().folder, copy);
            store->mutateMedia(project, item.id, false, [start](MediaItem &m) {
                m.transcript->paragraphs[0].words[start].highlighted = true;
            });
            settleSaves();
            const auto words = ProjectStore::readProject(own)->media[0].transcript->paragraphs[0].words;
            EXPECT_TRUE(words[start].highlighted);
            EXPECT_EQ(tree(copy), copied);
        }
    }
}

// A folder renamed while the store holds its project (in a file manager,
// then a word typed): the save finds it where it is now, with its proxy and
// working files, and the old folder is not made again, neither now nor at
// the next start.
TEST_F(FoldersTest, AFolderRenamedWhileOpenIsFoundAgainAndNeverMadeAgain)
{
    QUuid project, media;
    workingProject(project, media);
    const QString mediaFolder = QStringLiteral("media/") + ProjectFolders::idText(media);
    auto store = makeStore();
    const QString renamed = folderNamed(QStringLiteral("Entretien du port"));
    ASSERT_TRUE(QDir().rename(standardFolder(project), renamed));

    QSignalSpy saved(store.get(), &ProjectStore::saved);
    store->mutateMedia(project, media, true, [](MediaItem &item) {
        item.transcript->paragraphs[0].words[0].text = QStringLiteral("Bonjour");
    });
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }, 180000));
    EXPECT_FALSE(QFileInfo::exists(standardFolder(project)));
    EXPECT_EQ(QDir(projectsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Entretien du port")});
    EXPECT_TRUE(store->unsavedProjects().isEmpty());
    EXPECT_EQ(store->projectFolder(project), renamed);
    EXPECT_EQ(store->mediaDir(project, media), QDir(renamed).filePath(mediaFolder));
    EXPECT_EQ(ProjectStore::readProject(renamed)->media[0].transcript->paragraphs[0].words[0].text,
              QStringLiteral("Bonjour"));
    store.reset();

    store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_TRUE(store->startUpNotices().isEmpty());
    EXPECT_EQ(store->media(project, media)->transcript->paragraphs[0].words[0].text, QStringLiteral("Bonjour"));
    EXPECT_GT(QFileInfo(QDir(store->mediaDir(project, media)).filePath(QStringLiteral("proxy.m4a"))).size(), 0);
}

// A new project's folder renamed before its first document was written (the
// save thread busy with another project's write): the write that finds the
// folder gone goes to the folder where it is now, and the project is there
// at the next start.
TEST_F(FoldersTest, AFolderRenamedBeforeItsFirstDocumentIsWrittenWhereItIs)
{
    QSemaphore hold, holding;
    SaveQueue::shared().submit(QUuid::createUuid(), [&] {
        holding.release();
        hold.acquire();
    });
    holding.acquire();
    const QString renamed = folderNamed(QStringLiteral("Entretien du marché"));
    QUuid project;
    {
        auto store = makeStore();
        QSignalSpy failed(store.get(), &ProjectStore::saveFailed);
        project = store->createProject(QStringLiteral("Entretien du marché")).id;
        ASSERT_TRUE(QFileInfo(standardFolder(project)).isDir());
        ASSERT_TRUE(QDir().rename(standardFolder(project), renamed));
        hold.release();
        settleSaves();
        settleSaves();
        EXPECT_TRUE(failed.isEmpty()) << qPrintable(failed.value(0).value(1).toString());
        EXPECT_TRUE(store->unsavedProjects().isEmpty());
        EXPECT_EQ(store->projectFolder(project), renamed);
        EXPECT_EQ(ProjectStore::readProject(renamed)->name, QStringLiteral("Entretien du marché"));
    }
    EXPECT_EQ(QDir(projectsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Entretien du marché")});
    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first().id, project);
    EXPECT_EQ(store->projectFolder(project), renamed);
}

// A folder moved out of the projects folder while open cannot be found: the
// save says where it was and that it moved, writes nowhere else and keeps
// the change; opening the folder where it now is writes the change into it.
TEST_F(FoldersTest, AFolderMovedAwayWhileOpenIsToldAndWrittenOnceOpenedAgain)
{
    LanguageGuard french(QStringLiteral("fr"));
    QUuid project, media;
    workingProject(project, media);
    auto store = makeStore();
    QSignalSpy failed(store.get(), &ProjectStore::saveFailed);
    const QString away = dir.filePath(QStringLiteral("Bureau/Entretien du port"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Bureau"))));
    ASSERT_TRUE(QDir().rename(standardFolder(project), away));
    const QMap<QString, QByteArray> before = tree(away);

    store->mutateMedia(project, media, true, [](MediaItem &item) {
        item.transcript->paragraphs[0].words[0].text = QStringLiteral("Bonjour");
    });
    ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }, 180000));
    settleSaves();
    EXPECT_EQ(failed.first().at(1).toString(),
              QStringLiteral("son dossier « %1 » a été déplacé, renommé ou supprimé ; rouvrez-le avec « Ouvrir un "
                             "projet… »")
                  .arg(standardFolder(project)));
    EXPECT_EQ(store->unsavedProjects(), QList<QUuid>{project});
    EXPECT_TRUE(QDir(projectsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(tree(away), before);

    ASSERT_TRUE(store->openProjectFolder(away));
    settleSaves();
    EXPECT_TRUE(store->unsavedProjects().isEmpty());
    EXPECT_EQ(ProjectStore::readProject(away)->media[0].transcript->paragraphs[0].words[0].text,
              QStringLiteral("Bonjour"));
    EXPECT_TRUE(QDir(projectsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    store.reset();
    store = makeStore();
    EXPECT_EQ(store->projectFolder(project), away);
    EXPECT_EQ(store->media(project, media)->transcript->paragraphs[0].words[0].text, QStringLiteral("Bonjour"));
}

// Opening a folder by hand makes it the project's folder, also when the
// scan had read the project from another one.
TEST_F(FoldersTest, AnOpenedFolderIsTheOneWritten)
{
    Project p = sampleProject(QStringLiteral("Port"));
    const QString renamed = folderNamed(QStringLiteral("Port.plproject"));
    placeProject(renamed, p);
    auto store = makeStore();
    ASSERT_EQ(store->projectFolder(p.id), renamed);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), renamed, standardFolder(p.id)}), 0);
    ASSERT_TRUE(store->openProjectFolder(standardFolder(p.id)));
    store->renameProject(p.id, QStringLiteral("Port 2"));
    settleSaves();
    EXPECT_EQ(ProjectStore::readProject(standardFolder(p.id))->name, QStringLiteral("Port 2"));
    EXPECT_EQ(ProjectStore::readProject(renamed)->name, QStringLiteral("Port"));
}

} // namespace
