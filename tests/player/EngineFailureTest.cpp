#include "FakeMediaBackend.h"
#include "LanguageGuard.h"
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

constexpr int kFailureWaitMs = 60000; // a hang, not a speed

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
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.pictureAspect() > 0; }, kFailureWaitMs));
    }

    // Playing, the engine showing the picture of `seconds`.
    void playTo(double seconds)
    {
        if (!player.isPlaying()) {
            player.togglePlay();
            // An engine that failed is loaded anew first, and shows where it
            // was sent.
            ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kFailureWaitMs));
            engine->showPicture(engine->pos);
        }
        ASSERT_TRUE(engine->isPlaying());
        engine->pos = seconds;
        engine->showPicture(seconds);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() == seconds; }, kFailureWaitMs)) << seconds;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kFailureWaitMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kFailureWaitMs));
    EXPECT_DOUBLE_EQ(engine->pos, 6.0);
    EXPECT_EQ(errors.count(), 1);
}

// The sound output gone in the middle of a play (a sound server that ended):
// loaded anew, the engine fails again before it plays; the pictures then play
// on without the sound from the picture on show, with no stop shown, and the
// user is told once. A failure that stops the play is told in a toast and
// over the picture until the next play, which tries the sound output again.
TEST_F(EngineFailureTest, ALostSoundOutputPlaysOnWithoutSoundAndAStopIsTold)
{
    struct Texts {
        const char *language;
        const char *soundLost;
        const char *stopped;
    };
    const Texts texts[] = {
        {"fr",
         "La sortie son ne répond plus : la lecture continue sans le son. Rétablissez la sortie son de "
         "l'ordinateur ; le son reviendra à la lecture suivante.",
         "La lecture s'est arrêtée : le moteur de lecture a signalé «\u00A0Internal data stream error.\u00A0». "
         "Appuyez sur Espace pour reprendre ; si elle s'arrête encore au même endroit, ouvrez un autre fichier "
         "puis revenez à celui-ci."},
        {"en",
         "The sound output stopped responding: playback goes on without sound. Restore this computer's sound "
         "output; the sound comes back at the next play.",
         "Playback stopped: the media engine reported “Internal data stream error.”. Press Space to play on; if "
         "it stops again at the same place, open another file, then come back to this one."},
    };
    for (const Texts &t : texts) {
        SCOPED_TRACE(t.language);
        LanguageGuard language(QString::fromLatin1(t.language));
        player.pause();
        engine->soundDead = false;
        QSignalSpy rates(&player, &PlayerController::rateChanged);
        QSignalSpy errors(&player, &PlayerController::errorOccurred);
        ASSERT_NO_FATAL_FAILURE(playTo(3.0));
        ASSERT_TRUE(engine->hasSound());

        engine->soundDead = true;
        engine->fail(QStringLiteral("pa_stream_writable_size() failed: Connection terminated"));
        EXPECT_TRUE(player.isPlaying());
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kFailureWaitMs));
        EXPECT_FALSE(engine->hasSound());
        EXPECT_DOUBLE_EQ(engine->pos, 3.0);
        EXPECT_EQ(rates.count(), 1) << "no stop was shown";
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), QString::fromUtf8(t.soundLost));
        EXPECT_TRUE(player.notice().isEmpty()) << "the picture is not covered while it plays";

        // Failing there again, without the sound: the play stops and says why.
        engine->fail(QStringLiteral("Internal data stream error."));
        EXPECT_FALSE(player.isPlaying());
        EXPECT_DOUBLE_EQ(player.time(), 3.0);
        ASSERT_EQ(errors.count(), 2);
        EXPECT_EQ(errors.at(1).at(0).toString(), QString::fromUtf8(t.stopped));
        EXPECT_EQ(player.notice(), QString::fromUtf8(t.stopped)) << "told over the picture";

        // Space plays on, the sound output tried again: still gone, the
        // pictures play without it, told no more.
        player.togglePlay();
        EXPECT_TRUE(player.isPlaying());
        EXPECT_TRUE(player.notice().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kFailureWaitMs));
        EXPECT_FALSE(engine->hasSound());
        EXPECT_DOUBLE_EQ(engine->pos, 3.0);
        EXPECT_EQ(errors.count(), 2);

        // The output back: the next play has the sound.
        player.pause();
        engine->soundDead = false;
        player.togglePlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kFailureWaitMs));
        EXPECT_TRUE(engine->hasSound());
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(errors.count(), 2);
    }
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, kFailureWaitMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.duration() > 0 && shown == 0 && real.pictureAspect() > 0; }, kFailureWaitMs));
    QSignalSpy rates(&real, &PlayerController::rateChanged);
    QSignalSpy errors(&real, &PlayerController::errorOccurred);
    real.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.time() >= 2.0 && shown >= 25; }, kFailureWaitMs));
    QMediaPlayer *failed = real.mediaPlayer();
    lowest = shown;
    emit failed->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("Internal data stream error."));
    EXPECT_TRUE(real.isPlaying());
    EXPECT_NE(real.mediaPlayer(), nullptr);
    const int before = shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.time() >= 4.0 && shown >= before + 25; }, kFailureWaitMs))
        << (real.isPlaying() ? "playing" : "stopped") << " at " << real.time() << ", picture " << shown;
    EXPECT_NE(real.mediaPlayer(), failed) << "a new player took the file up";
    EXPECT_GE(lowest, before - 1) << "it went on from the picture on show";
    EXPECT_EQ(rates.count(), 1) << "no stop was shown";
    EXPECT_EQ(errors.count(), 0);
    real.togglePlay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return numberedproxy::timecodeAt(real.time()) == numberedproxy::timecodeOf(shown); },
                                kFailureWaitMs))
        << "timecode " << numberedproxy::timecodeAt(real.time()).toStdString() << ", picture " << shown;
}
