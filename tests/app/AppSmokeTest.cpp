#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

// The application comes up offscreen and quits cleanly when asked to.
TEST(AppSmoke, StartsAndQuitsCleanly)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // Still running after a moment: the window is up and the loop turns.
    EXPECT_FALSE(app.waitForFinished(1500));
    app.terminate(); // SIGTERM is a clean quit
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}
