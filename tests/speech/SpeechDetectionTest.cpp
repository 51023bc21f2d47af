/*
 * Checks the speech-detection stage one step at a time. parseVAD turns detector text into regions
 * in seconds, and SpeechMap takes times in the speech-only audio back to the source. pieces groups
 * regions under a length limit, and writeSpeechWav builds a 16 kHz mono PCM file of just the
 * regions with silent gaps between them. regionsFromOutput uses the detector's output and the
 * recording's level to decide whether finding no segments means silence or a failure. The
 * SpeechWav fixture gives each test a fresh temporary folder, and DetectorOutput writes square
 * waves through writeSpeechWav itself, so the level checks read files in the form the pipeline
 * writes.
 */
#include "RegionPrint.h"
#include "model/Errors.h"
#include "pipeline/SpeechDetection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

using QualityControl::Region;

namespace {

// --- reading the detector's output ---

struct VADCase {
    // The name becomes the test's suffix through the lambda passed to INSTANTIATE_TEST_SUITE_P, so
    // it must be a valid identifier and unique among the cases.
    const char *name;
    QString text;
    // A duration of 0 turns clamping off, as NoDurationNoClamp shows; pad widens both ends, with
    // the start held at zero.
    double duration;
    double pad;
    QList<Region> regions;
};

class ParseVAD : public ::testing::TestWithParam<VADCase> {};

TEST_P(ParseVAD, GivesTheRegions)
{
    const VADCase &c = GetParam();
    // The 0.8 is the gap the merge cases are built around: regions 0.79 s apart become one, while
    // 0.80 or 0.81 s apart stay two.
    EXPECT_EQ(QualityControl::parseVAD(c.text, c.duration, c.pad, 0.8), c.regions);
}

// Times in the text are hundredths of a second, so start = 150 is 1.5 s. A segment index before
// them is ignored, a line saying stop instead of end is dropped, a missing comma still parses, and
// a start not below its end gives nothing. Against a 10 s duration, 9.0–10.5 ends at 10.0, and a
// region starting past the duration is dropped. With pad 0.25, 0.1–2.0 becomes −0.15, held at 0.0,
// to 2.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseVAD,
    ::testing::Values(
        VADCase{"IndexIsNotATime", "Speech segment 3: start = 150, end = 420\n", 60, 0, {{1.5, 4.2}}},
        VADCase{"NoEnd", "start = 150, stop = 420\nstart = 500 end = 600\n", 60, 0, {{5.0, 6.0}}},
        VADCase{"StartNotBelowEnd", "start = 420, end = 420\nstart = 500, end = 100\n", 60, 0, {}},
        VADCase{"OneNumber", "start = end = 420\n", 60, 0, {}},
        VADCase{"OddRunsSkipped", "seg . 1.2.3 start = 100, end = 200.\n", 60, 0, {{1.0, 2.0}}},
        VADCase{"GapBelowMergeGapCloses", "start = 100, end = 200\nstart = 279, end = 300\n", 60, 0, {{1.0, 3.0}}},
        VADCase{"GapAboveMergeGapStays", "start = 100, end = 200\nstart = 281, end = 300\n", 60, 0,
                {{1.0, 2.0}, {2.81, 3.0}}},
        VADCase{"GapEqualToMergeGapStays", "start = 50, end = 100\nstart = 180, end = 300\n", 60, 0,
                {{0.5, 1.0}, {1.8, 3.0}}},
        VADCase{"SortedAndOverlapsMerged", "start = 500, end = 600\nstart = 100, end = 550\n", 60, 0,
                {{1.0, 6.0}}},
        VADCase{"ClampedToTheDuration", "start = 900, end = 1050\n", 10, 0, {{9.0, 10.0}}},
        VADCase{"BeyondTheDurationIsDropped", "start = 7000, end = 8000\nstart = 100, end = 200\n", 60, 0,
                {{1.0, 2.0}}},
        VADCase{"NoDurationNoClamp", "start = 900, end = 1050\n", 0, 0, {{9.0, 10.5}}},
        VADCase{"PaddedStartNeverBelowZero", "start = 10, end = 200\n", 10, 0.25, {{0.0, 2.25}}},
        VADCase{"CarriageReturnsAndBlankLines", "\r\n\nstart = 100, end = 200\r\n\n", 60, 0, {{1.0, 2.0}}},
        VADCase{"Nothing", "whisper_init: loading model\n", 60, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The optional pointer reports whether any line was read as a segment line. A line with start =
// and end = but no numbers leaves it false; a zero-length segment sets it true.
TEST(ParseVAD, TellsWhetherAnySegmentLineWasRead)
{
    bool saw = true;
    QualityControl::parseVAD(QStringLiteral("loading model\nstart = end =\n"), 10, 0, 0.8, &saw);
    EXPECT_FALSE(saw);
    QualityControl::parseVAD(QStringLiteral("start = 5, end = 5\n"), 10, 0, 0.8, &saw);
    EXPECT_TRUE(saw); // understood, though it holds no speech
}

// --- the speech map ---

TEST(SpeechMap, TakesTimesBackToTheSource)
{
    // The speech-only audio holds a 0.6 s gap between regions, the 9600 samples at 16 kHz seen in
    // the WAV test. So the second region starts at 2 s of first region plus 0.6, which is 2.6.
    const QualityControl::SpeechMap map({{2, 4}, {10, 11}});
    EXPECT_EQ(map.offsets, (QList<double>{0, 2.6}));
    // Traced: 1 s into the first region maps to 2 + 1 = 3. 2.3 falls in the gap and maps to the
    // first region's end, 4. 3.1 is 0.5 s into the second region, so 10.5. Times past the end go
    // to 11, and negative times go to the first start, 2.
    const std::pair<double, double> cases[] = {{1, 3},     {2.3, 4},  {2.6, 10}, {3.1, 10.5},
                                               {50, 11},   {-1, 2},   {0, 2}};
    for (auto [t, source] : cases)
        EXPECT_DOUBLE_EQ(map.original(t), source) << t;
}

TEST(SpeechMap, EmptyAndSingleRegion)
{
    // With no regions the map is the identity. With one region starting at 0 it is the identity
    // clamped to that region, so −3 gives 0 and 31 gives 30.
    EXPECT_EQ(QualityControl::SpeechMap(QList<Region>{}).original(7.5), 7.5);
    const QualityControl::SpeechMap whole({{0, 30}});
    EXPECT_EQ(whole.original(12.25), 12.25);
    EXPECT_EQ(whole.original(-3), 0);
    EXPECT_EQ(whole.original(31), 30);
}

// --- pieces ---

TEST(Pieces, GroupsUpToMaxLength)
{
    // Regions gather into one piece until the limit of 10 would be passed. A single region longer
    // than the limit still forms its own piece unsplit, and no regions give no pieces.
    const QList<Region> three{{0, 4}, {5, 9}, {10, 14}};
    EXPECT_EQ(QualityControl::pieces(three, 10), (QList<QList<Region>>{{{0, 4}, {5, 9}}, {{10, 14}}}));
    EXPECT_EQ(QualityControl::pieces({{0, 25}}, 10), (QList<QList<Region>>{{{0, 25}}}));
    EXPECT_EQ(QualityControl::pieces({{0, 25}, {30, 31}}, 10), (QList<QList<Region>>{{{0, 25}}, {{30, 31}}}));
    EXPECT_TRUE(QualityControl::pieces({}, 10).isEmpty());
}

// --- speech-only WAV ---

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Read unsigned little-endian header fields at a byte offset, as RIFF stores them.
quint32 le32(const QByteArray &bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 le16(const QByteArray &bytes, int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

class SpeechWav : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(SpeechWav, HeaderAndSamples)
{
    // Four seconds at 16 kHz. The sawtooth values change with the index, so a sample taken from
    // the wrong offset shows as a mismatch.
    std::vector<qint16> samples(16000 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(i % 30000 - 15000);
    const QString file = path("speech16k.wav");
    // 2 s and 1 s of speech: 3 s of samples and one gap.
    QualityControl::writeSpeechWav(samples, {{0.5, 2.5}, {3, 4}}, file);
    const QByteArray bytes = readAll(file);
    // 3 s of speech is 48000 samples and the one gap adds 9600, so n = 57600, at 2 bytes each in
    // the data chunk.
    const quint32 n = 3 * 16000 + 9600;
    ASSERT_EQ(bytes.size(), 44 + 2 * n);
    // This is the canonical 44-byte header. The RIFF size is the file length minus 8, then a
    // 16-byte fmt chunk: format 1 (PCM), one channel, 16000 Hz, 32000 bytes a second and 2-byte
    // frames of 16 bits. The data chunk size comes last.
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), 36 + 2 * n);
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1);
    EXPECT_EQ(le16(bytes, 22), 1);
    EXPECT_EQ(le32(bytes, 24), 16000u);
    EXPECT_EQ(le32(bytes, 28), 32000u);
    EXPECT_EQ(le16(bytes, 32), 2);
    EXPECT_EQ(le16(bytes, 34), 16);
    EXPECT_EQ(bytes.mid(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 2 * n);

    auto sampleAt = [&](qint64 k) { return qint16(le16(bytes, int(44 + 2 * k))); };
    // The region starting at 0.5 s begins at input 8000, and its end at 2.5 s is input 40000,
    // exclusive, so output 31999 is input 39999. The gap fills outputs 32000 to 41599, and the
    // second region resumes at input 48000 (3 s).
    EXPECT_EQ(sampleAt(0), samples[8000]);
    EXPECT_EQ(sampleAt(32000 - 1), samples[40000 - 1]);
    EXPECT_EQ(sampleAt(32000), 0); // the gap
    EXPECT_EQ(sampleAt(32000 + 9600 - 1), 0);
    EXPECT_EQ(sampleAt(32000 + 9600), samples[48000]);
    EXPECT_EQ(sampleAt(n - 1), samples[64000 - 1]);
}

TEST_F(SpeechWav, RegionsClampedToTheSamples)
{
    const std::vector<qint16> samples(16000, 7);
    const QString file = path("a.wav");
    // Each region is cut to the 1 s of samples. −1..0.5 keeps 0..0.5, 0.75..9 keeps 0.75..1, and
    // 20..30 keeps nothing but still counts for the gaps between regions.
    QualityControl::writeSpeechWav(samples, {{-1, 0.5}, {0.75, 9}, {20, 30}}, file);
    // 8000 + 4000 + 0 samples and two gaps.
    EXPECT_EQ(readAll(file).size(), 44 + 2 * (12000 + 2 * 9600));
    QualityControl::writeSpeechWav(samples, {}, file); // replaces the file
    const QByteArray empty = readAll(file);
    // With no regions the file is a bare header whose data size is zero.
    EXPECT_EQ(empty.size(), 44);
    EXPECT_EQ(le32(empty, 40), 0u);
}

TEST_F(SpeechWav, BeyondTheSizeLimitFailsWithoutWriting)
{
    // Gaps alone would need more samples than a WAV header can count.
    QList<Region> regions(QualityControl::kMaxWavSamples / QualityControl::kGapSamples + 2);
    const QString file = path("big.wav");
    // The gaps between these default regions total (count − 1) × kGapSamples. Since count − 1 is
    // one more than kMaxWavSamples / kGapSamples, that total exceeds kMaxWavSamples, and the check
    // must come before any file is created.
    EXPECT_THROW(QualityControl::writeSpeechWav({}, regions, file), ToolError);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SpeechWav, UnwritablePathThrows)
{
    const std::vector<qint16> samples(100, 1);
    // The parent folders do not exist in the fresh temporary folder, so writing fails and surfaces
    // as ToolError.
    EXPECT_THROW(QualityControl::writeSpeechWav(samples, {{0, 1}}, path("missing/folder/x.wav")), ToolError);
}

// --- silence rule for an output without segments ---

class DetectorOutput : public SpeechWav {
protected:
    QString wavOfLevel(const char *name, qint16 amplitude)
    {
        // One second alternating −amplitude and +amplitude, written whole through region 0..1, so
        // every sample has the same magnitude.
        std::vector<qint16> samples(16000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 2 ? amplitude : qint16(-amplitude);
        const QString file = path(name);
        QualityControl::writeSpeechWav(samples, {{0, 1}}, file);
        return file;
    }
};

TEST_F(DetectorOutput, LevelOfASquareWave)
{
    // Levels are decibels against full scale 32768. 16384 is half, and 20·log10(0.5) ≈ −6.02; 33
    // gives about −59.9. Silence and a file that is not there both floor at −120.
    EXPECT_NEAR(SpeechDetection::wavLevelDB(wavOfLevel("loud.wav", 16384)), -6.02, 0.01);
    EXPECT_NEAR(SpeechDetection::wavLevelDB(wavOfLevel("quiet.wav", 33)), -59.9, 0.1);
    EXPECT_EQ(SpeechDetection::wavLevelDB(wavOfLevel("zero.wav", 0)), -120);
    EXPECT_EQ(SpeechDetection::wavLevelDB(path("absent.wav")), -120);
}

TEST_F(DetectorOutput, NoSegmentLineOnASoundRecordingFails)
{
    // 3000 is about −20.8 dB. With neither a segment line nor a count line, sound that loud makes
    // the output a failure, while the −59.9 dB file in the next test counts as no speech.
    const QString loud = wavOfLevel("loud.wav", 3000);
    EXPECT_THROW(SpeechDetection::regionsFromOutput({"whisper_init: done\n", {}}, 1, loud), ToolError);
}

TEST_F(DetectorOutput, NoSegmentLineOnASilentRecordingIsNoSpeech)
{
    const QString quiet = wavOfLevel("quiet.wav", 33);
    EXPECT_TRUE(SpeechDetection::regionsFromOutput({"whisper_init: done\n", {}}, 1, quiet).isEmpty());
}

TEST_F(DetectorOutput, ACountOfZeroOnASoundRecordingIsNoSpeech)
{
    // Music or noise: the detector answers, and its answer is "no speech".
    const QString loud = wavOfLevel("loud.wav", 3000);
    // Both spellings put the count line at the start of a line, with or without a blank line
    // before it.
    for (const char *out : {"\nDetected 0 speech segments:\n\n", "Detected 0 speech segments:\n"}) {
        SCOPED_TRACE(out);
        EXPECT_TRUE(SpeechDetection::regionsFromOutput({out, {}}, 1, loud).isEmpty());
    }
    // Said elsewhere than at the start of a line, it is not the count line.
    EXPECT_THROW(SpeechDetection::regionsFromOutput({"error: Detected 0 speech segments\n", {}}, 1, loud),
                 ToolError);
}

TEST_F(DetectorOutput, SegmentsOnStandardErrorAreRead)
{
    const QString loud = wavOfLevel("loud.wav", 3000);
    // The first field is not valid text and holds no segments; the second field's segment line
    // alone gives 0.1..0.9 s.
    const ToolOutput output{"\xff\xfe garbage\n", QStringLiteral("Speech segment 0: start = 10, end = 90\n")};
    EXPECT_EQ(SpeechDetection::regionsFromOutput(output, 1, loud), (QList<Region>{{0.1, 0.9}}));
}

TEST_F(DetectorOutput, SpeechPastAnUnderReportedDurationIsKept)
{
    // The probe said 0.5 s; the working WAV holds 1 s of samples.
    const QString loud = wavOfLevel("loud.wav", 3000);
    EXPECT_DOUBLE_EQ(SpeechDetection::wavSeconds(loud), 1.0);
    const ToolOutput output{"start = 60, end = 90\nstart = 95, end = 400\n", {}};
    // 0.6..0.9 and 0.95..4.0 lie 0.05 s apart and merge into 0.6..4.0. That is then clamped at the
    // WAV's 1.0 s, not the 0.5 s passed in.
    EXPECT_EQ(SpeechDetection::regionsFromOutput(output, 0.5, loud), (QList<Region>{{0.6, 1.0}}));
}

} // namespace

namespace {

TEST(Detector, ArgumentsInTheProgramsOrder)
{
    // This is the same list as the vad entry in StandinArgumentsTest, where the development tool
    // must accept it exactly. A change of order or values here needs the same change there.
    EXPECT_EQ(SpeechDetection::detectorArguments(QStringLiteral("/w/audio16k.wav"), QStringLiteral("/m/vad.bin")),
              (QStringList{"-f", "/w/audio16k.wav", "-vm", "/m/vad.bin", "-vt", "0.35", "-vsd", "600", "-vp", "250",
                           "-vspd", "200", "-t", "1"}));
}

} // namespace
