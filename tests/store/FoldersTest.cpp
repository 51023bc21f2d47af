// A project folder kept under another name than its id (moved back by hand,
// or the settings that remembered it lost) is read and written where it is,
// with its proxy and working files. A second folder holding the same project
// is never written, and the user is told which one is read.

#include "Await.h"
#include "StoreSupport.h"
#include "TestMedia.h"
#include "pipeline/Proxy.h"

#include <QDirIterator>
#include <QProcess>

namespace {

struct FoldersTest : StoreTest {
    QString folderNamed(const QString &name) const { return QDir(projectsRoot()).filePath(name); }

    // A project as the application leaves it after importing an audio file:
    // its documents, and in media/<id>/ the AAC proxy and the 16 kHz WAV
    // that the proxy stage makes. Its folder is then renamed by hand.
    QString workingProjectRenamed(const QString &name, QUuid &project, QUuid &media)
    {
        MediaItem item = sampleMedia(MediaStatus::Ready, true, 6);
        item.name = QStringLiteral("port.wav");
        item.sourcePath = TestMedia::audioWav(TestMedia::sharedDir());
        item.info.duration = 4;
        item.info.videoCodec.reset();
        item.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("PCM"), QStringLiteral("Piste 1")};
        item.proxyFileName = QStringLiteral("proxy.m4a");
        {
            auto store = makeStore();
            project = store->createProject(QStringLiteral("Entretien du port")).id;
            store->addMedia(item, project);
            const QString dir = store->mediaDir(project, item.id);
            const auto run = await(Proxy::makeProxy(item, dir, QDir(dir).filePath(QStringLiteral("audio16k.wav")), {}),
                                   std::chrono::minutes(5));
            EXPECT_TRUE(run->done && !run->error);
            store->renameProject(project, QStringLiteral("Entretien du port")); // a backup beside the document
        }
        settleSaves();
        media = item.id;
        const QString renamed = folderNamed(name);
        EXPECT_TRUE(QDir().rename(standardFolder(project), renamed));
        return renamed;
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

// The folder named by the id is read; the other copy is never written,
// told until the user pressed OK on it, and then no more while it stays as
// it is.
TEST_F(FoldersTest, ASecondFolderOfTheSameProjectIsLeftAloneAndTold)
{
    LanguageGuard english(QStringLiteral("en"));
    QUuid project, media;
    const QString renamed = workingProjectRenamed(QStringLiteral("Entretien du port.plproject"), project, media);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), renamed, standardFolder(project)}), 0);
    const QMap<QString, QByteArray> copy = tree(renamed);

    auto store = makeStore();
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projectFolder(project), standardFolder(project));
    ASSERT_EQ(store->startUpNotices().size(), 1);
    const StartUpNotice notice = store->startUpNotices().first();
    EXPECT_EQ(notice.kind, StartUpNotice::Kind::Duplicate);
    EXPECT_EQ(notice.title(), QStringLiteral("The project “Entretien du port” is in two folders"));
    EXPECT_EQ(notice.message(),
              QStringLiteral("It is read and saved in this folder:\n%1\n\nThe other folder, which holds it too, is "
                             "not in the list and is left untouched, with nothing written or deleted in it:\n%2")
                  .arg(standardFolder(project), renamed));
    EXPECT_EQ(notice.logLine(), QStringLiteral("Palomet: the project \"Entretien du port\" is in two folders; it is "
                                               "read and saved in %1, and %2 is left untouched")
                                    .arg(standardFolder(project), renamed));

    store->renameProject(project, QStringLiteral("Port"));
    settleSaves();
    EXPECT_EQ(ProjectStore::readProject(standardFolder(project))->name, QStringLiteral("Port"));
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
