/*
 * Tests WindowPlan, which cuts a recording into overlapping detector windows. seam picks where one
 * window hands over to the next, and join adds a window's regions to what is already found. walk
 * runs a whole plan against known speech, with heard in the place of the detector. The checks are
 * that every region comes back once and whole, and that the windows cover every sample while
 * moving forward.
 */
#include "RegionPrint.h"
#include "pipeline/SpeechDetection.h"

#include <gtest/gtest.h>

#include <ostream>

using QualityControl::Region;
using SpeechDetection::WindowPlan;
using SpeechDetection::Windows;

namespace {

constexpr double kRate = QualityControl::kSampleRate;

// A window of 20 s whose last 3 s are not trusted: the seam lies in [10, 17].
TEST(DetectionWindows, SeamInTheLatestSilenceOfTheTrustedPart)
{
    const Windows w{20, 3, 0.8};
    const struct {
        const char *name;
        QList<Region> found;
        double seam;
    } cases[] = {
        {"no speech", {}, 13.5},
        {"latest silence wins", {{2, 8}, {11, 12}, {14, 19}}, 13},
        {"silence clipped to the trusted part", {{2, 16.5}}, 16.75},
        {"silence before the middle is too early", {{2, 4}, {5, 19.5}}, 17},
        {"speech through the trusted end", {{9, 20}}, 17},
        {"a region ending at the window's end", {{1, 11}, {15, 20}}, 13},
    };
    // With no speech the seam is the middle of [10, 17], which is 13.5. Otherwise it is the middle
    // of the latest silence inside that span: 12 to 14 gives 13, and 16.5 to the trusted end 17
    // gives 16.75. When no silence lies at 10 or later, as with speech running through 17, the
    // seam is 17.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(WindowPlan::seam(c.found, 0, 20, w), c.seam) << c.name;
    // The same window further on: times are the recording's.
    EXPECT_DOUBLE_EQ(WindowPlan::seam({{102, 108}, {111, 112}, {114, 119}}, 100, 120, w), 113);
}

TEST(DetectionWindows, JoinKeepsTheWindowsPartAndMergesAtTheSeam)
{
    const struct {
        const char *name;
        QList<Region> joined;
        QList<Region> found;
        double from, to;
        QList<Region> result;
    } cases[] = {
        {"clipped to its part", {}, {{1, 3}, {5, 12}, {14, 15}}, 2, 10, {{2, 3}, {5, 10}}},
        {"a region cut at the seam is whole again", {{5, 10}}, {{9.5, 12}}, 10, 30, {{5, 12}}},
        {"a short pause across the seam closes", {{5, 9.5}}, {{10.25, 12}}, 10, 30, {{5, 12}}},
        {"a longer pause stays", {{5, 9.5}}, {{10.5, 12}}, 10, 30, {{5, 9.5}, {10.5, 12}}},
        {"before the seam belongs to the earlier window", {{1, 2}}, {{3, 4}, {11, 12}}, 10, 30, {{1, 2}, {11, 12}}},
        {"nothing in its part", {{1, 2}}, {{3, 4}}, 10, 30, {{1, 2}}},
    };
    // from is the previous seam and to the end of this window's part. Found regions are clipped to
    // [from, to], and one reaching back across from is joined to the last joined region. A pause
    // at the seam shorter than 0.8 s is closed: 9.5 to 10.25 (0.75 s) closes, while 9.5 to 10.5
    // (1.0 s) stays.
    for (const auto &c : cases) {
        QList<Region> joined = c.joined;
        WindowPlan::join(joined, c.found, c.from, c.to, 0.8);
        EXPECT_EQ(joined, c.result) << c.name;
    }
}

// What the detector would say of a window: the speech within it, cut at its
// edges (speech going on past the end is cut there).
QList<Region> heard(const QList<Region> &speech, double start, double end)
{
    QList<Region> out;
    // The strict comparisons leave out a region that only touches the window at one edge.
    for (const Region &r : speech)
        if (r.start < end && r.end > start)
            out.append({std::max(r.start, start), std::min(r.end, end)});
    return out;
}

struct Walk {
    QList<Region> regions;
    // Each window's first and last sample, in the order the plan produced them.
    QList<std::pair<qint64, qint64>> windows;
};

Walk walk(const QList<Region> &speech, double seconds, const Windows &w)
{
    WindowPlan plan(qint64(seconds * kRate), w);
    Walk out;
    // A window is recorded before take, so the final window, for which take returns false, is
    // listed too. The cap stops a plan that makes no progress from looping forever.
    do {
        out.windows.append({plan.first(), plan.last()});
        if (out.windows.size() > 1000)
            break; // no progress: the assertions below tell
    } while (plan.take(heard(speech, double(plan.first()) / kRate, double(plan.last()) / kRate)));
    out.regions = plan.regions();
    return out;
}

TEST(DetectionWindows, RegionsAcrossWindowEdgesAreFoundOnceAndWhole)
{
    const Windows w{20, 3, 0.8};
    const struct {
        const char *name;
        double seconds;
        QList<Region> speech;
    } cases[] = {
        {"shorter than a window", 15, {{1, 4}, {6, 14.5}}},
        {"exactly one window", 20, {{1, 4}, {6, 20}}},
        {"across the first window's end", 50, {{2, 5}, {16, 24}, {30, 31}, {45, 49}}},
        {"turns and pauses", 95, {{1, 3}, {4, 7.5}, {9, 15}, {17, 22}, {25, 26}, {28, 41}, {43, 60}, {61, 90}}},
        {"one region longer than two windows", 70, {{3, 55}, {57, 58}}},
        {"speech from start to end", 65, {{0, 65}}},
        {"no speech", 45, {}},
        {"speech only after a long silence", 80, {{71, 79}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Walk result = walk(c.speech, c.seconds, w);
        // The joined result must equal the spoken regions exactly, with no region split at a seam
        // or found twice.
        EXPECT_EQ(result.regions, c.speech);
        // Windows of bounded length that leave no sample out and move on.
        ASSERT_LE(result.windows.size(), 1000);
        EXPECT_EQ(result.windows.first().first, 0);
        EXPECT_EQ(result.windows.last().second, qint64(c.seconds * kRate));
        for (qsizetype i = 0; i < result.windows.size(); ++i) {
            const auto [first, last] = result.windows[i];
            EXPECT_LE(last - first, qint64(w.length * kRate));
            if (i > 0) {
                // Each window starts after the previous start and before the previous end, so
                // consecutive windows overlap and the plan always advances.
                EXPECT_GT(first, result.windows[i - 1].first);
                EXPECT_LT(first, result.windows[i - 1].second);
            }
        }
    }
}

TEST(DetectionWindows, ARecordingWithinOneWindowIsOneRun)
{
    // With default settings, up to 300 s of samples fits a single window, an empty recording
    // included; one sample more needs a second window.
    for (const double seconds : {0.0, 1.0, 300.0}) {
        const WindowPlan plan(qint64(seconds * kRate), Windows{});
        EXPECT_TRUE(plan.single()) << seconds;
    }
    EXPECT_FALSE(WindowPlan(qint64(300 * kRate) + 1, Windows{}).single());
}

} // namespace
