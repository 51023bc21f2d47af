#include "FakeMediaBackend.h"
#include "editor/PlayerController.h"

#include <QSignalSpy>
#include <QTest>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Not files: the fake engine plays them, and nothing is read from disk.
const QUrl kClipA(QStringLiteral("test:/media/a.mp4"));
const QUrl kClipB(QStringLiteral("test:/media/b.mp4"));

struct Player {
    FakeMediaBackend *engine;
    PlayerController controller;

    explicit Player(double duration = 10, bool reverse = false)
        : engine(new FakeMediaBackend), controller(std::unique_ptr<MediaBackend>(engine))
    {
        engine->reverse = reverse;
        controller.load(kClipA);
        if (duration > 0)
            engine->finishLoading(duration);
    }
};

QList<double> reportedTimes(const QSignalSpy &spy)
{
    QList<double> out;
    for (const auto &args : spy)
        out << args.at(0).toDouble();
    return out;
}

} // namespace

namespace {

// Returns once the timers due within `ms` from now have fired: a timer due
// later fires after them, however late the machine runs.
void passTimersOf(int ms)
{
    bool passed = false;
    QTimer::singleShot(ms, QCoreApplication::instance(), [&passed] { passed = true; });
    while (!passed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

TEST(PlayerSeek, ClampsAndReportsAtOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double duration, asked, expected; };
    const Case cases[] = {
        {10, 4.5, 4.5}, {10, -3, 0}, {10, nan, 0}, {10, inf, 0},
        {10, 12, 9.96}, {10, 10, 9.96}, {10, 9.97, 9.96}, // past or on the end: the last frame (25 fps)
        {10, 9.959, 9.959},
        {0, 12, 12},  // duration not known yet: no upper bound
    };
    for (const Case &c : cases) {
        Player p(c.duration);
        QSignalSpy spy(&p.controller, &PlayerController::timeChanged);
        p.controller.seek(c.asked, false);
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(p.controller.time(), c.expected);
        EXPECT_EQ(p.engine->pos, c.expected);
        EXPECT_FALSE(p.engine->lastSeekExact);
        EXPECT_EQ(reportedTimes(spy), QList<double>{c.expected});
    }
}

TEST(PlayerSeek, WithoutMediaStillPublishesTheTime)
{
    PlayerController controller(std::make_unique<FakeMediaBackend>());
    QSignalSpy spy(&controller, &PlayerController::timeChanged);
    controller.seek(3);
    EXPECT_EQ(controller.time(), 3);
    EXPECT_EQ(spy.count(), 1);
}

TEST(PlayerToggle, RestartsOnlyWithinTheLastTwentiethOfASecond)
{
    struct Case { double duration, at; bool restarts; };
    const Case cases[] = {
        {10, 10 - 0.04, true},
        {10, 10 - 0.06, false},
        {10, 10, true},
        {0, 9.96, false},  // duration still unknown
    };
    for (const Case &c : cases) {
        Player p(c.duration);
        p.controller.seek(c.at);
        p.controller.togglePlay();
        SCOPED_TRACE(c.at);
        EXPECT_EQ(p.controller.rate(), 1.0f);
        EXPECT_TRUE(p.engine->isPlaying());
        EXPECT_EQ(p.controller.time(), c.restarts ? 0 : c.at);
        EXPECT_EQ(p.engine->pos, c.restarts ? 0 : c.at);
    }
}

// The sound of a proxy runs on past its last picture (whole AAC frames):
// the end is the last picture's, for seeks, steps and the restart rule.
TEST(PlayerEnd, TheLastPictureEndsTheFileWhenTheSoundRunsOn)
{
    Player p(10.016);
    p.engine->pictures = 10.0;
    p.controller.seek(12);
    EXPECT_DOUBLE_EQ(p.controller.time(), 9.96); // frame 249, not 250 which has no picture
    p.controller.step(1, 25);
    EXPECT_DOUBLE_EQ(p.engine->pos, 9.96);
    p.controller.togglePlay();
    EXPECT_EQ(p.engine->pos, 0); // at the end: from the start again
    EXPECT_TRUE(p.controller.isPlaying());
}

TEST(PlayerToggle, PausesWhilePlayingAndResumesAtRateOne)
{
    Player p;
    QSignalSpy rates(&p.controller, &PlayerController::rateChanged);
    p.controller.setRate(4);
    p.controller.togglePlay();
    EXPECT_FALSE(p.controller.isPlaying());
    p.controller.togglePlay();
    EXPECT_EQ(p.controller.rate(), 1.0f);
    QList<float> seen;
    for (const auto &args : rates)
        seen << args.at(0).toFloat();
    EXPECT_EQ(seen, (QList<float>{4, 0, 1}));
}

TEST(PlayerShuttle, JPlaysBackwardsFasterAndFaster)
{
    Player p(10, /*reverse=*/true);
    p.controller.setRate(2);  // forward playback turns straight to -1
    QList<float> rates;
    for (int i = 0; i < 5; ++i) {
        p.controller.pressJ();
        rates << p.controller.rate();
    }
    EXPECT_EQ(rates, (QList<float>{-1, -2, -4, -8, -8}));
}

TEST(PlayerShuttle, JWithoutReverseJumpsBackFiveSecondsNeverBeforeZero)
{
    Player p(20);
    p.controller.seek(12);
    p.controller.setRate(1);
    QList<double> times;
    for (int i = 0; i < 3; ++i) {
        p.controller.pressJ();
        times << p.controller.time();
        EXPECT_TRUE(p.engine->lastSeekExact);
    }
    EXPECT_EQ(times, (QList<double>{7, 2, 0}));
    EXPECT_EQ(p.controller.rate(), 1.0f);  // the shuttle leaves playback going
}

TEST(PlayerShuttle, JWithoutMediaJumpsBackEvenOnAReverseEngine)
{
    auto *engine = new FakeMediaBackend;
    engine->reverse = true;
    PlayerController controller{std::unique_ptr<MediaBackend>(engine)};
    controller.seek(8);
    controller.pressJ();
    EXPECT_EQ(controller.time(), 3);
    EXPECT_EQ(controller.rate(), 0.0f);
}

TEST(PlayerShuttle, SetRateFollowsTheEngine)
{
    Player p;
    p.controller.setRate(-1);  // no reverse playback here
    EXPECT_EQ(p.controller.rate(), 0.0f);
    p.controller.setRate(std::nanf(""));
    EXPECT_EQ(p.controller.rate(), 0.0f);
    p.controller.setRate(8);
    EXPECT_EQ(p.controller.rate(), 8.0f);
    p.controller.setRate(0);
    EXPECT_FALSE(p.controller.isPlaying());

    PlayerController empty(std::make_unique<FakeMediaBackend>());
    empty.setRate(1);
    EXPECT_FALSE(empty.isPlaying());
}

TEST(PlayerReports, ThirtyTimesASecondWhilePlayingOnly)
{
    Player p;
    QSignalSpy spy(&p.controller, &PlayerController::timeChanged);
    p.controller.togglePlay();
    ASSERT_EQ(reportedTimes(spy), QList<double>{0});  // playback starting is a report
    p.engine->pos = 1.5;
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.last().at(0).toDouble(), 1.5);
    EXPECT_EQ(p.controller.time(), 1.5);

    p.engine->pos = std::nan("");
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.last().at(0).toDouble(), 0.0);

