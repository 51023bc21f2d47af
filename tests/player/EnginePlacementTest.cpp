#include "FakeMediaBackend.h"
#include "NumberedProxy.h"

#include "editor/PlayerController.h"
#include "editor/StillPictures.h"
#include "model/FrameTimes.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

// While paused, the picture is the application's own decode: steps, seeks
// and held-down keys never move the engine, which is placed once, on the
// frame on show, when playing starts.
namespace {

using numberedproxy::kFps;
using numberedproxy::numberOf;

using numberedproxy::kWaitMs;

struct EnginePlacement : numberedproxy::Suite {
    FakeMediaBackend *engine = nullptr;
    std::unique_ptr<PlayerController> player;
    QVideoSink sink;
    int shown = -1;

    void SetUp() override
    {
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        engine = new FakeMediaBackend;
        player = std::make_unique<PlayerController>(std::unique_ptr<MediaBackend>(engine));
        player->setFrameRate(numberedproxy::rate());
        player->setVideoOutput(&sink);
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, [this](const QVideoFrame &f) {
            if (f.isValid())
                shown = numberOf(f);
        });
        player->load(QUrl::fromLocalFile(film));
        engine->finishLoading(numberedproxy::kSeconds);
        // Decoded here once the picture's shape is known.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->pictureAspect() > 0 && shown == 0; }, kWaitMs));
        engine->seeks = 0;
    }

    qint64 named() const { return FrameTimes::frameAt(numberedproxy::rate(), player->pictureTime()); }
};

} // namespace

TEST_F(EnginePlacement, PausedMovesLeaveTheEngineAndPlayPlacesItOnce)
{
    // Held down: 25 steps in a row, then a seek and steps back.
    for (int i = 0; i < 25; ++i)
        player->step(+1, kFps);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 25 && named() == 25; }, kWaitMs)) << "picture " << shown;
    player->seek(6.48);
    player->step(-1, kFps);
    player->step(-1, kFps);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 160 && named() == 160; }, kWaitMs)) << "picture " << shown;
    EXPECT_EQ(engine->seeks, 0);
    EXPECT_FALSE(engine->isPlaying());

    // Play starts from the frame on show.
    player->togglePlay();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->seeks, 1);
    EXPECT_DOUBLE_EQ(engine->pos, 160.0 / kFps);
    EXPECT_TRUE(engine->lastSeekExact);

    // Paused on the picture the engine showed last, the next steps leave it again.
    engine->pos = 6.6;
    engine->showPicture(6.6);
    player->togglePlay();
    EXPECT_DOUBLE_EQ(player->time(), 6.6);
    player->step(+1, kFps);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 166 && named() == 166; }, kWaitMs)) << "picture " << shown;
    EXPECT_EQ(engine->seeks, 1);
    // Played again from where the picture stands.
    player->togglePlay();
    EXPECT_EQ(engine->seeks, 2);
    EXPECT_DOUBLE_EQ(engine->pos, 166.0 / kFps);
    player->pause();
}

// Paused on the picture it stopped on: playing again needs no seek.
TEST_F(EnginePlacement, PlayingOnFromAPauseLeavesTheEngineWhereItIs)
{
    player->togglePlay();
    engine->pos = 2.0;
    engine->showPicture(2.0);
    player->togglePlay();
    EXPECT_DOUBLE_EQ(player->time(), 2.0);
    player->togglePlay();
    EXPECT_EQ(engine->seeks, 0);
    EXPECT_TRUE(engine->isPlaying());
}

// Stopped on the end while the engine showed an earlier picture last (it
// dropped the last ones), the last is decoded; played again before that
// came, its answer is set aside. The next stop on the end asks again, and
// the last picture shows with its timecode.
TEST_F(EnginePlacement, APictureSetAsideWhilePlayingIsAskedForAgain)
{
    ASSERT_TRUE(player->lastPosition());
    const double last = *player->lastPosition();
    const qint64 lastFrame = FrameTimes::frameAt(numberedproxy::rate(), last);
    const double earlier = last - 0.4;

    player->togglePlay();
    ASSERT_TRUE(player->isPlaying());
    engine->showPicture(earlier);
    engine->pos = engine->dur;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, kWaitMs));
    EXPECT_DOUBLE_EQ(player->time(), last);
    // Played from the last picture, in the same turn: there is nothing
    // after it, so that play ends there at once too.
    engine->pos = last;
    player->play();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == lastFrame && named() == lastFrame; }, kWaitMs))
        << "picture " << shown << ", timecode on frame " << named() << ", last " << lastFrame;
}

