#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The application, offscreen, telling its launch steps on standard error.
struct Launch {
    QProcess app;

    explicit Launch(const QString &root = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("palomet.launch.info=true"));
        if (!root.isEmpty())
            env.insert(QStringLiteral("PL_ROOT"), root);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.setReadChannel(QProcess::StandardError);
        app.start(QStringLiteral(PALOMET_EXE), {});
    }

    QByteArray err;
    // Waits for a launch line, without a fixed delay.
    bool waitForLine(const QByteArray &line, int ms = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!err.contains(line)) {
            if (app.state() == QProcess::NotRunning || clock.elapsed() > ms)
                return false;
            app.waitForReadyRead(200);
            err += app.readAllStandardError();
        }
        return true;
    }

    void quitCleanly()
    {
        app.terminate(); // SIGTERM is a clean quit
        ASSERT_TRUE(app.waitForFinished(20000));
        err += app.readAllStandardError();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.constData();
        EXPECT_EQ(app.exitCode(), 0) << err.constData();
    }
};

} // namespace

// The application comes up offscreen and quits cleanly when asked to.
TEST(AppSmoke, StartsAndQuitsCleanly)
{
    QTemporaryDir root;
    Launch launch(root.path());
    ASSERT_TRUE(launch.app.waitForStarted(10000));
    ASSERT_TRUE(launch.waitForLine("window shown")) << launch.err.constData();
    EXPECT_TRUE(launch.waitForLine("projects loaded")) << launch.err.constData();
    launch.quitCleanly();
}

// A stop asked for while the launch is still under way (fonts, windows, the
// projects) is a clean quit: the stop handling comes before anything slow.
TEST(AppSmoke, StopDuringTheLaunchIsClean)
{
    QTemporaryDir root;
    Launch launch(root.path());
    ASSERT_TRUE(launch.app.waitForStarted(10000));
    ASSERT_TRUE(launch.waitForLine("stop handling installed")) << launch.err.constData();
    launch.quitCleanly();
}

// Folders of every hostile kind neither stop nor hang the launch.
TEST(AppSmoke, HostileProjectFoldersDoNotStopTheLaunch)
{
    QTemporaryDir root;
    const QString projects = QDir(root.path()).filePath(QStringLiteral("Projects"));
    auto folder = [&](const char *name) {
        const QString path = QDir(projects).filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return QDir(path).filePath(QStringLiteral("project.json"));
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder("pipe")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(folder("zero")).constData()), 0);
    Launch launch(root.path());
    ASSERT_TRUE(launch.app.waitForStarted(10000));
    ASSERT_TRUE(launch.waitForLine("projects loaded")) << launch.err.constData();
    EXPECT_TRUE(launch.err.contains("could not read the project")) << launch.err.constData();
    launch.quitCleanly();
}
