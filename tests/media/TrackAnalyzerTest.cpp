/*
 * Tests the track analyzer in two layers: pure functions fed by hand-built stream lists and sample
 * vectors, and full runs that probe real files and let ffmpeg write 16 kHz previews. `plan` turns
 * a source's audio streams into filter-graph parts, output labels and one choice per channel plus
 * a mix, and `previewArguments` wraps that plan into one ffmpeg command. `measure` stands in for
 * ffmpeg by pairing each planned choice, in plan order, with given samples before `markDuplicates`
 * compares them. The WAV tests pin down how chunks are walked and how sizes that run past the end
 * are bounded. The run tests cover a missing source, no audio at all, and a disk too small for the
 * previews.
 */
#include "SmallDisk.h"
#include "MediaTestSupport.h"
#include "TestMedia.h"

#include "pipeline/MediaProbe.h"
#include "pipeline/TrackAnalyzer.h"
#include "pipeline/Wav.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

// Sample rate is fixed at 48000 and the last field left empty; the default codec is what makes the
// labels read "PCM 16 bits" in French and "PCM 16-bit" in English.
AudioStreamInfo stream(qint64 ordinal, qint64 channels, const char *codec = "pcm_s16le")
{
    return AudioStreamInfo{ordinal, QString::fromLatin1(codec), channels, 48000, std::nullopt};
}

// The default duration of 20 s is one the window keeps whole (start 0, length 20), so tests that
// use it preview the entire source.
SourceInfo sourceWith(QList<AudioStreamInfo> streams, double duration = 20)
{
    SourceInfo info;
    info.container = QStringLiteral("QuickTime / MOV");
    info.audioStreams = std::move(streams);
    info.duration = duration;
    return info;
}

TEST(TrackAnalyzer, MeasuredWindow)
{
    struct Case {
        double duration, start, length;
    };
    // Worked expectations: 600 s gives start 60 and length 30; 3000 s gives 120 and 30; 45 s gives
    // 4.5 and 30; 40 s starts at 0. Durations of 0, 0.5 or NaN all give start 0 and length 1.
    const Case cases[] = {{20, 0, 20}, {600, 60, 30}, {3000, 120, 30}, {0.5, 0, 1}, {40, 0, 30}, {45, 4.5, 30},
                          {0, 0, 1},   {NAN, 0, 1}};
    for (const Case &c : cases) {
        const auto w = TrackAnalyzer::window(c.duration);
        EXPECT_DOUBLE_EQ(w.start, c.start) << c.duration;
        EXPECT_DOUBLE_EQ(w.length, c.length) << c.duration;
    }
}

TEST(TrackAnalyzer, StereoAndMonoGraphAndArguments)
{
    LanguageGuard french(QStringLiteral("fr"));
    // A duration of 600 s gives the window 60/30, which shows up below as "-ss 60.000 -t 30.000".
    const SourceInfo info = sourceWith({stream(0, 2), stream(1, 1, "aac")}, 600);
    const auto plan = TrackAnalyzer::plan(info);
    // The stereo stream is split three ways: one pan per channel and a mix weighted 1/2 each. The
    // mono stream gets no split, only an aformat to mono, and its label starts with "s", not "m".
    EXPECT_EQ(plan.graphParts, (QStringList{"[0:a:0]asplit=3[xc0_0][xc0_1][xm0]", "[xc0_0]pan=mono|c0=c0[c0_0]",
                                            "[xc0_1]pan=mono|c0=c1[c0_1]",
                                            "[xm0]pan=mono|c0=0.500*c0+0.500*c1[m0]",
                                            "[0:a:1]aformat=channel_layouts=mono[s1]"}));
    EXPECT_EQ(plan.outputLabels, (QStringList{"c0_0", "c0_1", "m0", "s1"}));
    ASSERT_EQ(plan.choices.size(), 4);
    // The expected values show a channel index of 0 for the left channel, and an empty channel for
    // the mix and for the mono stream.
    EXPECT_EQ(plan.choices[0], (AudioChoice{0, 0, 2, "PCM 16 bits", "Piste 1 — gauche"}));
    EXPECT_EQ(plan.choices[1].label, QStringLiteral("Piste 1 — droite"));
    EXPECT_EQ(plan.choices[2], (AudioChoice{0, std::nullopt, 2, "PCM 16 bits", "Piste 1 — mixage de tous les canaux"}));
    EXPECT_EQ(plan.choices[3], (AudioChoice{1, std::nullopt, 1, "AAC", "Piste 2"}));
    // The id joins the stream number and "all" when no channel is chosen; elsewhere "0-1" names
    // stream 0, channel 1.
    EXPECT_EQ(plan.choices[3].id(), QStringLiteral("1-all"));

    const QStringList args = TrackAnalyzer::previewArguments(QStringLiteral("/src/a.mov"), info, plan,
                                                             QStringLiteral("/work"));
    // The input path gets a "file:" prefix, and the whole graph goes in as one argument joined by
    // ';'.
    const QStringList head{"-hide_banner", "-loglevel", "error", "-y", "-ss", "60.000", "-t", "30.000", "-i",
                           "file:/src/a.mov", "-filter_complex", plan.graphParts.join(QLatin1Char(';'))};
    EXPECT_EQ(args.mid(0, head.size()), head);
    // Each output then adds seven arguments: its map label, resampling to 16000 Hz, 16-bit PCM,
    // and a numbered preview path under the work folder.
    EXPECT_EQ(args.mid(head.size(), 7),
              (QStringList{"-map", "[c0_0]", "-ar", "16000", "-c:a", "pcm_s16le", "file:/work/preview_0.wav"}));
    // Four outputs at seven arguments each: head plus 28.
    EXPECT_EQ(args.size(), head.size() + 4 * 7);
    EXPECT_EQ(args.last(), QStringLiteral("file:/work/preview_3.wav"));
}