// The engine plays on past the last picture and never says that it ended
// (seen with a sound server), its position short of the film's end: the play
// stops on the last picture once it shows or its time is reached, and not a
// frame before; the engine stops with it, and Space then shows the opening
// picture at once and plays from it. A second Space before the engine shows the start pauses
// on the opening picture.
TEST_F(EnginePlacement, APlayStopsOnTheLastPictureWhateverTheEngineSays)
{
    const double last = 13.96;
    struct Case {
        const char *what;
        double position; // the engine's, in whole milliseconds
        double picture;  // the engine's picture on show
        bool stops;
    };
    const Case cases[] = {
        {"position on the last picture's start, picture a frame behind", 13.960, 13.92, true},
        {"last picture on show, position lagging", 13.900, last, true},
        {"one frame before the last", 13.930, 13.92, false},
        // The engine's clock there, its pictures late: the play goes on until
        // they come (or the engine ends), not Play over an earlier picture.
        {"position on the last picture's start, pictures 0.72 s behind", 13.960, 13.24, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        player->seek(12.0);
        player->togglePlay();
        ASSERT_TRUE(player->isPlaying());
        engine->showPicture(12.0);
        engine->pos = c.position;
        engine->showPicture(c.picture);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying() || player->time() >= c.position; }, kWaitMs));
        EXPECT_EQ(!player->isPlaying(), c.stops);
        // A play that ends stops its engine: nothing plays after the end.
        EXPECT_EQ(engine->isPlaying(), !c.stops);
        if (!c.stops) {
            player->pause();
            continue;
        }
        EXPECT_DOUBLE_EQ(player->time(), last);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 349 && named() == 349; }, kWaitMs)) << "picture " << shown;

        // Space on the last picture: the opening picture at once, and a play
        // from it (the engine stopped at its end is loaded anew first).
        player->togglePlay();
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(named(), 0);
        EXPECT_TRUE(player->isPlaying());
        // Space again before the engine showed it: paused there.
        player->togglePlay();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->time(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 0 && named() == 0; }, kWaitMs)) << "picture " << shown;
    }
}

// A place asked for while playing (a word clicked), and a pause before the
// engine shows it: picture, timecode and position rest together on the
// picture on show, and a step goes on from that picture.
TEST_F(EnginePlacement, APauseBeforeTheEngineLandsRestsOnThePictureOnShow)
{
    player->togglePlay();
    engine->pos = 1.0;
    engine->showPicture(1.0);
    ASSERT_EQ(named(), 25);
    player->seek(4.0);
    EXPECT_DOUBLE_EQ(player->time(), 4.0); // the slider goes there at once
    player->togglePlay();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->time(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 25 && named() == 25; }, kWaitMs)) << "picture " << shown;
    player->step(+1, kFps);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 26 && named() == 26; }, kWaitMs)) << "picture " << shown;
    // Played again from there, the engine placed on it.
    player->togglePlay();
    EXPECT_DOUBLE_EQ(engine->pos, 26.0 / kFps);
    player->pause();
}

// The position moved before the file's pictures could be decoded (a proxy
// taken up again where it was): the opening picture is at hand all the same,
// so Space on the last picture shows it at once and a second Space rests there.
TEST_F(EnginePlacement, TheOpeningPictureIsAtHandWhereverTheFileOpened)
{
    player->load(QUrl());
    player->load(QUrl::fromLocalFile(film));
    engine->finishLoading(numberedproxy::kSeconds);
    player->seek(13.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown == 325 && named() == 325; }, kWaitMs)) << "picture " << shown;
    player->togglePlay();
    ASSERT_TRUE(player->isPlaying());
    engine->pos = 13.96;
    engine->showPicture(13.96);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, kWaitMs));

    player->togglePlay();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(named(), 0);
    EXPECT_TRUE(player->isPlaying());
    player->togglePlay();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->time(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 0 && named() == 0; }, kWaitMs)) << "picture " << shown;
}
