#include "FakeMediaBackend.h"
#include "NumberedProxy.h"

#include "editor/PlayerController.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>
#include <gtest/gtest.h>

// An engine that gives up in the middle of a play on a file the player's own
// decode has read whole (a media pipeline's "Internal data stream error." on
// a loaded machine): the play goes on from the picture on show, the engine
// loaded again, with no stop and no error shown. Failing again at the same
// place, the play stops there and the error is told.
namespace {

constexpr int kWaitMs = 60000; // a hang, not a speed

struct EngineFailureTest : numberedproxy::Suite {
    FakeMediaBackend *engine = new FakeMediaBackend;
    PlayerController player{std::unique_ptr<MediaBackend>(engine)};
    QVideoSink sink;
    QUrl url;

    void SetUp() override
    {
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        url = QUrl::fromLocalFile(film);
        player.setVideoOutput(&sink);
        player.load(url);
        engine->finishLoading(14);
        // Our own decode has opened the file and read it whole.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.pictureAspect() > 0; }, kWaitMs));
    }

    // Playing, the engine showing the picture of `seconds`.
    void playTo(double seconds)
    {
        if (!player.isPlaying())
            player.togglePlay();
        ASSERT_TRUE(engine->isPlaying());
        engine->pos = seconds;
        engine->showPicture(seconds);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() == seconds; }, kWaitMs)) << seconds;
    }
};

} // namespace

TEST_F(EngineFailureTest, APlayTheEngineFailsGoesOnFromThePictureOnShow)
{
    QSignalSpy rates(&player, &PlayerController::rateChanged);
    QSignalSpy errors(&player, &PlayerController::errorOccurred);
    ASSERT_NO_FATAL_FAILURE(playTo(3.0));
    ASSERT_EQ(rates.count(), 1);

    engine->pos = 0; // a failed engine's position says nothing
    engine->fail(QStringLiteral("Internal data stream error."));
    EXPECT_TRUE(player.isPlaying()) << "no stop is shown";
    EXPECT_EQ(errors.count(), 0);
    // Loaded again, sent to the picture on show and playing from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kWaitMs));
    EXPECT_EQ(engine->source(), url);
    EXPECT_FALSE(engine->hasFailed());
    EXPECT_DOUBLE_EQ(engine->pos, 3.0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(rates.count(), 1) << "no stop was shown";
    EXPECT_EQ(errors.count(), 0);
    EXPECT_DOUBLE_EQ(player.time(), 3.0);

    // Failing again at the same place: it stops there, and says why.
    engine->fail(QStringLiteral("Internal data stream error."));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.time(), 3.0);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.first().at(0).toString().contains(QStringLiteral("Internal data stream error.")));

    // Played again, a failure at a new place goes on once more.
    ASSERT_NO_FATAL_FAILURE(playTo(6.0));
    engine->fail(QStringLiteral("Internal data stream error."));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kWaitMs));
    EXPECT_DOUBLE_EQ(engine->pos, 6.0);
    EXPECT_EQ(errors.count(), 1);
}

// A pause, or a click elsewhere, while the engine loads again: the pause
// rests on the picture on show; the click is where the play goes on.
TEST_F(EngineFailureTest, APauseOrASeekWhileTheEngineLoadsAgain)
{
    ASSERT_NO_FATAL_FAILURE(playTo(4.0));
    engine->fail(QStringLiteral("Internal data stream error."));
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    QTest::qWait(0); // the engine's load, had it been left waiting
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.time(), 4.0);

    ASSERT_NO_FATAL_FAILURE(playTo(5.0));
    engine->fail(QStringLiteral("Internal data stream error."));
    player.seek(9.0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.time(), 9.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kWaitMs));
    EXPECT_DOUBLE_EQ(engine->pos, 9.0);
    EXPECT_DOUBLE_EQ(player.time(), 9.0);
}

// The real engine, told of a failure in the middle of a play as its media
// pipeline tells one: the play goes on from the picture on show in a player
// loaded anew, and a pause rests picture and timecode on one frame.
TEST_F(EngineFailureTest, TheRealEngineFailingInAPlayGoesOn)
{
    PlayerController real;
    QVideoSink output;
    int shown = -1;
    int lowest = -1; // the lowest picture shown since the failure
    QObject::connect(&output, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &f) {
        if (!f.isValid())
            return;
        shown = numberedproxy::numberOf(f);
        if (lowest >= 0)
            lowest = std::min(lowest, shown);
    });
    real.setVideoOutput(&output);
    real.load(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.duration() > 0 && shown == 0 && real.pictureAspect() > 0; }, kWaitMs));
    QSignalSpy rates(&real, &PlayerController::rateChanged);
    QSignalSpy errors(&real, &PlayerController::errorOccurred);
    real.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.time() >= 2.0 && shown >= 25; }, kWaitMs));
    QMediaPlayer *failed = real.mediaPlayer();
    lowest = shown;
    emit failed->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("Internal data stream error."));
    EXPECT_TRUE(real.isPlaying());
    EXPECT_NE(real.mediaPlayer(), nullptr);
    const int before = shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.time() >= 4.0 && shown >= before + 25; }, kWaitMs))
        << (real.isPlaying() ? "playing" : "stopped") << " at " << real.time() << ", picture " << shown;
    EXPECT_NE(real.mediaPlayer(), failed) << "a new player took the file up";
    EXPECT_GE(lowest, before - 1) << "it went on from the picture on show";
    EXPECT_EQ(rates.count(), 1) << "no stop was shown";
    EXPECT_EQ(errors.count(), 0);
    real.togglePlay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return numberedproxy::timecodeAt(real.time()) == numberedproxy::timecodeOf(shown); },
                                kWaitMs))
        << "timecode " << numberedproxy::timecodeAt(real.time()).toStdString() << ", picture " << shown;
}