TEST(TrackAnalyzer, TwelveChannelsKeepEightAndMixAtOneEighth)
{
    LanguageGuard english(QStringLiteral("en"));
    // Twelve channels yield only eight channel choices (0 to 7) plus the mix, nine in all, and the
    // mix weights only those eight at 0.125 each.
    const auto plan = TrackAnalyzer::plan(sourceWith({stream(0, 12)}));
    ASSERT_EQ(plan.choices.size(), 9);
    EXPECT_EQ(plan.graphParts.first(),
              QStringLiteral("[0:a:0]asplit=9[xc0_0][xc0_1][xc0_2][xc0_3][xc0_4][xc0_5][xc0_6][xc0_7][xm0]"));
    EXPECT_EQ(plan.graphParts.last(), QStringLiteral("[xm0]pan=mono|c0=0.125*c0+0.125*c1+0.125*c2+0.125*c3+"
                                                     "0.125*c4+0.125*c5+0.125*c6+0.125*c7[m0]"));
    EXPECT_EQ(plan.choices[7], (AudioChoice{0, 7, 12, "PCM 16-bit", "Track 1 — channel 8"}));
    EXPECT_EQ(plan.choices[8].label, QStringLiteral("Track 1 — mix of all channels"));
}

TEST(TrackAnalyzer, CodecLabels)
{
    LanguageGuard french(QStringLiteral("fr"));
    const std::pair<const char *, const char *> cases[] = {
        {"pcm_s24le", "PCM 24 bits"}, {"aac", "AAC"}, {"mp3", "MP3"},   {"vorbis", "Vorbis"},
        {"opus", "Opus"},           {"flac", "FLAC"},     {"?", "?"},
        {"wmav2", "WMA"},           {"wmapro", "WMA Pro"}, {"ac3", "Dolby Digital (AC-3)"}};
    // "?" is passed through unchanged, so an unknown codec name shows as itself.
    for (const auto &[name, label] : cases)
        EXPECT_EQ(TrackAnalyzer::codecLabel(QString::fromLatin1(name)), QString::fromUtf8(label));
}

TEST(TrackAnalyzer, LevelInDbfs)
{
    // Empty input and all-zero input both give the floor of -120.
    EXPECT_EQ(TrackAnalyzer::levelDB({}), -120);
    EXPECT_EQ(TrackAnalyzer::levelDB(std::vector<qint16>(100, 0)), -120);
    // Full scale (-32768) is 0 dB; 16384, half scale, is 20·log10(0.5) ≈ -6.0206 dB.
    EXPECT_NEAR(TrackAnalyzer::levelDB(std::vector<qint16>(100, -32768)), 0, 1e-9);
    EXPECT_NEAR(TrackAnalyzer::levelDB(std::vector<qint16>(100, 16384)), -6.0206, 1e-3);
}

