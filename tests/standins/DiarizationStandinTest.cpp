/*
 * Runs the development diarization program on interviews synthesised by StandinRun and checks
 * which speaker it gives each spoken turn. diarize passes the model arguments the application uses
 * plus one clustering option, then parses the printed lines with speakerTurns. Results are
 * compared with the interview's eight spans in both directions: by the speaker covering each
 * span's middle, and by the expected speaker of the span each found turn overlaps most. The suite
 * shares one temporary folder, made before its first test and deleted after its last.
 */
#include "StandinRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace standin;

namespace {

class DiarizationStandin : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Created once for the suite and deleted in TearDownTestSuite, so every test can write
        // into it.
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
    }
    static void TearDownTestSuite() { delete dir; }

    static QList<SpeakerTurn> diarize(const QString &wav, const QString &clustering)
    {
        const ToolRun r = run(devTool(QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization")),
                          {QStringLiteral("--segmentation.pyannote-model=")
                               + devTool(QStringLiteral("sherpa/diar/segmentation.onnx")),
                           QStringLiteral("--embedding.model=") + devTool(QStringLiteral("sherpa/diar/embedding.onnx")),
                           QStringLiteral("--segmentation.num-threads=4"), QStringLiteral("--embedding.num-threads=4"),
                           clustering, wav});
        // A nonzero exit is reported here, but whatever the program printed is still parsed and
        // compared.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return speakerTurns(r.out);
    }

    // The speaker found for the middle of each spoken turn.
    static QList<int> speakerOfEachTurn(const QList<SpeakerTurn> &found, const QList<Span> &spans)
    {
        QList<int> out;
        for (const Span &s : spans) {
            // If several found turns cover the middle, the last listed wins; −1 marks a spoken
            // turn no found turn covers. For example, span 0.3..1.5 is looked up at 0.9.
            const double middle = (s.start + s.end) / 2;
            int speaker = -1;
            for (const SpeakerTurn &t : found)
                if (t.start <= middle && middle <= t.end)
                    speaker = t.speaker;
            out.append(speaker);
        }
        return out;
    }

    // For every turn found, the expected speaker of the spoken turn it
    // overlaps most; the found turns' own speakers must match it.
    static QList<int> expectedOfEachFound(const QList<SpeakerTurn> &found, const QList<Span> &spans,
                                          const QList<int> &expected)
    {
        QList<int> out;
        for (const SpeakerTurn &t : found) {
            double most = 0;
            int speaker = -1;
            for (qsizetype i = 0; i < spans.size(); ++i) {
                // Disjoint intervals give a negative overlap and touching ones give zero, and
                // neither beats the starting 0. So a found turn overlapping no spoken span expects
                // −1.
                const double overlap = std::min(t.end, spans[i].end) - std::max(t.start, spans[i].start);
                if (overlap > most) {
                    most = overlap;
                    speaker = expected[i];
                }
            }
            out.append(speaker);
        }
        return out;
    }

    static inline QTemporaryDir *dir = nullptr;
};

const QString kThreshold = QStringLiteral("--clustering.cluster-threshold=0.5");
const QString kTwo = QStringLiteral("--clustering.num-clusters=2");

QList<int> speakersOf(const QList<SpeakerTurn> &found)
{
    QList<int> out;
    for (const SpeakerTurn &t : found)
        out.append(t.speaker);
    return out;
}

} // namespace

