#include "StandinRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace {

class WhisperStandin : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        sentence = dir->filePath(QStringLiteral("sentence.wav"));
        // The extra espeak-ng argument "-s 140" sets the speaking rate. spans receives the one
        // turn's span.
        ASSERT_TRUE(speak({{QStringLiteral("en-us"), QStringLiteral("We are going to the market."),
                            {QStringLiteral("-s"), QStringLiteral("140")}}},
                          0.3, 0.5, sentence, spans));
        quiet = dir->filePath(QStringLiteral("quiet.wav"));
        // Used both as a silent input and as the file name the scripted tests set out.
        ASSERT_TRUE(silence(1.0, quiet));
    }
    static void TearDownTestSuite() { delete dir; }

    // Runs before every test. Several tests assert whether a result file exists, so a result left
    // by an earlier test would give false passes.
    void SetUp() override
    {
        for (const QString &wav : {sentence, quiet})
            QFile::remove(wav + QStringLiteral(".json"));
    }

    // -ojf writes the full JSON beside each input and -pp prints the progress lines checked below.
    // With dtw set, -dtw tiny asks for per-token t_dtw times; without it the tests expect t_dtw to
    // be -1. Each input adds its own -f.
    static QStringList transcribeArgs(const QString &language, const QStringList &wavs, bool dtw = false)
    {
        QStringList args = {QStringLiteral("-m"), model(), QStringLiteral("-l"), language,
                            QStringLiteral("-ojf"), QStringLiteral("-pp"), QStringLiteral("-np"),
                            QStringLiteral("-sns"), QStringLiteral("-t"), QStringLiteral("4")};
        if (dtw)
            args << QStringLiteral("-nfa") << QStringLiteral("-dtw") << QStringLiteral("tiny");
        for (const QString &wav : wavs)
            args << QStringLiteral("-f") << wav;
        return args;
    }
    // -l auto with -dl only reports the detected language on stderr. modelPath can be replaced to
    // test a model file that does not exist.
    static QStringList detectArgs(const QString &wav, const QString &modelPath = model())
    {
        return {QStringLiteral("-m"), modelPath, QStringLiteral("-f"), wav, QStringLiteral("-l"),
                QStringLiteral("auto"), QStringLiteral("-dl")};
    }
    static QString model() { return devTool(QStringLiteral("models/ggml-tiny.bin")); }
    static QString whisper() { return devTool(QStringLiteral("bin/whisper-cli")); }

    // The result path is always the input path plus ".json". If the file cannot be opened, a
    // failure is recorded and parsing empty data gives an empty object.
    static QJsonObject result(const QString &wav)
    {
        QFile f(wav + QStringLiteral(".json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "no result for " << wav.toStdString();
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Each call overwrites the same script.json in the suite folder. Only runs given the returned
    // environment follow the script.
    static QProcessEnvironment withScript(const QByteArray &json)
    {
        const QString path = dir->filePath(QStringLiteral("script.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PL_STANDIN_SCRIPT"), path);
        return env;
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline QString sentence, quiet;
    static inline QList<Span> spans;
};

// The word tokens of a result (whisper's special tokens left out).
QList<QJsonObject> wordTokens(const QJsonObject &result)
{
    QList<QJsonObject> out;
    // Walks transcription[].tokens and skips any token whose text starts with "[_", which is how
    // special tokens appear here.
    for (const QJsonValue &segment : result.value(QStringLiteral("transcription")).toArray())
        for (const QJsonValue &token : segment.toObject().value(QStringLiteral("tokens")).toArray())
            if (!token.toObject().value(QStringLiteral("text")).toString().startsWith(QLatin1String("[_")))
                out.append(token.toObject());
    return out;
}

} // namespace

TEST_F(WhisperStandin, TranscribesSpokenEnglishWithTimesAndProbabilities)
{
    const ToolRun r = run(whisper(), transcribeArgs(QStringLiteral("en"), {sentence}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject json = result(sentence);
    EXPECT_EQ(json.value(QStringLiteral("result")).toObject().value(QStringLiteral("language")).toString(),
              QStringLiteral("en"));

    const QStringList said = {QStringLiteral("we"), QStringLiteral("are"), QStringLiteral("going"),
                              QStringLiteral("to"), QStringLiteral("the"), QStringLiteral("market")};
    int heard = 0;
    double previousEnd = 0;
    // For each word token: its text starts with a space, its offsets in milliseconds become
    // seconds, times never go backwards, times stay within 0.3 s of the spoken span, and p lies in
    // [0, 1].
    for (const QJsonObject &token : wordTokens(json)) {
        const QString text = token.value(QStringLiteral("text")).toString();
        EXPECT_TRUE(text.startsWith(u' ')) << text.toStdString();
        heard += said.contains(text.trimmed()) ? 1 : 0;
        const QJsonObject offsets = token.value(QStringLiteral("offsets")).toObject();
        // The default of -1 turns a missing offset into -0.001 s, which fails the ordering checks.
        const double from = offsets.value(QStringLiteral("from")).toInt(-1) / 1000.0;
        const double to = offsets.value(QStringLiteral("to")).toInt(-1) / 1000.0;
        // One millisecond of slack lets a token start exactly where the previous one ended.
        EXPECT_GE(from, previousEnd - 0.001);
        EXPECT_LT(from, to);
        EXPECT_GE(from, spans[0].start - 0.3);
        EXPECT_LE(to, spans[0].end + 0.3);
        const double p = token.value(QStringLiteral("p")).toDouble(-1);
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
        // DTW was not requested, so every token must carry t_dtw of -1.
        EXPECT_EQ(token.value(QStringLiteral("t_dtw")).toInt(0), -1);
        previousEnd = to;
    }
    // At least three of the six spoken words must be recognised.
    EXPECT_GE(heard, 3) << "too few of the spoken words were recognised";

    // One finished piece: progress up to 100 %, then the saving line.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().contains(QLatin1String("saving output to")));
    EXPECT_TRUE(lines.at(lines.size() - 2).contains(QLatin1String("progress = 100%")));
    // Exactly one "saving output to" line for the single input.
    EXPECT_EQ(r.err.count(QLatin1String("saving output to")), 1);
}

// Word probabilities are calibrated: a clearly spoken sentence in a voice the
// recogniser hears badly (raw posteriors averaging 0.2) must not fall under
// quality control's 0.25, which would remove it as "lowconf".
TEST_F(WhisperStandin, ClearlySpokenEnglishStaysAboveTheLowConfidenceMean)
{
    const QString raw = dir->filePath(QStringLiteral("factory-22k.wav"));
    const QString wav = dir->filePath(QStringLiteral("factory.wav"));
    // espeak-ng writes the raw WAV at its own sample rate, then ffmpeg converts it to 16 kHz mono
    // for the recogniser.
    for (const auto &[program, args] : QList<std::pair<QString, QStringList>>{
             {QStringLiteral("espeak-ng"),
              {QStringLiteral("-v"), QStringLiteral("en+f3"), QStringLiteral("-w"), raw,
               QStringLiteral("I have worked in this factory for twenty years, and I remember the day it opened.")}},
             {QStringLiteral("ffmpeg"),
              {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
               QStringLiteral("-i"), raw, QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-ac"),
               QStringLiteral("1"), wav}}}) {
        QProcess p;
        p.start(program, args);
        // Allows up to 60 s per tool. A timeout or a nonzero exit aborts the test and names the
        // program.
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << program.toStdString();
    }
    const ToolRun r = run(whisper(), transcribeArgs(QStringLiteral("en"), {wav}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray segments = result(wav).value(QStringLiteral("transcription")).toArray();
    ASSERT_FALSE(segments.isEmpty());
    for (const QJsonValue &segment : segments) {
        double sum = 0;
        // Wraps one segment in a result of its own to reuse wordTokens, which gives a mean per
        // segment instead of over the whole file.
        const QList<QJsonObject> tokens = wordTokens(QJsonObject{{QStringLiteral("transcription"), QJsonArray{segment}}});
        for (const QJsonObject &token : tokens)
            sum += token.value(QStringLiteral("p")).toDouble();
        // Checked before dividing by the token count.
        ASSERT_FALSE(tokens.isEmpty());
        EXPECT_GE(sum / tokens.size(), 0.25) << segment.toObject().value(QStringLiteral("text")).toString().toStdString();
    }
}

// The recogniser knows English only: French is never passed off as English,
// and its detection gives the score it measured, not a certainty.
TEST_F(WhisperStandin, FrenchIsNeitherDetectedNorTranscribedAsEnglish)
{
    const QString french = dir->filePath(QStringLiteral("french.wav"));
    QList<Span> frenchSpans;
    ASSERT_TRUE(speak({{QStringLiteral("fr"), QStringLiteral("Nous allons au marché demain matin avec les enfants."),
                        {}}},
                      0.3, 0.5, french, frenchSpans));
    const ToolRun detected = run(whisper(), detectArgs(french));
    EXPECT_EQ(detected.exitCode, 0);
    // The French audio must be reported as "und", with a probability between 0 and 0.7.
    const QRegularExpression line(QStringLiteral("auto-detected language: und \\(p = (0\\.\\d+)\\)"));
    const QRegularExpressionMatch match = line.match(detected.err);
    ASSERT_TRUE(match.hasMatch()) << detected.err.toStdString();
    EXPECT_GT(match.captured(1).toDouble(), 0.0); // measured, so some words were heard
    EXPECT_LT(match.captured(1).toDouble(), 0.7);

    // Asked for that language, or to find it, it refuses with a clear message.
    for (const QString &language : {QStringLiteral("und"), QStringLiteral("auto")}) {
        const ToolRun r = run(whisper(), transcribeArgs(language, {french}));
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("recognises English only"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(french + QStringLiteral(".json")));
    }
}

TEST_F(WhisperStandin, ScriptGivesExactTokens)
{
    // The script maps file names to results, with "*" as the default for any other file. Token
    // times are in seconds. The third token has no "p".
    const QProcessEnvironment env = withScript(R"({
        "quiet.wav": {"language": "fr", "languageProbability": 0.93, "segments": [
            {"text": " Bonjour ?", "start": 0.0, "end": 0.9, "tokens": [
                {"text": " Bon", "start": 0.1, "end": 0.3, "p": 0.9},
                {"text": "jour", "start": 0.3, "end": 0.62, "p": 0.45},
                {"text": " ?", "start": 0.62, "end": 0.7}]}]},
        "*": {"segments": []}})");
    // Auto language, two inputs and DTW on, so the scripted language and t_dtw both appear in the
    // output.
    const ToolRun r = run(whisper(), transcribeArgs(QStringLiteral("auto"), {quiet, sentence}, true), env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One saving line per input, including the one that falls back to "*".
    EXPECT_EQ(r.err.count(QLatin1String("saving output to")), 2);

    const QJsonObject json = result(quiet);
    EXPECT_EQ(json.value(QStringLiteral("result")).toObject().value(QStringLiteral("language")).toString(),
              QStringLiteral("fr"));
    const QJsonArray segments = json.value(QStringLiteral("transcription")).toArray();
    ASSERT_EQ(segments.size(), 1);
    const QJsonObject segment = segments[0].toObject();
    EXPECT_EQ(segment.value(QStringLiteral("text")).toString(), QStringLiteral(" Bonjour ?"));
    // The scripted end of 0.9 s is written as 900 ms.
    EXPECT_EQ(segment.value(QStringLiteral("offsets")).toObject().value(QStringLiteral("to")).toInt(), 900);

    const QList<QJsonObject> tokens = wordTokens(json);
    ASSERT_EQ(tokens.size(), 3);
    struct Expected {
        const char *text;
        int from, to, dtw;
        double p; // < 0: no probability written
    };
    // Offsets are the scripted seconds times 1000, and t_dtw is the token's end in hundredths: 0.3
    // s gives 30, 0.62 s gives 62 and 0.7 s gives 70.
    const Expected expected[] = {{" Bon", 100, 300, 30, 0.9}, {"jour", 300, 620, 62, 0.45}, {" ?", 620, 700, 70, -1}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject &t = tokens[i];
        const QJsonObject offsets = t.value(QStringLiteral("offsets")).toObject();
        EXPECT_EQ(t.value(QStringLiteral("text")).toString(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(offsets.value(QStringLiteral("from")).toInt(), expected[i].from);
        EXPECT_EQ(offsets.value(QStringLiteral("to")).toInt(), expected[i].to);
        EXPECT_EQ(t.value(QStringLiteral("t_dtw")).toInt(), expected[i].dtw);
        if (expected[i].p < 0)
            EXPECT_FALSE(t.contains(QStringLiteral("p")));
        else
            EXPECT_DOUBLE_EQ(t.value(QStringLiteral("p")).toDouble(), expected[i].p);
    }

    // A file the script does not name is heard as silence.
    EXPECT_TRUE(result(sentence).value(QStringLiteral("transcription")).toArray().isEmpty());

    const ToolRun detected = run(whisper(), detectArgs(quiet), env);
    // Detection also follows the script, printing the scripted language and probability.
    EXPECT_TRUE(detected.err.contains(QLatin1String("auto-detected language: fr (p = 0.93"))) << detected.err.toStdString();
}

TEST_F(WhisperStandin, ScriptedFailureExitsWithItsCode)
{
    // The script names only quiet.wav, with exit code 5. sentence.wav comes first on the command
    // line and falls to no script entry.
    const QProcessEnvironment env = withScript(R"({"quiet.wav": {"exitCode": 5}})");
    const ToolRun r = run(whisper(), transcribeArgs(QStringLiteral("fr"), {sentence, quiet}), env);
    EXPECT_EQ(r.exitCode, 5);
    // The failing input leaves no result file.
    EXPECT_FALSE(QFile::exists(quiet + QStringLiteral(".json")));
}

TEST_F(WhisperStandin, MissingModelFailsLikeTheRealProgram)
{
    // Transcribing with -l fr must fail the same way as a model path with no file behind it.
    const QList<std::pair<const char *, QStringList>> cases = {
        {"French", transcribeArgs(QStringLiteral("fr"), {sentence})},
        {"no model file", detectArgs(sentence, dir->filePath(QStringLiteral("ggml-none.bin")))},
    };
    for (const auto &[what, args] : cases) {
        const ToolRun r = run(whisper(), args);
        // Both cases must exit with code 3, print the context-initialisation message, and write no
        // result.
        EXPECT_EQ(r.exitCode, 3) << what;
        EXPECT_TRUE(r.err.contains(QLatin1String("failed to initialize whisper context"))) << what;
        EXPECT_FALSE(QFile::exists(sentence + QStringLiteral(".json"))) << what;
    }
}

TEST_F(WhisperStandin, UnreadableInputIsSkippedWithSuccess)
{
    const QString broken = dir->filePath(QStringLiteral("broken.wav"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a wav");
    f.close();
    // The unreadable file is listed first. The run must still reach quiet.wav and exit with code
    // 0.
    const ToolRun r = run(whisper(), transcribeArgs(QStringLiteral("en"), {broken, quiet}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(broken + QStringLiteral(".json")));
    EXPECT_TRUE(QFile::exists(quiet + QStringLiteral(".json")));
    // Only quiet.wav gets a saving line.
    EXPECT_EQ(r.err.count(QLatin1String("saving output to")), 1);

    // Language detection on an unreadable file exits with code 0 and prints no detected language.
    const ToolRun detect = run(whisper(), detectArgs(broken));
    EXPECT_EQ(detect.exitCode, 0);
    EXPECT_FALSE(detect.err.contains(QLatin1String("auto-detected language:")));
}
