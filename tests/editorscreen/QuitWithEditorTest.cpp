#include "EditorFixture.h"
#include "TestMedia.h"

#include "model/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The real program, with a video transcript open in the editor, quits with
// status 0: the stop sequence tears the video down before the application.
TEST(QuitWithEditor, QuitsCleanlyWithAVideoOpen)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    {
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
    env.insert(QStringLiteral("PL_PROJECT"), QStringLiteral("0"));
    env.insert(QStringLiteral("PL_MEDIA"), QStringLiteral("0"));
    env.remove(QStringLiteral("PL_SNAPSHOT"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // Long enough for the editor to open and the first frame to show.
    EXPECT_FALSE(app.waitForFinished(3000));
    app.terminate(); // SIGTERM: the same stop sequence as closing the window
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}
