// The application itself, in real processes: one data folder has one running
// application, and a quit that cannot save says so once.

#include "AppProcess.h"
#include "base/Settings.h"
#include "model/Json.h"
#include "model/ProjectStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using App = AppProcess;

TEST(OneApplicationPerDataFolder, ASecondStartSaysSoBringsTheFirstForwardAndGoes)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    App first(root);
    first.start();
    ASSERT_TRUE(first.waitForLine("window shown")) << first.err.constData();

    // The same folder, spelt another way.
    App second(dir.filePath(QStringLiteral("data/../data")));
    second.start();
    ASSERT_TRUE(second.finish()) << "the second start must not stay";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.err.contains("Palomet is already running on the data folder")) << second.err.constData();
    EXPECT_TRUE(second.err.contains("its window was brought forward")) << second.err.constData();
    EXPECT_FALSE(second.err.contains("window shown")) << second.err.constData();
    EXPECT_TRUE(first.waitForLine("asked to come forward by a second start", 20000)) << first.err.constData();

    // A self-test on that folder fails instead of working beside it.
    App selftest(root, {QStringLiteral("--selftest"), QStringLiteral("/nonexistent.mov"), dir.filePath(QStringLiteral("work"))});
    selftest.start();
    ASSERT_TRUE(selftest.finish());
    EXPECT_EQ(selftest.process.exitCode(), 1);
    EXPECT_TRUE(selftest.process.readAllStandardOutput().contains("SELFTEST FAILED: Palomet is already running"));

    // Another folder is another application.
    App elsewhere(dir.filePath(QStringLiteral("other")));
    elsewhere.start();
    EXPECT_TRUE(elsewhere.waitForLine("window shown")) << elsewhere.err.constData();
    elsewhere.quit();

    // The first one dies without cleaning up: its lock does not hold the
    // folder for ever.
    first.process.kill();
    ASSERT_TRUE(first.finish());
    App again(root);
    again.start();
    EXPECT_TRUE(again.waitForLine("window shown")) << again.err.constData();
    again.quit();
    EXPECT_EQ(again.process.exitCode(), 0) << again.err.constData();
}

// Folders made for a test outside its temporary folder, removed after it.
struct RemovedAfter {
    QStringList folders;
    ~RemovedAfter()
    {
        for (const QString &folder : folders)
            QDir(folder).removeRecursively();
    }
};

// PL_ROOT with ".." after a link names, as text, another folder than the one
// the system reaches: the application runs on the folder reached, its lock
// and projects are there, and a second start is told that folder's name.
TEST(OneApplicationPerDataFolder, TheFolderReachedThroughALinkIsTheOneUsed)
{
    QTemporaryDir dir;
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/real/a")));
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/l")));
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/real/a"), d + QStringLiteral("/l/link")));
    const QString reached = d + QStringLiteral("/real/data");

    App first(d + QStringLiteral("/l/link/../data")); // "<d>/l/data" as text
    first.start();
    ASSERT_TRUE(first.waitForLine("window shown")) << first.err.constData();
    EXPECT_TRUE(QFileInfo::exists(reached + QStringLiteral("/.palomet.lock")));
    EXPECT_TRUE(QFileInfo(reached + QStringLiteral("/Projects")).isDir());
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/l/data")));

    App second(reached);
    second.start();
    ASSERT_TRUE(second.finish()) << "the second start must not stay";
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.err.contains(
        QStringLiteral("Palomet is already running on the data folder %1; its window was brought forward\n")
            .arg(reached)
            .toUtf8()))
        << second.err.constData();
    EXPECT_FALSE(second.err.contains("window shown")) << second.err.constData();
    first.quit();
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/l/data")));
}

// PL_ROOT given as a link to a folder not made yet: the application makes
// that folder as it makes a plain path, and runs there; a second start
// through the plain path meets it.
TEST(OneApplicationPerDataFolder, ALinkToAFolderNotMadeYetMakesThatFolder)
{
    QTemporaryDir dir;
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    const QString target = d + QStringLiteral("/later/data");
    ASSERT_TRUE(QFile::link(target, d + QStringLiteral("/link")));

    App first(d + QStringLiteral("/link"));
    first.start();
    ASSERT_TRUE(first.waitForLine("window shown")) << first.err.constData();
    EXPECT_FALSE(first.err.contains("cannot lock")) << first.err.constData();
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/.palomet.lock")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Projects")).isDir());

    App second(target);
    second.start();
    ASSERT_TRUE(second.finish()) << "the second start must not stay";
    EXPECT_TRUE(second.err.contains(
        QStringLiteral("Palomet is already running on the data folder %1;").arg(target).toUtf8()))
        << second.err.constData();
    first.quit();
}

