#include "NumberedProxy.h"

#include "editor/PlayerController.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The real engine on the application's own proxy of a film whose every
// picture carries its own number: the picture on show is always the one the
// position's timecode names.
namespace {

using numberedproxy::kFps;
using numberedproxy::numberOf;
using numberedproxy::timecodeAt;
using numberedproxy::timecodeOf;

using numberedproxy::kWaitMs;

struct PausedPictureTest : numberedproxy::Suite {

    PlayerController player;
    QVideoSink sink;
    int shown = -1;  // the number of the picture on show
    int arrived = 0; // pictures come since the count was reset

    void SetUp() override
    {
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0 && arrived > 0; }, kWaitMs));
    }

    QString timecode() const { return timecodeAt(player.time()); }
};

} // namespace

TEST_F(PausedPictureTest, TheFileOpensOnItsFirstPictureNamedByTheTimecode)
{
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(timecode().toStdString(), "10:00:00:00");
    EXPECT_FALSE(player.isPlaying());
}

// A seek shows the picture of the time asked for, and the timecode names it.
TEST_F(PausedPictureTest, ASeekShowsThePictureItsTimecodeNames)
{
    for (const double at : {3.0, 3.03, 6.48, 10.0, 0.5, 0.0, 13.0}) {
        const int expected = int(std::floor(at * kFps + 1e-6));
        arrived = 0;
        player.seek(at);
        // A seek within the frame on show needs no new picture.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown == expected; }, kWaitMs))
            << "seek to " << at << ": picture " << shown;
        EXPECT_EQ(timecode().toStdString(), timecodeOf(shown).toStdString()) << "seek to " << at;
    }
}

// Pausing a playing film, again and again: the picture the engine leaves on
// show after the pause is the one whose timecode the player reports, and a
// step either way moves both by one.
TEST_F(PausedPictureTest, APausedPlayerShowsTheFrameOfItsTimecode)
{
    for (const double until : {2.0, 4.5, 7.0, 9.5}) {
        player.togglePlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() >= until; }, kWaitMs))
            << "waited for " << until << ", " << (player.isPlaying() ? "playing" : "stopped") << " at " << player.time();
        arrived = 0;
        player.togglePlay();
        ASSERT_FALSE(player.isPlaying());
        // The engine shows one more picture once paused.
        EXPECT_TRUE(QTest::qWaitFor([&] { return arrived > 0 && timecode() == timecodeOf(shown); }, kWaitMs))
            << "paused at " << until << ": timecode " << timecode().toStdString() << ", picture " << shown;
        const int picture = shown;
        for (const int step : {+1, -1, -1}) {
            const int from = shown;
            arrived = 0;
            player.step(step, kFps);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return arrived > 0 && shown == from + step && timecode() == timecodeOf(from + step); },
                kWaitMs))
                << "stepped " << step << " from picture " << from << ": picture " << shown << ", timecode "
                << timecode().toStdString();
        }
        EXPECT_EQ(shown, picture - 1);
    }
}

// A picture built anew while paused (the window rebuilt in another
// language, the editor shown again after speaker detection) shows the frame
// at the playhead at once, wherever it rests.
TEST_F(PausedPictureTest, ANewPictureShowsThePlayhead)
{
    for (const double at : {3.0, 3.03, 6.48}) {
        const int frame = int(std::floor(at * kFps + 1e-6));
        player.seek(at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown == frame; }, kWaitMs)) << at;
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
            EXPECT_TRUE(QTest::qWaitFor([&] { return got == frame; }, kWaitMs))
                << at << (gapBetween ? " after a gap" : "") << ": picture " << got;
            EXPECT_EQ(timecode().toStdString(), timecodeOf(frame).toStdString());
            EXPECT_FALSE(player.isPlaying());
        }
        player.setVideoOutput(&sink);
    }
}