    p.engine->pos = 2;
    p.controller.pause();
    const int afterPause = spy.count();
    EXPECT_EQ(spy.last().at(0).toDouble(), 2.0);  // stopping is a report too
    passTimersOf(100); // a report ticking every 33 ms would come first
    EXPECT_EQ(spy.count(), afterPause);
}

// However the engine ends (it stops on the end, stops a moment before it
// says it rests there, or plays on with the sound), the player stops on the
// last picture (9.96 s at 25 fps), names it once and never a frame past it.
TEST(PlayerReports, TheEndOfTheMediaStopsAtTheLastPicture)
{
    enum class End { Stops, SettlesLate, PlaysOn };
    for (const End end : {End::Stops, End::SettlesLate, End::PlaysOn}) {
        SCOPED_TRACE(int(end));
        Player p;
        QSignalSpy rates(&p.controller, &PlayerController::rateChanged);
        QSignalSpy times(&p.controller, &PlayerController::timeChanged);
        p.controller.togglePlay();
        if (end == End::SettlesLate) {  // stops a moment before it reports resting on the end
            p.engine->pos = 9.97;
            p.engine->pause();
            p.engine->pos = 10;
            emit p.engine->positionChanged(10);
        } else if (end == End::PlaysOn) { // still playing past the pictures: the next report stops it
            p.engine->pos = 10.016;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !p.controller.isPlaying(); }, 60000));
        } else {
            p.engine->reachEnd();
        }
        EXPECT_FALSE(p.engine->isPlaying());
        EXPECT_EQ(p.controller.rate(), 0.0f);
        ASSERT_FALSE(rates.isEmpty());
        EXPECT_EQ(rates.last().at(0).toFloat(), 0.0f);
        EXPECT_DOUBLE_EQ(p.controller.time(), 9.96);
        EXPECT_DOUBLE_EQ(p.controller.pictureTime(), 9.96);
        EXPECT_EQ(reportedTimes(times).count(9.96), 1);
        for (const double t : reportedTimes(times))
            EXPECT_LE(t, 9.96);
        p.controller.togglePlay();  // play again starts over
        EXPECT_EQ(p.engine->pos, 0);
        EXPECT_EQ(p.controller.time(), 0);
        EXPECT_TRUE(p.controller.isPlaying());
    }
}

