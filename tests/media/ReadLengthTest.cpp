// What the proxy stage reads of a source: the working WAV's and the proxy's
// own lengths, and ffmpeg's decoding errors, on files cut short, damaged in
// the middle, and whole.

#include "CutAudio.h"
#include "CutMedia.h"
#include "MediaTestSupport.h"
#include "TestMedia.h"

#include "pipeline/MediaProbe.h"
#include "pipeline/Proxy.h"
#include "pipeline/ToolProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using File = Proxy::Reading::File;

TEST(ReadLength, DecodingErrorsInFfmpegsOwnWords)
{
    const struct {
        const char *line;
        bool error;
    } cases[] = {
        {"Error while decoding stream #0:1: Invalid data found when processing input", true},
        {"[h264 @ 0x55d] error while decoding MB 4 7, bytestream -5", true},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55e2] stream 1, offset 0x7e565: partial file", true},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55e2] Packet corrupt (stream = 1, dts = 863232).", true},
        {"/media/card/A001.mp4: corrupt input packet in stream 1", true},
        {"x265 [warning]: Source height < 720p; disabling lookahead-slices", false},
        {"[mov @ 0x5594] Starting second pass: moving the moov atom to the beginning of the file", false},
        {"frame=  450 fps= 78 q=36.0 Lsize=     381kB time=00:00:17.98 bitrate= 173.6kbits/s speed=3.13x", false},
        {"[aac @ 0x55e] Qavg: 63694.578", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Proxy::reportsDecodingErrors(QStringLiteral("Input #0, mov\n") + QString::fromUtf8(c.line) + "\n"),
                  c.error)
            << c.line;
    EXPECT_EQ(Proxy::shortestStream("video,41.000000\naudio,17.984000\ndata,41.000000\n"), 17.984);
    EXPECT_EQ(Proxy::shortestStream("audio,N/A\nvideo,9.96\n"), 9.96);
    EXPECT_EQ(Proxy::shortestStream("data,3.0\n"), std::nullopt);
    // What the source promises: its chosen audio stream (a camera's may end
    // before the picture), and its picture for the proxy.
    EXPECT_EQ(Proxy::promisedLength("video,15.000000\naudio,13.900000\ndata,15.0\n", 0, false), 13.9);
    EXPECT_EQ(Proxy::promisedLength("video,15.000000\naudio,16.0\n", 0, true), 15.0);
    EXPECT_EQ(Proxy::promisedLength("video,10.0\naudio,N/A\naudio,9.5\n", 1, false), 9.5);
    EXPECT_EQ(Proxy::promisedLength("video,N/A\naudio,N/A\n", 0, true), std::nullopt);
}

// The WAV's reading starts afresh; the proxy's keeps the shorter length and
// any error; within a second of the probed length nothing is said.
TEST(ReadLength, TheItemKeepsTheWorstOfItsFiles)
{
    MediaItem item;
    item.info.duration = 41.0;
    const auto after = [&](File file, std::optional<double> seconds, bool errors) {
        item.shortRead = Proxy::shortRead(item, Proxy::Reading{file, seconds, errors});
        return item.shortRead;
    };
    EXPECT_EQ(after(File::Audio, 40.1, false), std::nullopt);
    EXPECT_EQ(after(File::Proxy, 41.0, false), std::nullopt);
    EXPECT_EQ(after(File::Audio, 18.6, true), (ShortRead{18.6, 41.0, true}));
    EXPECT_EQ(after(File::Proxy, 18.0, false), (ShortRead{18.0, 41.0, true}));
    EXPECT_EQ(after(File::Proxy, std::nullopt, false), (ShortRead{18.0, 41.0, true})) << "a proxy not measured";
    EXPECT_EQ(after(File::Audio, 41.0, false), std::nullopt) << "a new reading of the source";
    EXPECT_EQ(after(File::Proxy, 41.0, true), (ShortRead{41.0, 41.0, true}));
    item.info.duration = 0; // no length probed: nothing to fall short of
    EXPECT_EQ(after(File::Audio, 3.0, false), std::nullopt);
}

struct ReadRun : ::testing::Test {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<ToolProcess>> runs;

    // Both files of `source` as the job makes them, and what each read.
    std::vector<Proxy::Reading> build(const QString &source)
    {
        MediaItem item = probedItem(source);
        std::vector<Proxy::Reading> read;
        Proxy::Callbacks callbacks;
        callbacks.newProcess = [&] { return runs.emplace_back(std::make_unique<ToolProcess>()).get(); };
        callbacks.read = [&](const Proxy::Reading &r) { read.push_back(r); };
        valueOf(await(Proxy::makeProxy(item, dir.path(), dir.filePath(QStringLiteral("audio16k.wav")), callbacks),
                      std::chrono::minutes(10)));
        return read;
    }
};