// The application's own automatic argument (threshold 0.5) and a count of two
// both give every turn to its voice, for clearly different voices; a single
// voice asking and answering stays one speaker.
TEST_F(DiarizationStandin, TellsClearlyDifferentVoicesApartAndKeepsOneVoiceWhole)
{
    struct Case {
        const char *what;
        Voice a, b;
    };
    const QList<Case> cases = {
        {"American man and British woman", {"en-us", {}}, {"en+f3", {}}},
        {"two accents: American man and Scottish woman", {"en-us", {}}, {"en-gb-scotland+f2", {}}},
        {"American man and American woman", {"en-us+m1", {}}, {"en-us+f4", {}}},
        {"two men of clearly different pitch", {"en-us", {"-p", "40"}}, {"en-us", {"-p", "60"}}},
        {"two British men of clearly different pitch", {"en", {"-p", "35"}}, {"en", {"-p", "65"}}},
        {"one American man", {"en-us", {}}, {"en-us", {}}},
        {"one British woman", {"en+f3", {}}, {"en+f3", {}}},
        {"one American woman", {"en-us+f4", {}}, {"en-us+f4", {}}},
        {"one Scottish man", {"en-gb-scotland", {}}, {"en-gb-scotland", {}}},
        {"one man with a high voice", {"en-us", {"-p", "70"}}, {"en-us", {"-p", "70"}}},
    };
    for (const Case &c : cases) {
        const Interview spoken = interview(c.a, c.b);
        const QString &wav = spoken.wav;
        const QList<Span> &spans = spoken.spans;
        ASSERT_FALSE(wav.isEmpty()) << c.what;
        ASSERT_EQ(spans.size(), 8) << c.what;
        // The same voice with the same espeak arguments means one speaker, so every turn expects
        // 0. Only the threshold is tried, since a fixed count of two asks for two speakers.
        const bool one = QString::fromLatin1(c.a.name) == QString::fromLatin1(c.b.name) && c.a.args == c.b.args;
        QList<int> expected;
        for (qsizetype i = 0; i < spans.size(); ++i)
            expected.append(one ? 0 : int(i % 2));
        const QList<QString> clusterings = one ? QList<QString>{kThreshold} : QList<QString>{kThreshold, kTwo};
        for (const QString &clustering : clusterings) {
            const QList<SpeakerTurn> found = diarize(wav, clustering);
            // Numbered in order of appearance: the first voice is speaker 0.
            EXPECT_EQ(speakerOfEachTurn(found, spans), expected) << c.what << ", " << clustering.toStdString();
            // This direction catches extra found turns, such as a short one given the wrong
            // speaker, that the middle-of-span check never looks at.
            EXPECT_EQ(speakersOf(found), expectedOfEachFound(found, spans, expected))
                << c.what << ", " << clustering.toStdString();
            for (const SpeakerTurn &t : found) {
                EXPECT_LT(t.start, t.end);
                EXPECT_GE(t.start, 0.0);
            }
        }
    }
}

TEST_F(DiarizationStandin, PrintsTurnsInTheProgramsForm)
{
    const QString wav = interview({"en-us", {}}, {"en+f3", {}}).wav;
    ASSERT_FALSE(wav.isEmpty());
    // The thread counts and cluster count differ from the application's run; only the printed form
    // is checked here, not the speakers.
    const ToolRun r = run(devTool(QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization")),
                      {QStringLiteral("--segmentation.pyannote-model=")
                           + devTool(QStringLiteral("sherpa/diar/segmentation.onnx")),
                       QStringLiteral("--embedding.model=") + devTool(QStringLiteral("sherpa/diar/embedding.onnx")),
                       QStringLiteral("--segmentation.num-threads=8"), QStringLiteral("--embedding.num-threads=8"),
                       QStringLiteral("--clustering.num-clusters=3"), wav});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        // Splitting on single spaces without skipping empties is stricter than speakerTurns. A
        // line must be exactly start, --, end and a 10-character label, two characters after the
        // 8-character speaker_ prefix.
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        EXPECT_EQ(f[1], QStringLiteral("--"));
        EXPECT_TRUE(f[3].startsWith(QLatin1String("speaker_")) && f[3].size() == 10) << line.toStdString();
    }
}

TEST_F(DiarizationStandin, SilenceHasNoTurns)
{
    const QString quiet = dir->filePath(QStringLiteral("quiet.wav"));
    // Two seconds of 16 kHz silence must give no lines that speakerTurns accepts.
    ASSERT_TRUE(silence(2.0, quiet));
    EXPECT_TRUE(diarize(quiet, kThreshold).isEmpty());
}