// Candidates for the given streams with previews made of `samples`.
struct Analysed {
    QList<TrackCandidate> candidates;
    std::vector<std::vector<qint16>> samples;
};

// Precondition: `samples` needs at least one vector per planned choice, in plan order, or the
// index below runs out of range. The -55 dB silence cut is this helper's own.
Analysed measure(const SourceInfo &info, std::vector<std::vector<qint16>> samples)
{
    Analysed a;
    const auto plan = TrackAnalyzer::plan(info);
    for (qsizetype i = 0; i < plan.choices.size(); ++i) {
        TrackCandidate c;
        c.choice = plan.choices[i];
        c.levelDB = TrackAnalyzer::levelDB(samples[size_t(i)]);
        c.isSilent = c.levelDB < -55;
        a.candidates.append(c);
    }
    a.samples = std::move(samples);
    TrackAnalyzer::markDuplicates(a.candidates, a.samples, info);
    return a;
}

// Samples are computed at 16 kHz, the rate the previews are written at.
std::vector<qint16> tone(size_t count, double amplitude, double frequency = 440)
{
    std::vector<qint16> s(count);
    for (size_t i = 0; i < count; ++i)
        s[i] = qint16(std::lround(amplitude * std::sin(2 * M_PI * frequency * double(i) / 16000)));
    return s;
}

