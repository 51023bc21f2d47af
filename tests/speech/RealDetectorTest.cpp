/*
 * Runs the installed speech detector through SpeechDetection on recordings made at test time:
 * silence from sox, speech from espeak-ng and pink noise from ffmpeg, all turned into 16 kHz mono
 * 16-bit WAVs. Known turn times are compared with the regions found, and a windowed run is
 * compared with one run over the whole file. Room tone must give no regions. SetUp skips every
 * test when the detector is missing and checks that the application would pick that program.
 */
#include "Await.h"
#include "RealEngines.h"
#include "TestMedia.h"
#include "pipeline/Engines.h"
#include "pipeline/SpeechDetection.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// whisper.cpp's detector with the Silero model set-up installs, through our
// own code (arguments, reading of its output, bounds).
class RealDetector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body and reports the reason given.
        if (const QString why = RealEngines::missingDetector(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        const Engines::Detector detector = Engines::speechDetector();
        // The application's choice of detector must be the real program at the path the test
        // resolves, so the tests exercise what the application runs.
        ASSERT_EQ(detector.program.kind, Engines::Kind::Real) << "the application would run the stand-in";
        ASSERT_EQ(detector.program.label, QStringLiteral("whisper.cpp 1.9.3"));
        ASSERT_EQ(detector.program.path, RealEngines::program(QStringLiteral("whisper-vad-speech-segments")));
    }

    static QString file(const QString &name) { return QDir(TestMedia::sharedDir()).filePath(name); }

    // 16 kHz mono 16-bit, the working WAV's form.
    static QString toWorkingWav(const QStringList &soxInput, const QString &name)
    {
        // sox joins several inputs one after another into the output, which is how parts and
        // pauses become one recording.
        const QString out = file(name);
        // Repeatable: no fresh dither each run.
        TestMedia::run(QStringLiteral("sox"),
                       QStringList{QStringLiteral("-R")} << soxInput << QStringLiteral("-r") << QStringLiteral("16000") << QStringLiteral("-c")
                                             << QStringLiteral("1") << QStringLiteral("-b") << QStringLiteral("16")
                                             << out);
        return out;
    }

    // Length from file size: the bytes after the first 44, at 32000 bytes per second (16000
    // samples of 2 bytes each). A 2 s pause thus gives 2.0.
    static double seconds(const QString &wav16k) { return double(QFileInfo(wav16k).size() - 44) / 32000.0; }

    static QList<QualityControl::Region> detect(const QString &wav)
    {
        ToolProcess run;
        // Uses one ToolProcess and the recording's computed length, and allows up to five minutes
        // for the result.
        return valueOf(await(SpeechDetection::detectSpeech(run, wav, seconds(wav)), std::chrono::minutes(5)));
    }
};

// Two voices, 2 s of silence before, between and after: one region per
// turn, from a little before it starts (the detector pads 250 ms) to its end.
TEST_F(RealDetector, FindsEachTurnOfATwoVoiceRecording)
{
    const QString pause = file(QStringLiteral("pause.wav"));
    TestMedia::run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                           QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                           QStringLiteral("16"), pause, QStringLiteral("trim"), QStringLiteral("0"),
                                           QStringLiteral("2")});
    const struct {
        const char *voice;
        const char *text;
    } turns[] = {{"en-us", "The witness saw two people in the parking lot."},
                 {"en+f3", "Nine of them were standing near the door."}};
    QStringList parts{pause};
    QList<QualityControl::Region> said;
    // Each turn's expected region starts where the previous turn and its pause end, so the first
    // starts at 2 s.
    double at = seconds(pause);
    int i = 0;
    for (const auto &turn : turns) {
        const QString spoken = file(QStringLiteral("turn%1-22k.wav").arg(i));
        TestMedia::run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QString::fromLatin1(turn.voice),
                                                     QStringLiteral("-w"), spoken, QString::fromUtf8(turn.text)});
        const QString part = toWorkingWav({spoken}, QStringLiteral("turn%1.wav").arg(i++));
        said.append({at, at + seconds(part)});
        at += seconds(part) + seconds(pause);
        parts << part << pause;
    }
    // The pause, then each turn followed by a pause, joined in order.
    const QString dialogue = toWorkingWav(parts, QStringLiteral("two-voices.wav"));

    const QList<QualityControl::Region> regions = detect(dialogue);
    ASSERT_EQ(regions.size(), 2) << "regions: " << regions.size();
    for (qsizetype k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Starts may come up to 0.4 s early and 0.3 s late; ends may be off by 0.4 s either way.
        EXPECT_GE(regions[k].start, said[k].start - 0.4);
        EXPECT_LE(regions[k].start, said[k].start + 0.3);
        EXPECT_GE(regions[k].end, said[k].end - 0.4);
        EXPECT_LE(regions[k].end, said[k].end + 0.4);
    }
}