TEST(PlayerLoad, SameFileKeepsItsPlaceAnotherStartsAfresh)
{
    Player p(10);
    p.controller.seek(4);
    p.controller.load(kClipA);
    EXPECT_EQ(p.controller.time(), 4);
    EXPECT_EQ(p.engine->pos, 4);

    p.controller.setRate(1);
    QSignalSpy durations(&p.controller, &PlayerController::durationChanged);
    p.controller.load(kClipB);
    EXPECT_EQ(p.controller.source(), kClipB);
    EXPECT_EQ(p.controller.time(), 0);
    EXPECT_EQ(p.controller.rate(), 0.0f);
    EXPECT_EQ(p.controller.duration(), 0);  // not the previous file's any more
    p.engine->finishLoading(std::nan(""));
    EXPECT_EQ(p.controller.duration(), 0);
    p.engine->finishLoading(7.5);
    EXPECT_EQ(p.controller.duration(), 7.5);
    EXPECT_EQ(durations.count(), 2);  // 10 -> 0 -> 7.5
}

TEST(PlayerLoad, UnloadKeepsTimeAndDuration)
{
    Player p(10);
    p.controller.seek(6);
    p.controller.setRate(1);
    p.controller.load(QUrl());
    EXPECT_TRUE(p.controller.source().isEmpty());
    EXPECT_FALSE(p.controller.isPlaying());
    EXPECT_EQ(p.controller.time(), 6);
    EXPECT_EQ(p.controller.duration(), 10);
}

TEST(PlayerStep, LandsOnTheStartOfTheTargetFrame)
{
    struct Case { double pos; int frames; double fps, duration, expected; };
    const double ntsc = 30000.0 / 1001;
    const Case cases[] = {
        {0, 1, 25, 10, 0.04},
        {0.04, 1, 25, 10, 0.08},
        {0.05, -1, 25, 10, 0.0},     // from inside frame 1 back to frame 0
        {0, 1, ntsc, 10, 1001.0 / 30000},  // 33.37 ms, not a whole millisecond
        {0.034, 1, ntsc, 10, 2002.0 / 30000},
        {0.034, -1, ntsc, 10, 0.0},
        {289 * 1001.0 / 30000, 1, ntsc, 20, 290 * 1001.0 / 30000}, // from a frame's own start
        {0, -1, 25, 10, 0.0},
        {9.99, 1, 25, 10, 9.96},      // the last frame stays the last
        {10, 1, 25, 10, 9.96},
        {0, 1, 0, 10, 0.04},          // unknown rate: 25
        {1, 3, 24, 0, 1.125},         // duration unknown: no upper bound
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pos);
        SCOPED_TRACE(c.fps);
        EXPECT_NEAR(frameStepTarget(c.pos, c.frames, c.fps, c.duration), c.expected, 1e-9);
    }
}

