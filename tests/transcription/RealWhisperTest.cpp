#include "Await.h"
#include "RealEngines.h"
#include "TestMedia.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Transcription.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The test voice as a piece: 16 kHz mono.
QString pieceWav(const QTemporaryDir &dir)
{
    const QString wav = dir.filePath(QStringLiteral("piece00000.wav"));
    TestMedia::run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                              QStringLiteral("error"), QStringLiteral("-i"),
                                              TestMedia::voice(TestMedia::sharedDir()), QStringLiteral("-ar"),
                                              QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"), wav});
    return wav;
}

// The real whisper-cli, as set-up builds it, through our own code: its
// arguments are accepted, its detection line and JSON result are read.
TEST(RealWhisper, DetectionAndTranscriptionThroughOurOwnCode)
{
    if (const QString why = RealEngines::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString wav = pieceWav(dir);
    const QString program = RealEngines::program(QStringLiteral("whisper-cli"));
    const QString model = RealEngines::testModel();
    ASSERT_EQ(Engines::whisper(model).path, program); // the choice by the model file

    ToolProcess detection;
    const Transcription::LanguageGuess guess =
        valueOf(await(Transcription::detectLanguage(detection, program, wav, model), std::chrono::minutes(3)));
    EXPECT_FALSE(guess.code.isEmpty());
    EXPECT_GT(guess.probability, 0.0); // "(p = 0.010000)" with this model
    EXPECT_LE(guess.probability, 1.0);

    // The test model transcribes nothing, and its progress runs past 100 %.
    QList<double> progress;
    ToolProcess run;
    const QList<Transcription::Piece> pieces{{wav, QualityControl::SpeechMap({{0.0, 4.0}})}};
    const Transcription::Result result = valueOf(
        await(Transcription::transcribe(run, program, pieces, ActiveModel{model, QStringLiteral("tiny")},
                                        QStringLiteral("auto"), [&](double p) { progress.append(p); }),
              std::chrono::minutes(3)));
    EXPECT_TRUE(result.words.isEmpty());
    EXPECT_TRUE(result.segments.isEmpty());
    EXPECT_FALSE(result.language.isEmpty());
    EXPECT_NE(result.language, QStringLiteral("auto")); // read from the JSON result
    ASSERT_FALSE(progress.isEmpty());
    for (double p : progress) {
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
    }
}

} // namespace

namespace {

// The real program with a model that says a known script: each word, its
// times from the tokens' offsets, its probability and its segment are read
// from the real JSON result.
TEST(RealWhisper, TheScriptedWordsAreReadWithTheirTimesAndProbabilities)
{
    if (const QString why = RealEngines::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QString why;
    const QString model = RealEngines::scriptedModel(QString(), &why);
    ASSERT_FALSE(model.isEmpty()) << why.toStdString();
    QTemporaryDir dir;
    const QString wav = pieceWav(dir);
    const QString program = RealEngines::program(QStringLiteral("whisper-cli"));
    ASSERT_EQ(Engines::whisper(model).path, program);

    // The piece is the source's 10.0-14.0 s: times come back shifted.
    QList<double> progress;
    ToolProcess run;
    const QList<Transcription::Piece> pieces{{wav, QualityControl::SpeechMap({{10.0, 14.0}})}};
    const Transcription::Result result =
        valueOf(await(Transcription::transcribe(run, program, pieces, ActiveModel{model, QString()},
                                                QStringLiteral("auto"), [&](double p) { progress.append(p); }),
                      std::chrono::minutes(5)));
    const struct {
        const char *text;
        double start, end;
    } expected[] = {{"witness1", 10.0, 10.93}, {"saw1", 10.93, 11.5}, {"two1", 12.0, 12.42},
                    // 1.38 s after the previous word's end: only its last 0.5 s.
                    {"people1", 13.3, 13.8}};
    ASSERT_EQ(result.words.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.words[i].text, QString::fromLatin1(expected[i].text));
        // The program rounds its token times to 10 ms steps of its own.
        EXPECT_NEAR(result.words[i].start, expected[i].start, 0.011);
        EXPECT_NEAR(result.words[i].end, expected[i].end, 0.011);
        EXPECT_DOUBLE_EQ(result.words[i].p, 1.0);
    }
    EXPECT_EQ(result.segments, (QList<QualityControl::Segment>{{0, 1}, {2, 3}}));
    EXPECT_EQ(result.language, QStringLiteral("en")); // an English-only model
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
}

} // namespace