// A long recording goes to the detector in windows (short ones here): a turn
// longer than the trusted part of a window, and turns across window edges,
// come out as one run over the whole file finds them.
TEST_F(RealDetector, WindowsFindWhatOneRunFinds)
{
    const QString pause = file(QStringLiteral("pause3.wav"));
    TestMedia::run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                           QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                           QStringLiteral("16"), pause, QStringLiteral("trim"), QStringLiteral("0"),
                                           QStringLiteral("3")});
    const char *const turns[] = {
        "The witness saw two people in the parking lot, and one of them was carrying a heavy bag, "
        "while the other kept looking back at the road and talking on the phone without stopping",
        "Nine of them were standing near the door.",
        "Then the lights went out in the whole building.",
    };
    QStringList parts{pause};
    int i = 0;
    for (const char *turn : turns) {
        const QString spoken = file(QStringLiteral("long-turn%1-22k.wav").arg(i));
        TestMedia::run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, QString::fromUtf8(turn)});
        parts << toWorkingWav({spoken}, QStringLiteral("long-turn%1.wav").arg(i++)) << pause;
    }
    const QString recording = toWorkingWav(parts, QStringLiteral("long-recording.wav"));
    const QList<QualityControl::Region> whole = detect(recording);
    ASSERT_GE(whole.size(), 3);
    // The windows below trust 8 s each (10 s minus 2), so a first region over 9 s cannot fit in
    // one window's trusted part.
    ASSERT_GT(whole.first().end - whole.first().start, 9.0) << "the first turn must outlast a window's trusted part";

    const Engines::Detector detector = Engines::speechDetector();
    std::vector<std::unique_ptr<ToolProcess>> runs;
    const QString scratch = file(QStringLiteral("vad-window.wav"));
    // The factory makes a new ToolProcess on each call and keeps it in runs, so each stays alive
    // while in use and the count shows how many windows ran.
    const QList<QualityControl::Region> windowed = valueOf(await(
        SpeechDetection::detectSpeech([&runs] { return runs.emplace_back(std::make_unique<ToolProcess>()).get(); },
                                      detector.program.path, detector.model, recording, scratch, seconds(recording),
                                      SpeechDetection::Windows{10, 2, 0.8}),
        std::chrono::minutes(5)));
    // At least four windows ran, and the scratch path is removed afterwards.
    EXPECT_GE(runs.size(), 4u);
    EXPECT_FALSE(QFileInfo::exists(scratch));
    // The windowed run gives the same number of regions as the whole run, each edge within 0.1 s.
    ASSERT_EQ(windowed.size(), whole.size());
    for (qsizetype k = 0; k < whole.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(windowed[k].start, whole[k].start, 0.1);
        EXPECT_NEAR(windowed[k].end, whole[k].end, 0.1);
    }
}

// Room tone (pink noise at about -50 and -33 dBFS): no speech, and that is an
// answer ("Detected 0 speech segments"), not an unreadable output.
TEST_F(RealDetector, RoomToneHasNoSpeech)
{
    // Two noise levels, each 6 s long with a fixed seed, so the noise is the same on every run.
    for (const char *amplitude : {"0.003", "0.02"}) {
        SCOPED_TRACE(amplitude);
        const QString tone = file(QStringLiteral("tone-%1.wav").arg(QLatin1String(amplitude)));
        TestMedia::run(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=color=pink:seed=7:r=16000:amplitude=") + QLatin1String(amplitude),
                        QStringLiteral("-t"), QStringLiteral("6"), QStringLiteral("-ac"), QStringLiteral("1"),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), tone});
        // An empty list, not a ToolError: the detector's report of no segments counts as an
        // answer.
        EXPECT_TRUE(detect(tone).isEmpty());
    }
}

} // namespace
