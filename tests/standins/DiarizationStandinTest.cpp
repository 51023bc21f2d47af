#include "StandinRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace {

class DiarizationStandin : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
    }
    static void TearDownTestSuite() { delete dir; }

    // Four alternating turns of two voices (A B A B).
    static QString dialogue(const QString &name, const Turn &a, const Turn &b, QList<Span> &spans)
    {
        const QString wav = dir->filePath(name);
        const auto as = [](Turn t, const char *text) {
            t.text = QString::fromUtf8(text);
            return t;
        };
        const QList<Turn> turns = {as(a, "How was your trip to the coast last week?"),
                                   as(b, "It was lovely, thank you, warm and sunny."),
                                   as(a, "Did you visit the old lighthouse?"),
                                   as(b, "Yes, we climbed all the way to the top.")};
        EXPECT_TRUE(speak(turns, 0.7, 0.3, wav, spans));
        return wav;
    }

    static QList<SpeakerTurn> diarize(const QString &wav, const QString &clustering)
    {
        const ToolRun r = run(devTool(QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization")),
                          {QStringLiteral("--segmentation.pyannote-model=")
                               + devTool(QStringLiteral("sherpa/diar/segmentation.onnx")),
                           QStringLiteral("--embedding.model=") + devTool(QStringLiteral("sherpa/diar/embedding.onnx")),
                           QStringLiteral("--segmentation.num-threads=4"), QStringLiteral("--embedding.num-threads=4"),
                           clustering, wav});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return speakerTurns(r.out);
    }

    // The speaker found for the middle of each spoken turn.
    static QList<int> speakerOfEachTurn(const QList<SpeakerTurn> &found, const QList<Span> &spans)
    {
        QList<int> out;
        for (const Span &s : spans) {
            const double middle = (s.start + s.end) / 2;
            int speaker = -1;
            for (const SpeakerTurn &t : found)
                if (t.start <= middle && middle <= t.end)
                    speaker = t.speaker;
            out.append(speaker);
        }
        return out;
    }

    static inline QTemporaryDir *dir = nullptr;
};

const QString kThreshold = QStringLiteral("--clustering.cluster-threshold=0.5");
const QString kTwo = QStringLiteral("--clustering.num-clusters=2");

} // namespace

TEST_F(DiarizationStandin, SeparatesTwoVoices)
{
    struct Case {
        const char *what;
        Turn a, b;
    };
    const QList<Case> cases = {
        {"American male and British female", {QStringLiteral("en-us"), {}, {}}, {QStringLiteral("en+f3"), {}, {}}},
        {"one voice at two pitches",
         {QStringLiteral("en-us"), {}, {QStringLiteral("-p"), QStringLiteral("30")}},
         {QStringLiteral("en-us"), {}, {QStringLiteral("-p"), QStringLiteral("80")}}},
    };
    for (const Case &c : cases) {
        QList<Span> spans;
        const QString wav = dialogue(QStringLiteral("two.wav"), c.a, c.b, spans);
        for (const QString &clustering : {kThreshold, kTwo}) {
            const QList<SpeakerTurn> found = diarize(wav, clustering);
            // Numbered in order of appearance, alternating with the turns.
            EXPECT_EQ(speakerOfEachTurn(found, spans), (QList<int>{0, 1, 0, 1}))
                << c.what << ", " << clustering.toStdString();
            for (const SpeakerTurn &t : found) {
                EXPECT_LT(t.start, t.end);
                EXPECT_GE(t.start, 0.0);
            }
        }
    }
}

TEST_F(DiarizationStandin, OneVoiceIsOneSpeakerByThreshold)
{
    QList<Span> spans;
    const Turn voice{QStringLiteral("en-us"), {}, {}};
    const QString wav = dialogue(QStringLiteral("one.wav"), voice, voice, spans);
    EXPECT_EQ(speakerOfEachTurn(diarize(wav, kThreshold), spans), (QList<int>{0, 0, 0, 0}));
}

TEST_F(DiarizationStandin, PrintsTurnsInTheProgramsForm)
{
    QList<Span> spans;
    const QString wav = dialogue(QStringLiteral("form.wav"), {QStringLiteral("en-us"), {}, {}},
                                 {QStringLiteral("en+f3"), {}, {}}, spans);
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
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        EXPECT_EQ(f[1], QStringLiteral("--"));
        EXPECT_TRUE(f[3].startsWith(QLatin1String("speaker_")) && f[3].size() == 10) << line.toStdString();
    }
}

TEST_F(DiarizationStandin, SilenceHasNoTurns)
{
    const QString quiet = dir->filePath(QStringLiteral("quiet.wav"));
    ASSERT_TRUE(silence(2.0, quiet));
    EXPECT_TRUE(diarize(quiet, kThreshold).isEmpty());
}