TEST(PlayerStep, PausesAndReportsAFewMomentsLater)
{
    Player p;
    p.controller.seek(1);
    p.controller.setRate(1);
    QSignalSpy spy(&p.controller, &PlayerController::timeChanged);
    p.controller.step(1, 25);
    EXPECT_FALSE(p.controller.isPlaying());
    EXPECT_NEAR(p.engine->pos, 1.04, 1e-9);
    EXPECT_TRUE(p.engine->lastSeekExact);
    spy.clear();  // the pause's own report
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_NEAR(spy.last().at(0).toDouble(), 1.04, 1e-9);
    EXPECT_NEAR(p.controller.time(), 1.04, 1e-9);

    p.controller.load(QUrl());
    spy.clear();
    p.controller.step(1, 25);
    passTimersOf(100); // a report due 50 ms after the step would come first
    EXPECT_EQ(spy.count(), 0);
}

TEST(PlayerErrors, AFailureStopsAndIsReportedInTheInterfaceLanguage)
{
    Player p;
    p.controller.setRate(1);
    QSignalSpy errors(&p.controller, &PlayerController::errorOccurred);
    p.engine->fail(QStringLiteral("not a media file"));
    EXPECT_FALSE(p.controller.isPlaying());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.first().at(0).toString().contains(QStringLiteral("not a media file")));
}

// An engine that stops by itself far from the end, with no error, lost the
// play on its way (a loaded machine, the end of an earlier play told late):
// the play goes on from where it was. Stopping again at the same place, or
// near the end, it stops.
TEST(PlayerEngineStops, APlayTheEngineLosesGoesOnFromWhereItWas)
{
    Player p;
    QSignalSpy rates(&p.controller, &PlayerController::rateChanged);
    p.controller.togglePlay();
    p.engine->pos = 3.0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.controller.time() == 3.0; }, 60000));
    p.engine->pos = 3.4; // the engine's own word on where it stopped may be late
    p.engine->stopByItself();
    EXPECT_TRUE(p.controller.isPlaying());
    EXPECT_TRUE(p.engine->isPlaying());
    EXPECT_DOUBLE_EQ(p.engine->pos, 3.0);
    EXPECT_EQ(rates.count(), 1) << "no stop was shown";

    p.engine->stopByItself();
    EXPECT_FALSE(p.controller.isPlaying());
    EXPECT_DOUBLE_EQ(p.controller.time(), 3.0);
    ASSERT_EQ(rates.count(), 2);
    EXPECT_EQ(rates.last().at(0).toFloat(), 0.0f);

    // Played again, a loss at a new place goes on once more; near the end it stops.
    p.controller.togglePlay();
    p.engine->pos = 9.5;
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.controller.time() == 9.5; }, 60000));
    p.engine->stopByItself();
    EXPECT_FALSE(p.controller.isPlaying());
}

TEST(PlayerPlay, PlaysFromWhereItIsAndKeepsAForwardSpeed)
{
    Player p;
    p.controller.seek(9.96);
    p.controller.play(); // at the end: nothing lies after it, and play() never rewinds
    EXPECT_EQ(p.controller.rate(), 0);
    EXPECT_DOUBLE_EQ(p.controller.time(), 9.96);
    p.controller.seek(9.0);
    p.controller.play();
    EXPECT_EQ(p.controller.rate(), 1);
    EXPECT_DOUBLE_EQ(p.controller.time(), 9.0);
    p.controller.pressL();
    p.controller.play(); // already playing forwards at 2×: left as it is
    EXPECT_EQ(p.controller.rate(), 2);
    p.controller.pause();
    p.controller.play();
    EXPECT_EQ(p.controller.rate(), 1);

    PlayerController empty(std::unique_ptr<MediaBackend>(new FakeMediaBackend));
    empty.play(); // nothing loaded: nothing plays
    EXPECT_EQ(empty.rate(), 0);
}

TEST(PlayerVolume, ClampedKeptAcrossFilesAndAnnounced)
{
    Player p;
    QSignalSpy spy(&p.controller, &PlayerController::volumeChanged);
    EXPECT_EQ(p.controller.volume(), 1);
    struct Case { float asked, expected; };
    for (const Case c : {Case{0.5f, 0.5f}, Case{-1, 0}, Case{3, 1}, Case{std::nanf(""), 1}}) {
        p.controller.setVolume(c.asked);
        EXPECT_EQ(p.controller.volume(), c.expected) << c.asked;
        EXPECT_EQ(p.engine->volume(), c.expected) << c.asked;
    }
    EXPECT_EQ(spy.count(), 3); // the NaN changed nothing
    p.controller.setVolume(0.25f);
    p.controller.load(kClipB);
    EXPECT_EQ(p.controller.volume(), 0.25f);
}
