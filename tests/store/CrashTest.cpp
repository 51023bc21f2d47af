#include "StoreSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {

const char *const kRootVariable = "PALOMET_CRASH_ROOT";

// Run by the test below in a child process: saves without pause until killed
// (or a minute has passed, should the parent be gone).
TEST(StoreCrash, DISABLED_SaveLoop)
{
    const QString root = qEnvironmentVariable(kRootVariable);
    if (root.isEmpty())
        GTEST_SKIP() << "run by StoreCrash.KilledMidSaveEveryProjectStillReads";
    Settings settings(QDir(root).filePath(QStringLiteral("settings.conf")));
    ProjectStore store(root, settings);
    while (store.projects().size() < 2) {
        const Project p = store.createProject(QStringLiteral("Projet"));
        for (int i = 0; i < 2; ++i)
            store.addMedia(sampleMedia(MediaStatus::Ready, true, 1000), p.id);
    }
    ProjectStore::waitForSaves();
    // Saves that come close together are coalesced into one write, so one
    // more each, waited for: every project has its document and its backup.
    for (const Project &p : store.projects())
        store.mutateMedia(p.id, p.media.first().id, false, [](MediaItem &m) { m.details = QStringLiteral("prêt"); });
    ProjectStore::waitForSaves();
    std::puts("saving");
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; clock.elapsed() < 60000; ++round) {
        for (const Project &p : store.projects()) {
            const bool coalesced = round % 5 == 0;
            store.mutateMedia(p.id, p.media.first().id, coalesced, [round](MediaItem &m) {
                m.details = QString::number(round);
                m.transcript->paragraphs.first().words.first().text = QStringLiteral("tour%1").arg(round);
            });
            if (coalesced)
                store.flushAll();
        }
    }
}

// Every project document left behind decodes: the current one itself (the
// writes are atomic) and the backup when there is one.
void expectEveryProjectReads(const QString &root, int round)
{
    const QDir projects(QDir(root).filePath(QStringLiteral("Projects")));
    int documents = 0;
    for (const QString &name : projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(projects.filePath(name));
        const QString current = folder.filePath(QStringLiteral("project.json"));
        const QString backup = folder.filePath(QStringLiteral("project.backup.json"));
        if (!QFileInfo::exists(current) && !QFileInfo::exists(backup))
            continue; // killed before its first write: never was a project
        ++documents;
        EXPECT_TRUE(ProjectFolders::decode(readFile(current))) << "round " << round << ": " << qPrintable(current);
        // Every project was written more than once before the kills began:
        // a backup exists at every instant, the rotation included.
        EXPECT_TRUE(ProjectFolders::decode(readFile(backup))) << "round " << round << ": " << qPrintable(backup);
    }
    Settings settings(QDir(root).filePath(QStringLiteral("settings.conf")));
    ProjectStore reloaded(root, settings);
    EXPECT_EQ(reloaded.projects().size(), documents) << "round " << round;
    // What the kill left half-written is gone after the start.
    for (const QString &name : projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList left = QDir(projects.filePath(name))
                                     .entryList({QStringLiteral("project.json.*"), QStringLiteral("project.backup.json.*")},
                                                QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << "round " << round << ": " << qPrintable(left.join(QLatin1Char(' ')));
    }
}

TEST(StoreCrash, KilledMidSaveEveryProjectStillReads)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRootVariable), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QRandomGenerator random(20260114); // fixed, so a failing round can be replayed
    for (int round = 0; round < 40; ++round) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StoreCrash.DISABLED_SaveLoop"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("saving") && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("saving")) << out.constData();
        QThread::msleep(random.bounded(1, 40));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child stopped saving before the kill";
        expectEveryProjectReads(dir.path(), round);
    }
}

} // namespace
