#include "editor/PlayerController.h"
#include "model/FrameRate.h"

#include <QImage>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <cmath>

// The real engine on a film whose every picture carries its own number: nine
// stripes, white where the bit of that weight is set (lowest on the left).
namespace {

constexpr int kFps = 25;
constexpr int kBits = 9;

QString makeNumberedFilm(const QTemporaryDir &dir)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString file = dir.filePath(QStringLiteral("numbered.mp4"));
    const QString source = QStringLiteral("color=c=black:s=320x180:r=%1:d=14,format=yuv420p,"
                                          "geq=lum='if(bitand(N\\,pow(2\\,floor(X*%2/W)))\\,235\\,16)':cb=128:cr=128")
                               .arg(kFps)
                               .arg(kBits);
    const QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("16"),
                           QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), file};
    return QProcess::execute(ffmpeg, args) == 0 ? file : QString();
}

// The number a picture carries; -1 for no picture.
int numberOf(const QVideoFrame &frame)
{
    const QImage image = QVideoFrame(frame).toImage();
    if (image.isNull())
        return -1;
    int n = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = int((bit + 0.5) * image.width() / kBits);
        if (qGray(image.pixel(x, image.height() / 2)) > 128)
            n |= 1 << bit;
    }
    return n;
}

struct PausedPictureTest : ::testing::Test {
    QTemporaryDir dir;
    QString film;
    PlayerController player;
    QVideoSink sink;
    int shown = -1;  // the number of the picture on show
    int arrived = 0; // pictures come since the count was reset

    void SetUp() override
    {
        film = makeNumberedFilm(dir);
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        player.setVideoOutput(&sink);
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, [this](const QVideoFrame &f) {
            if (!f.isValid())
                return;
            shown = numberOf(f);
            ++arrived;
        });
        player.load(QUrl::fromLocalFile(film));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 20000));
        player.seek(0.5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown == 12; }, 20000)) << shown;
    }

    // The frame the position timecode names, as the side panel shows it.
    int timecodeFrame() const
    {
        const FrameRate rate{kFps, 1, false};
        return int(Timecode::frames(Timecode::string(player.time(), 0, rate), rate).value_or(-1));
    }
};

} // namespace

// Pausing a playing film, again and again: the picture the engine leaves on
// show after the pause is the one whose timecode the player reports, and the
// first step after the pause moves both by one.
TEST_F(PausedPictureTest, APausedPlayerShowsTheFrameOfItsTimecode)
{
    for (const double until : {2.0, 4.5, 7.0, 9.5}) {
        player.togglePlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() >= until; }, 30000)) << until;
        arrived = 0;
        player.togglePlay();
        ASSERT_FALSE(player.isPlaying());
        // The engine shows one more picture once paused.
        EXPECT_TRUE(QTest::qWaitFor([&] { return arrived > 0 && shown == timecodeFrame(); }, 30000))
            << "paused at " << until << ": timecode frame " << timecodeFrame() << ", picture " << shown;
        const int picture = shown;
        arrived = 0;
        player.step(1, kFps);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return arrived > 0 && shown == picture + 1 && timecodeFrame() == picture + 1; }, 30000))
            << "stepped from picture " << picture << ": picture " << shown << ", timecode frame " << timecodeFrame();
    }
}

// A picture built anew while paused (the window rebuilt in another
// language, the editor shown again after speaker detection) shows the frame
// at the playhead at once, wherever it rests.
TEST_F(PausedPictureTest, ANewPictureShowsThePlayhead)
{
    for (const double at : {3.0, 3.03, 6.48}) {
        player.seek(at);
        const int frame = timecodeFrame();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown == frame; }, 30000)) << at;
        for (const bool gapBetween : {false, true}) {
            QVideoSink again;
            int got = -1;
            QObject::connect(&again, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &f) {
                if (f.isValid())
                    got = numberOf(f);
            });
            if (gapBetween)
                player.setVideoOutput(nullptr); // the editor away for a while
            player.setVideoOutput(&again);
            EXPECT_TRUE(QTest::qWaitFor([&] { return got == frame; }, 30000))
                << at << (gapBetween ? " after a gap" : "") << ": picture " << got;
            EXPECT_EQ(timecodeFrame(), frame);
            EXPECT_FALSE(player.isPlaying());
        }
        player.setVideoOutput(&sink);
    }
}
