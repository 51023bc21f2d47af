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

constexpr int kWaitMs = 30000;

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
    auto *stills = player->findChild<StillPictures *>();
    ASSERT_NE(stills, nullptr);
    QSignalSpy answers(stills, &StillPictures::ready);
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
    // Played on from the last picture, in the same turn.
    engine->pos = last;
    player->play();
    ASSERT_TRUE(player->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.count() > 0; }, kWaitMs));

    engine->pos = engine->dur;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == lastFrame && named() == lastFrame; }, kWaitMs))
        << "picture " << shown << ", timecode on frame " << named() << ", last " << lastFrame;
}