// Integer division truncates toward zero; halving the amplitude is about 6 dB down, past the 3 dB
// limit tested below.
std::vector<qint16> half(const std::vector<qint16> &s)
{
    std::vector<qint16> out(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = qint16(s[i] / 2);
    return out;
}

TEST(TrackAnalyzer, IdenticalStereoChannelsPointAtTheMix)
{
    const auto voice = tone(16000, 8000);
    // Left, right and mix are all the same signal: both channels point at the mix, and the mix
    // points at nothing.
    const auto a = measure(sourceWith({stream(0, 2)}), {voice, voice, voice});
    EXPECT_EQ(a.candidates[0].duplicateOf, QStringLiteral("0-all"));
    EXPECT_EQ(a.candidates[1].duplicateOf, QStringLiteral("0-all"));
    EXPECT_FALSE(a.candidates[2].duplicateOf);
}

TEST(TrackAnalyzer, LeftOnlyVoiceLeavesEveryChoiceOpen)
{
    const auto voice = tone(16000, 8000);
    // Right is silent and the mix is the voice at half level, so every pair differs by shape or by
    // at least 6 dB and nothing is marked.
    const auto a = measure(sourceWith({stream(0, 2)}), {voice, std::vector<qint16>(16000, 0), half(voice)});
    EXPECT_FALSE(a.candidates[0].isSilent);
    EXPECT_TRUE(a.candidates[1].isSilent);
    for (const auto &c : a.candidates)
        EXPECT_FALSE(c.duplicateOf) << c.choice.id().toStdString();
}

TEST(TrackAnalyzer, DuplicateRules)
{
    const auto voice = tone(16000, 8000);
    const auto other = tone(16000, 8000, 1000);
    const std::vector<qint16> silent(500, 0);
    // Streams 0 and 1 mono with the same voice, stream 2 another signal,
    // streams 3 and 4 silent with too few samples to compare.
    const auto a = measure(sourceWith({stream(0, 1), stream(1, 1), stream(2, 1), stream(3, 1), stream(4, 1)}),
                           {voice, voice, other, silent, {}});
    EXPECT_FALSE(a.candidates[0].duplicateOf);
    EXPECT_EQ(a.candidates[1].duplicateOf, QStringLiteral("0-all"));
    EXPECT_FALSE(a.candidates[2].duplicateOf);
    EXPECT_FALSE(a.candidates[3].duplicateOf);
    EXPECT_EQ(a.candidates[4].duplicateOf, QStringLiteral("3-all"));

    // Same shape 3 dB or more apart: not the same track.
    const auto b = measure(sourceWith({stream(0, 1), stream(1, 1)}), {voice, half(voice)});
    EXPECT_FALSE(b.candidates[1].duplicateOf);
}

TEST(TrackAnalyzer, ReadWav16WalksChunks)
{
    // RIFF header, an odd-sized "LIST" chunk with its pad byte, then "data".
    QByteArray bytes("RIFF\0\0\0\0WAVE", 12);
    // The LIST chunk declares 3 bytes and carries one pad byte, so a walker that skipped only 3
    // bytes would lose its place before "fmt ".
    bytes += QByteArray("LIST\x03\0\0\0abc\0", 12);
    bytes += QByteArray("fmt \x10\0\0\0", 8) + QByteArray(16, '\0');
    bytes += QByteArray("data\x06\0\0\0", 8);
    // Little-endian samples: 01 00 is 1, ff ff is -1, 00 80 is -32768.
    bytes += QByteArray("\x01\x00\xff\xff\x00\x80", 6);
    EXPECT_EQ(Wav::parse16(bytes), (std::vector<qint16>{1, -1, -32768}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A size claiming more than the file holds is cut; an odd last byte is ignored.
    QByteArray claimed = bytes;
    // The data chunk's header takes the last 14 bytes, so bytes.size() - 10 is its size field. It
    // now claims far more than the file holds, and a trailing odd byte is appended.
    claimed.replace(bytes.size() - 10, 4, QByteArray("\xff\xff\xff\x7f", 4));
    file.write(claimed + QByteArray("\x02", 1));
    file.close();
    EXPECT_EQ(TrackAnalyzer::readWav16(path), (std::vector<qint16>{1, -1, -32768}));

    EXPECT_TRUE(TrackAnalyzer::readWav16(dir.filePath(QStringLiteral("missing.wav"))).empty());
    // The first 44 bytes end inside the fmt body (its header ends at byte 32, its body at 48), so
    // there is no data chunk.
    EXPECT_TRUE(Wav::parse16(bytes.left(44)).empty());
    // A chunk whose size runs past the end: no data chunk.
    QByteArray runaway = bytes;
    // Offset 16 is the LIST chunk's size field (12 bytes of RIFF header plus 4).
    runaway.replace(16, 4, QByteArray("\xf0\xff\xff\xff", 4));
    EXPECT_TRUE(Wav::parse16(runaway).empty());
}

struct AnalyzerRun : ::testing::Test {
    QTemporaryDir work;
    // This nested path is not created here; NoAudioStreamRunsNothing expects it to exist after
    // analyze.
    QString workDir() const { return work.filePath(QStringLiteral("import-1/previews")); }
    QList<TrackCandidate> analyse(const QString &path)
    {
        // analyze takes the probed stream info, so each file is probed first.
        const auto probed = valueOf(await(MediaProbe::probe(path)));
        return valueOf(await(TrackAnalyzer::analyze(path, probed.info, workDir())));
    }
};

TEST_F(AnalyzerRun, LeftOnlyVoiceAndASilentStream)
{
    LanguageGuard english(QStringLiteral("en"));
    const auto candidates = analyse(TestMedia::dropFrameMov(TestMedia::sharedDir()));
    ASSERT_EQ(candidates.size(), 6); // left, right, mix of stream 0; the same of stream 1
    EXPECT_EQ(candidates[0].choice.label, QStringLiteral("Track 1 — left"));
    EXPECT_FALSE(candidates[0].isSilent);
    EXPECT_GT(candidates[0].levelDB, -40);
    EXPECT_FALSE(candidates[0].duplicateOf);
    EXPECT_TRUE(candidates[1].isSilent);
    EXPECT_FALSE(candidates[2].isSilent);
    EXPECT_FALSE(candidates[2].duplicateOf);
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(candidates[i].isSilent) << i;
    // Silence is the same everywhere: the silent stream repeats the silent right channel.
    EXPECT_EQ(candidates[3].duplicateOf, QStringLiteral("0-1"));
    EXPECT_TRUE(QFileInfo::exists(candidates[5].previewPath));
    // 4 s at 16000 samples a second is 64000 samples.
    EXPECT_EQ(TrackAnalyzer::readWav16(candidates[0].previewPath).size(), 64000u); // 4 s at 16 kHz
}

TEST_F(AnalyzerRun, IdenticalChannelsAndAllSilentSources)
{
    const auto same = analyse(TestMedia::audioWav(TestMedia::sharedDir()));
    ASSERT_EQ(same.size(), 3);
    EXPECT_EQ(same[0].duplicateOf, QStringLiteral("0-all"));
    EXPECT_EQ(same[1].duplicateOf, QStringLiteral("0-all"));
    EXPECT_FALSE(same[2].duplicateOf);

    const auto silent = analyse(TestMedia::silence(TestMedia::sharedDir()));
    ASSERT_EQ(silent.size(), 3);
    for (const auto &c : silent) {
        EXPECT_TRUE(c.isSilent);
        EXPECT_EQ(c.levelDB, -120);
    }
    // Both channels repeat each other, so the mix stands for the stream.
    EXPECT_EQ(silent[0].duplicateOf, QStringLiteral("0-all"));
    EXPECT_FALSE(silent[2].duplicateOf);
}

TEST_F(AnalyzerRun, SixChannelsFindTheVoiceOnChannelThree)
{
    const auto candidates = analyse(TestMedia::sixChannel(TestMedia::sharedDir()));
    ASSERT_EQ(candidates.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(candidates[i].isSilent, i != 2) << i;
}

TEST_F(AnalyzerRun, NoAudioStreamRunsNothing)
{
    SourceInfo info;
    info.videoCodec = QStringLiteral("h264");
    // The source does not exist: any ffmpeg run would fail.
    const auto candidates = valueOf(await(TrackAnalyzer::analyze(QStringLiteral("/nonexistent.mov"), info, workDir())));
    EXPECT_TRUE(candidates.isEmpty());
    EXPECT_TRUE(QDir(workDir()).exists());
}

TEST_F(AnalyzerRun, FfmpegFailureIsAToolError)
{
    const SourceInfo info = sourceWith({stream(0, 2)});
    // The same missing path with a stereo stream does reach ffmpeg, and its failure arrives as a
    // thrown ToolError.
    EXPECT_THROW(valueOf(await(TrackAnalyzer::analyze(QStringLiteral("/nonexistent.mov"), info, workDir()))), ToolError);
}

// Previews that do not fit on the disk: the cause as every other writer says
// it, in the interface language, ffmpeg's own line below; no cut preview left.
// ffmpeg ends with status 1 when a frame's write fails, with status 0 when
// only the closing writes do: neither is a success.
TEST_F(AnalyzerRun, AFullDiskIsSaidAsSuch)
{
    const QString disk = work.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    SmallDisk small;
    // The mount needs root; without it the test is skipped, not failed.
    if (!small.mount(disk, QStringLiteral("size=256k")))
        GTEST_SKIP() << "a small disk needs root";
    // A minute in stereo: three previews of 30 s (960 kB each).
    const QString minute = work.filePath(QStringLiteral("minute.wav"));
    TestMedia::run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                               QStringLiteral("lavfi"), QStringLiteral("-i"),
                                               QStringLiteral("sine=frequency=440:duration=60"), QStringLiteral("-ac"),
                                               QStringLiteral("2"), minute});
    // Six previews of 4 s (128 kB each).
    const QString shortSource = TestMedia::dropFrameMov(TestMedia::sharedDir());
    const QString previews = QDir(disk).filePath(QStringLiteral("tracks"));
    // Both sources overflow 256 kB: one minute preview is 30 s × 16000 × 2 bytes = 960 kB, and the
    // six 4 s previews are 128 kB each.
    for (const QString &source : {minute, shortSource}) {
        const auto probed = valueOf(await(MediaProbe::probe(source)));
        for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
            SCOPED_TRACE((QFileInfo(source).fileName() + u' ' + language).toStdString());
            LanguageGuard guard(language);
            QString message;
            try {
                valueOf(await(TrackAnalyzer::analyze(source, probed.info, previews)));
            } catch (const ToolError &error) {
                message = error.message();
            }
            // These are regular expressions: the brackets around ffmpeg's status are escaped and
            // \d accepts either 0 or 1. The folder path is escaped before it is inserted.
            const QString lead = language == QLatin1String("fr")
                                     ? QStringLiteral("Le disque qui contient « %1 » est plein : libérez de la place, "
                                                      "puis relancez.\nffmpeg \\(\\d\\) : ")
                                     : QStringLiteral("The disk holding \"%1\" is full: free some space, then try "
                                                      "again.\nffmpeg \\(\\d\\): ");
            EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + lead.arg(QRegularExpression::escape(previews)))
                            .match(message)
                            .hasMatch())
                << qPrintable(message);
            EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << qPrintable(message);
            // Hidden files count too: no partial preview may be left behind.
            EXPECT_TRUE(QDir(previews).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

} // namespace
