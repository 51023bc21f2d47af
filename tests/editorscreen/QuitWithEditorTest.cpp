/*
 * Seeds a fresh project root with one video item whose proxy file is a copy of a test movie, then
 * launches the real program offscreen on the editor screen for that item. It polls the child's
 * /proc entries until the program catches SIGTERM and holds proxy.mov open. Only then does it send
 * SIGTERM and require a normal exit with status 0.
 */
#include "EditorFixture.h"
#include "TestMedia.h"

#include "model/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

// The real program, with a video transcript open in the editor, quits with
// status 0: the stop sequence tears the video down before the application.
TEST(QuitWithEditor, QuitsCleanlyWithAVideoOpen)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    {
        // The store lives in this block only so that everything is flushed to disk before the
        // child process reads the same root.
        Settings settings(dir.filePath(QStringLiteral("seed.conf")));
        ProjectStore store(root, settings);
        const QUuid project = store.createProject(QStringLiteral("Entretiens")).id;
        MediaItem item = editorfixture::item(QStringLiteral("entretien.mov"), editorfixture::interview());
        item.info.videoCodec = QStringLiteral("h264");
        item.info.width = 320;
        item.info.height = 180;
        store.addMedia(item, project);
        const QString folder = store.mediaDir(project, item.id);
        QDir().mkpath(folder);
        // The copy is named proxy.mov because the readiness check below looks for that name among
        // the child's open files.
        ASSERT_TRUE(QFile::copy(TestMedia::dropFrameMov(TestMedia::sharedDir()),
                                QDir(folder).filePath(QStringLiteral("proxy.mov"))));
        store.flushAll();
    }

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PL_ROOT"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PL_SCREEN"), QStringLiteral("editor"));
    // Index 0 with PL_MEDIA 0 selects the only project and its only item seeded above.
    env.insert(QStringLiteral("PL_PROJECT"), QStringLiteral("0"));
    env.insert(QStringLiteral("PL_MEDIA"), QStringLiteral("0"));
    env.remove(QStringLiteral("PL_SNAPSHOT"));
    app.setProcessEnvironment(env);
    // The child's stderr goes to the test's own output, so a crash message stays visible.
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // The stop is sent once the program answers it and the editor holds the
    // video open (however long a loaded machine takes to get there).
    const auto ready = [&] {
        const QString proc = QStringLiteral("/proc/%1/").arg(app.processId());
        QFile status(proc + QStringLiteral("status"));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        bool catches = false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                catches = (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        if (!catches)
            return false;
        const QDir fds(proc + QStringLiteral("fd"));
        // Each entry under fd is a symlink to an opened file, and QDir::System is needed to list
        // such entries.
        for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget().endsWith(QStringLiteral("/proxy.mov")))
                return true;
        return false;
    };
    // The wait also ends if the process exits, so a crash fails at once instead of after ten
    // minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.state() != QProcess::Running || ready(); }, 10 * 60 * 1000));
    ASSERT_EQ(app.state(), QProcess::Running) << "the program ended by itself";
    app.terminate(); // SIGTERM: the same stop sequence as closing the window
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}