// PL_ROOT under a first folder that does not exist yet: two starts on it are
// one application on that folder, and a start under another missing first
// folder is another application.
TEST(OneApplicationPerDataFolder, AFolderUnderAMissingFirstFolderIsThatFolder)
{
    if (!QFileInfo(QStringLiteral("/")).isWritable())
        GTEST_SKIP() << "no folder can be made at the top";
    const QString top = QStringLiteral("/pl-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString otherTop = QStringLiteral("/pl-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    RemovedAfter made{{top, otherTop}};
    const QString root = top + QStringLiteral("/data");

    App first(root);
    first.start();
    ASSERT_TRUE(first.waitForLine("window shown")) << first.err.constData();
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/.palomet.lock")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Projects")).isDir());

    App second(root);
    second.start();
    ASSERT_TRUE(second.finish()) << "the second start must not stay";
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.err.contains(
        QStringLiteral("Palomet is already running on the data folder %1;").arg(root).toUtf8()))
        << second.err.constData();
    EXPECT_FALSE(second.err.contains("window shown")) << second.err.constData();
    EXPECT_TRUE(first.waitForLine("asked to come forward by a second start", 20000)) << first.err.constData();

    App elsewhere(otherTop + QStringLiteral("/data"));
    elsewhere.start();
    EXPECT_TRUE(elsewhere.waitForLine("window shown")) << elsewhere.err.constData();
    EXPECT_FALSE(elsewhere.err.contains("already running")) << elsewhere.err.constData();
    EXPECT_TRUE(QFileInfo::exists(otherTop + QStringLiteral("/data/.palomet.lock")));
    elsewhere.quit();
    first.quit();
}

// A full data disk, for real: a small tmpfs when the test runs as root (it
// is filled to the last block), else a file-size limit of nothing on the
// processes started "on" it, so that each of their writes fails as on a
// full disk.
class FullDataDisk : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString disk; // the folder on the small disk
    bool tmpfs = false;

    void SetUp() override
    {
        disk = dir.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(disk));
        tmpfs = mount(QStringLiteral("size=1m"));
    }
    void TearDown() override
    {
        if (tmpfs)
            QProcess::execute(QStringLiteral("umount"), {disk});
    }
    bool mount(const QString &options)
    {
        return ::geteuid() == 0
               && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                              QStringLiteral("-o"), options, QStringLiteral("tmpfs"),
                                                              disk}) == 0;
    }
    QString filler() const { return QDir(disk).filePath(QStringLiteral("filler")); }
    // No block left (tmpfs); else nothing to do here, see startFull().
    void fill()
    {
        if (!tmpfs)
            return;
        QFile file(filler());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size()) {
        }
        ASSERT_EQ(file.write("x", 1), -1) << "the disk is not full";
    }
    void freeSpace() { QFile::remove(filler()); }
    // Started on the full disk: under the file-size limit when there is no tmpfs.
    void startFull(App &app)
    {
        if (!tmpfs)
            app.process.setChildProcessModifier([] {
                std::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit {0, 0};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        app.start();
    }
};

// Started on a full disk, the first still holds the folder once space is
// freed; killed there, its lock does not hold the full folder for ever.
TEST_F(FullDataDisk, TheFolderIsHeldAndAStaleLockTakenOverWithoutWriting)
{
    const QString root = QDir(disk).filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(root));
    fill();
    App first(root);
    startFull(first);
    ASSERT_TRUE(first.waitForLine("window shown")) << first.err.constData();

    freeSpace();
    App second(QDir(disk).filePath(QStringLiteral("data/../data/")));
    second.start();
    ASSERT_TRUE(second.finish()) << "the second start must not stay";
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.err.contains("Palomet is already running on the data folder")) << second.err.constData();
    EXPECT_FALSE(second.err.contains("window shown")) << second.err.constData();
    EXPECT_TRUE(first.waitForLine("asked to come forward by a second start", 20000)) << first.err.constData();

    // A crash on the full disk: the next start there takes the folder.
    fill();
    first.process.kill();
    ASSERT_TRUE(first.finish());
    App again(root);
    startFull(again);
    EXPECT_TRUE(again.waitForLine("window shown")) << again.err.constData();
    EXPECT_FALSE(again.err.contains("already running")) << again.err.constData();
    again.quit();
    EXPECT_EQ(again.process.exitCode(), 0) << again.err.constData();
}

