#include "NumberedProxy.h"

#include "editor/PlayerController.h"
#include "editor/QtMediaBackend.h"
#include "model/FrameTimes.h"

#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <cmath>

// The real engine on tiny generated files. A machine without a sound device
// still plays (the audio is discarded), so only what every machine shares is checked.
namespace {

class QtMediaBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (m_ffmpeg.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(m_dir.isValid());
    }

    // Two seconds of lavfi `source` in `name`.
    QString make(const QString &name, const QString &source, const QStringList &extra = {})
    {
        const QString file = m_dir.filePath(name);
        QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                         QStringLiteral("lavfi"), QStringLiteral("-i"), source};
        args << extra << file;
        EXPECT_EQ(QProcess::execute(m_ffmpeg, args), 0);
        return file;
    }

    QString m_ffmpeg;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(QtMediaBackendTest, LoadsPlaysAndPausesAnAudioFile)
{
    const QString file = make(QStringLiteral("tone.wav"), QStringLiteral("sine=frequency=440:duration=2"));
    PlayerController player;
    ASSERT_NE(player.mediaPlayer(), nullptr);
    player.load(QUrl::fromLocalFile(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 10000));
    EXPECT_NEAR(player.duration(), 2.0, 0.1);

    player.togglePlay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.mediaPlayer()->position() > 0; }, 10000)); // it plays
    player.seek(1.0);
    EXPECT_EQ(player.time(), 1.0);
    player.pause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 5000));
    EXPECT_EQ(player.rate(), 0.0f);

    player.step(1, 25);
    QTest::qWait(100);
    EXPECT_GE(player.time(), 1.0);
    player.unload();
    EXPECT_GE(player.time(), 1.0);
    EXPECT_NEAR(player.duration(), 2.0, 0.1);
}

// Click-to-seek and frame steps happen while paused: the picture must follow.
TEST_F(QtMediaBackendTest, ShowsAFrameAfterLoadingAndAfterASeekWithoutPlaying)
{
    const QString file = make(QStringLiteral("bars.mp4"), QStringLiteral("testsrc=duration=2:rate=25:size=160x120"),
                              {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    PlayerController player;
    QVideoSink sink;
    player.setVideoOutput(&sink);
    int frames = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &f) { frames += f.isValid(); });
    player.load(QUrl::fromLocalFile(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 10000));

    const int before = frames;
    player.seek(1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames > before; }, 5000));
    EXPECT_FALSE(player.isPlaying());
    // Play starts there (the seek not dropped while the file opened).
    player.togglePlay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.mediaPlayer()->position() >= 950; }, 30000))
        << player.mediaPlayer()->position();
    EXPECT_GE(player.time(), 0.95);
    player.pause();
}

TEST_F(QtMediaBackendTest, AFileThatIsNoMediaIsReportedNotPlayed)
{
    const QString file = m_dir.filePath(QStringLiteral("notes.mp4"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not a film\n");
    out.close();
    PlayerController player;
    QSignalSpy errors(&player, &PlayerController::errorOccurred);
    player.load(QUrl::fromLocalFile(file));
    player.togglePlay();
    EXPECT_TRUE(errors.count() > 0 || errors.wait(10000));
    QCoreApplication::sendPostedEvents(); // what the error queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.duration(), 0);
}

namespace {

// Where the picture output comes from, as the file opens.
enum class Output {
    BeforeTheFile, // attached first: the engine's handler sees each picture first
    AfterTheFile,  // the editor's order: attaching sends the engine to the playhead,
                   // and the player's own handler sees each picture before the engine
};

// Play asked for in the same turn as the file opens, before its first picture
// has come (as on a loaded machine): each picture shown while playing names
// its own frame, so the timecode follows the picture and never the sound's
// clock. At rates whose frames start on whole milliseconds and not.
void expectEveryPictureNamed(Output output)
{
    for (const FrameRate rate : {FrameRate{24000, 1001, false}, FrameRate{25, 1, false}, FrameRate{30000, 1001, false}}) {
        const std::string cell = std::to_string(rate.perSecond()) + " fps";
        const QString film = numberedproxy::shared(rate, numberedproxy::kStart, false, 6);
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        QtMediaBackend engine;
        engine.setFrameRate(rate);
        QVideoSink sink;
        if (output == Output::BeforeTheFile)
            engine.setVideoOutput(&sink);
        struct Seen {
            int shown;
            double named;
        };
        QList<Seen> seen;
        bool played = false;
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &frame) {
            played = played || engine.isPlaying();
            if (frame.isValid() && engine.isPlaying() && seen.size() < 40)
                seen.append({numberedproxy::numberOf(frame), engine.pictureTimeOf(frame)});
        });
        engine.load(QUrl::fromLocalFile(film));
        if (output == Output::AfterTheFile)
            engine.setVideoOutput(&sink);
        engine.play();
        // Forty pictures, or fewer when a loaded engine drops some before the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 40 || (played && !engine.isPlaying()); }, 180000))
            << cell << ": " << seen.size() << " pictures";
        engine.pause();
        ASSERT_FALSE(seen.isEmpty()) << cell;
        for (int i = 0; i < seen.size(); ++i) {
            ASSERT_GE(seen[i].named, 0) << cell << ": picture " << i << " (number " << seen[i].shown
                                        << ") names no frame";
            EXPECT_EQ(FrameTimes::frameAt(rate, seen[i].named), seen[i].shown) << cell << ": picture " << i;
        }
    }
}

} // namespace

TEST(QtMediaBackendStamps, APlayBegunBeforeTheFirstPictureNamesEveryPicture)
{
    expectEveryPictureNamed(Output::BeforeTheFile);
}

TEST(QtMediaBackendStamps, APlayAskedBeforeTheOpeningPictureNamesEveryPicture)
{
    expectEveryPictureNamed(Output::AfterTheFile);
}
