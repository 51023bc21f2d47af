#include "editor/PlayerController.h"

#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The real engine on a 2 s tone. A machine without a sound device still plays
// (the audio is discarded), so only what every machine shares is checked.
TEST(QtMediaBackend, LoadsPlaysAndPausesARealFile)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    const QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:duration=2"), file};
    ASSERT_EQ(QProcess::execute(ffmpeg, args), 0);

    PlayerController player;
    ASSERT_NE(player.mediaPlayer(), nullptr);
    QSignalSpy durations(&player, &PlayerController::durationChanged);
    player.load(QUrl::fromLocalFile(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 10000));
    EXPECT_NEAR(player.duration(), 2.0, 0.1);

    player.togglePlay();
    QTest::qWait(300);
    player.seek(1.0);
    EXPECT_EQ(player.time(), 1.0);
    player.pause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 5000));
    EXPECT_EQ(player.rate(), 0.0f);

    player.step(1, 25);
    QTest::qWait(100);
    EXPECT_GE(player.time(), 1.0);
    player.unload();
    EXPECT_NEAR(player.duration(), 2.0, 0.1);
}