// A new data folder on a disk without room even for the lock file's name (no
// inode left; without root, a folder the user may not write): nothing starts
// unguarded, and the reason is given, in English on standard error and in
// the self-test's report.
TEST_F(FullDataDisk, WhereNoLockCanBeTakenTheUserIsToldAndNothingStarts)
{
    QString root;
    QString reason;
    if (tmpfs) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("umount"), {disk}), 0);
        tmpfs = mount(QStringLiteral("size=1m,nr_inodes=32"));
        ASSERT_TRUE(tmpfs);
        root = QDir(disk).filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(root));
        for (int i = 0;; ++i) {
            QFile file(QDir(disk).filePath(QStringLiteral("f%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                break;
            ASSERT_LT(i, 100) << "the disk has inodes left";
        }
        reason = QStringLiteral("the disk holds as many files as it can");
    } else {
        root = dir.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        reason = QStringLiteral("permission denied");
    }
    const QString config = dir.filePath(QStringLiteral("config"));

    // The window: the message stays up until the user closes it.
    App app(root, {}, config);
    app.start();
    ASSERT_TRUE(app.waitForLine("; it does not start")) << app.err.constData();
    EXPECT_TRUE(app.err.contains(QStringLiteral("Palomet cannot lock the data folder %1 (%2)")
                                     .arg(root, reason)
                                     .toUtf8()))
        << app.err.constData();
    EXPECT_FALSE(app.err.contains("window shown")) << app.err.constData();
    EXPECT_EQ(app.process.state(), QProcess::Running); // the message is up
    app.process.kill();
    app.finish();

    // The self-test fails, with the same reason.
    {
        Settings settings(QDir(config).filePath(QStringLiteral("Palomet/Palomet.conf")));
        settings.setValue(QStringLiteral("uiLanguage"), QStringLiteral("en"));
    }
    App selftest(root, {QStringLiteral("--selftest"), QStringLiteral("/nonexistent.mov"), dir.filePath(QStringLiteral("work"))},
                 config);
    selftest.start();
    ASSERT_TRUE(selftest.finish());
    EXPECT_EQ(selftest.process.exitCode(), 1);
    const QByteArray out = selftest.process.readAllStandardOutput();
    EXPECT_TRUE(out.contains(QStringLiteral("SELFTEST FAILED: no lock can be taken on the data folder %1: %2")
                                 .arg(root, reason)
                                 .toUtf8()))
        << out.constData() << selftest.err.constData();
    if (!tmpfs)
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A project whose document no longer fits on the disk: every save fails.
TEST(QuitWithFailedSaves, TheLossIsToldOnceOnStandardError)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    {
        Settings settings(dir.filePath(QStringLiteral("seed.conf")));
        ProjectStore store(root, settings);
        const QUuid project = store.createProject(QStringLiteral("Entretiens")).id;
        MediaItem item;
        item.name = QStringLiteral("absent.mov");
        item.sourcePath = dir.filePath(QStringLiteral("absent.mov"));
        item.info.duration = 60;
        item.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("AAC"), QStringLiteral("Piste 1")};
        item.rate = FrameRate{25, 1, false};
        item.startTimecode = QStringLiteral("00:00:00:00");
        item.status = MediaStatus::Queued; // resumed at start: its job saves at once
        item.details = QString(9000, QLatin1Char('x'));
        store.addMedia(item, project);
        ProjectStore::waitForSaves();
    }
    App app(root, {}, dir.filePath(QStringLiteral("config")));
    app.process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    app.start();
    // In French, the interface's language, from end to end.
    ASSERT_TRUE(app.waitForLine("Palomet : impossible d’enregistrer le projet « Entretiens » : ")) << app.err.constData();
    app.quit();
    EXPECT_EQ(app.process.exitCode(), 0) << app.err.constData();
    EXPECT_EQ(app.err.count("Palomet : impossible d’enregistrer le projet « Entretiens » dans "), 1) << app.err.constData();
    EXPECT_TRUE(app.err.contains("disque plein ; ses dernières modifications sont perdues\n")) << app.err.constData();
    EXPECT_FALSE(app.err.contains("could not save")) << app.err.constData();
}

} // namespace

namespace {

// The manual export takes no lock, so it may run beside the application: it
// must leave the data folder as it finds it, a damaged document and what
// looks like a crashed write (perhaps the running application's write in
// progress) included.
TEST(ManualExportBesideTheApplication, TheDataFolderIsNotTouched)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    const QString folder = QDir(root).filePath(QStringLiteral("Projects/") + ProjectFolders::idText(QUuid::createUuid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    Project p;
    p.name = QStringLiteral("Entretiens");
    p.created = QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC);
    p.modified = p.created;
    const QMap<QString, QByteArray> files{{QStringLiteral("project.backup.json"), Json::writeProject(p)},
                                          {QStringLiteral("project.json"), "{\"id\": "},
                                          {QStringLiteral("project.json.Ab12Cd"), "{\"id\": \"in progress"}};
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(QDir(folder).filePath(it.key()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }

    App app(root, {QStringLiteral("--export-manual"), dir.filePath(QStringLiteral("manual.pdf"))},
            dir.filePath(QStringLiteral("config")));
    app.start();
    ASSERT_TRUE(app.finish(120000));
    ASSERT_EQ(app.process.exitCode(), 0) << app.err.constData();

    QMap<QString, QByteArray> after;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        after.insert(name, file.readAll());
    }
    EXPECT_EQ(after, files);
}

} // namespace