// A file cut at 45 % with its index first: ffmpeg ends well with what it
// could read, and both files measure that, not the probed 10 s.
TEST_F(ReadRun, ACutFileReadsShortWithErrors)
{
    const QString source = CutMedia::cut(TestMedia::sharedDir(), CutMedia::Index::First, 45);
    const std::vector<Proxy::Reading> read = build(source);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].file, File::Audio);
    EXPECT_EQ(read[1].file, File::Proxy);
    for (const Proxy::Reading &r : read) {
        ASSERT_TRUE(r.seconds);
        EXPECT_GT(*r.seconds, 2.0);
        EXPECT_LT(*r.seconds, 6.0);
    }
    EXPECT_TRUE(read[0].decodingErrors);
    EXPECT_NEAR(*read[0].seconds, Proxy::wavSeconds(dir.filePath(QStringLiteral("audio16k.wav"))), 1e-9);
}

TEST_F(ReadRun, ADamagedMiddleIsReportedAndAWholeFileIsNot)
{
    const std::vector<Proxy::Reading> damaged = build(CutMedia::damaged(TestMedia::sharedDir()));
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_TRUE(damaged[0].decodingErrors);
    EXPECT_TRUE(damaged[1].decodingErrors);

    const std::vector<Proxy::Reading> whole = build(CutMedia::whole(TestMedia::sharedDir(), CutMedia::Index::First));
    ASSERT_EQ(whole.size(), 2u);
    for (const Proxy::Reading &r : whole) {
        ASSERT_TRUE(r.seconds);
        EXPECT_NEAR(*r.seconds, 10.0, 0.1);
        EXPECT_FALSE(r.decodingErrors);
    }
}

// Sound files whose length ffprobe measures from what is there: a cut Ogg
// file says that its end is missing, a cut WAV's header what it was meant
// to hold; whole ones say nothing of the kind.
TEST_F(ReadRun, ACutOggOrWavTellsWhatItLost)
{
    const QString shared = TestMedia::sharedDir();
    const struct {
        const char *what;
        QString source;
        double seconds;                // what both files read
        std::optional<double> promise; // what both readings expect
        bool endMissing;
    } cases[] = {
        {"Opus cut at 50 %", CutAudio::cut(shared, CutAudio::Kind::Opus, 50), 0, std::nullopt, true},
        {"Vorbis cut at 50 %", CutAudio::cut(shared, CutAudio::Kind::Vorbis, 50), 0, std::nullopt, true},
        {"WAV cut at 50 %", CutAudio::cut(shared, CutAudio::Kind::Wav, 50), 5.0, 10.0, false},
        {"whole Opus", CutAudio::whole(shared, CutAudio::Kind::Opus), 10.0, std::nullopt, false},
        {"whole WAV", CutAudio::whole(shared, CutAudio::Kind::Wav), 10.0, 10.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Proxy::Reading> read = build(c.source);
        ASSERT_EQ(read.size(), 2u);
        for (const Proxy::Reading &r : read) {
            ASSERT_TRUE(r.seconds);
            if (c.seconds > 0) { // an Ogg file's bytes are not its seconds
                EXPECT_NEAR(*r.seconds, c.seconds, 0.6);
            }
            EXPECT_LT(*r.seconds, 10.1);
            EXPECT_EQ(r.endMissing, c.endMissing);
            if (c.promise) {
                ASSERT_TRUE(r.expected);
                EXPECT_NEAR(*r.expected, *c.promise, 0.01);
            }
        }
    }
}

// Cut before its index, a file cannot be read at all: the probe says so.
TEST(ReadLength, ACutFileWithoutItsIndexIsRefusedByTheProbe)
{
    const LanguageGuard english(QStringLiteral("en"));
    const QString source = CutMedia::cut(TestMedia::sharedDir(), CutMedia::Index::Last, 45);
    try {
        valueOf(await(MediaProbe::probe(source), std::chrono::minutes(5)));
        FAIL() << "read";
    } catch (const ToolError &error) {
        EXPECT_TRUE(error.message().startsWith("This file is not a readable audio or video file.\nffprobe (1): "))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains("moov atom not found")) << error.message().toStdString();
    }
}

} // namespace
