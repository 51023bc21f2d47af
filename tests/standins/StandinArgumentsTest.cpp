/*
 * Pins each development tool program to the exact argument lists the application passes. Those
 * lists must run to exit code 0. Unknown, reordered, shortened or empty lists, and lists with one
 * bad option value, must exit with code 2, print usage: on standard error and print nothing on
 * standard output. All runs share a one-second silent WAV and a script file made once for the
 * suite, and reach the programs with PL_STANDIN_SCRIPT set to that script.
 */
#include "StandinRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace {

struct Program {
    const char *name;
    QString path;
    QStringList args; // exactly what the application passes
};

class StandinArguments : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        wav = dir->filePath(QStringLiteral("quiet.wav"));
        ASSERT_TRUE(silence(1.0, wav));
        script = dir->filePath(QStringLiteral("script.json"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written once; scripted() hands its path to every run in the suite.
        f.write(R"({"*": {"segments": []}})");
    }
    static void TearDownTestSuite() { delete dir; }

    // OptionValuesAreChecked edits these lists by position, both entries 0, 1, 2 and 4 and
    // argument indexes inside them. Reordering entries or arguments here must be matched there.
    static QList<Program> programs()
    {
        const QString whisper = devTool(QStringLiteral("bin/whisper-cli"));
        const QString model = devTool(QStringLiteral("models/ggml-tiny.bin"));
        return {
            {"vad", devTool(QStringLiteral("bin/whisper-vad-speech-segments")),
             {QStringLiteral("-f"), wav, QStringLiteral("-vm"), devTool(QStringLiteral("models/ggml-silero-v5.1.2.bin")),
              QStringLiteral("-vt"), QStringLiteral("0.35"), QStringLiteral("-vsd"), QStringLiteral("600"),
              QStringLiteral("-vp"), QStringLiteral("250"), QStringLiteral("-vspd"), QStringLiteral("200"),
              QStringLiteral("-t"), QStringLiteral("1")}},
            {"whisper -dl", whisper,
             {QStringLiteral("-m"), model, QStringLiteral("-f"), wav, QStringLiteral("-l"), QStringLiteral("auto"),
              QStringLiteral("-dl")}},
            {"whisper", whisper,
             {QStringLiteral("-m"), model, QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("-ojf"),
              QStringLiteral("-pp"), QStringLiteral("-np"), QStringLiteral("-sns"), QStringLiteral("-t"),
              QStringLiteral("4"), QStringLiteral("-f"), wav}},
            {"whisper dtw", whisper,
             {QStringLiteral("-m"), model, QStringLiteral("-l"), QStringLiteral("auto"), QStringLiteral("-ojf"),
              QStringLiteral("-pp"), QStringLiteral("-np"), QStringLiteral("-sns"), QStringLiteral("-t"),
              QStringLiteral("6"), QStringLiteral("-nfa"), QStringLiteral("-dtw"), QStringLiteral("tiny"),
              QStringLiteral("-f"), wav, QStringLiteral("-f"), wav}},
            {"diarization", devTool(QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization")),
             {QStringLiteral("--segmentation.pyannote-model=") + devTool(QStringLiteral("sherpa/diar/segmentation.onnx")),
              QStringLiteral("--embedding.model=") + devTool(QStringLiteral("sherpa/diar/embedding.onnx")),
              QStringLiteral("--segmentation.num-threads=4"), QStringLiteral("--embedding.num-threads=4"),
              QStringLiteral("--clustering.cluster-threshold=0.5"), wav}},
        };
    }

    static QProcessEnvironment scripted()
    {
        // Starts from the test's own environment, so PATH and the rest still reach the program,
        // and adds only the script's path.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PL_STANDIN_SCRIPT"), script);
        return env;
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline QString wav;
    static inline QString script;
};

} // namespace

TEST_F(StandinArguments, TheApplicationsArgumentsAreAccepted)
{
    for (const Program &p : programs()) {
        const ToolRun r = run(p.path, p.args, scripted());
        EXPECT_TRUE(r.finished) << p.name;
        EXPECT_EQ(r.exitCode, 0) << p.name << ": " << r.err.toStdString();
    }
}

TEST_F(StandinArguments, AnythingElseIsRefusedWithUsage)
{
    // Removed first, so the final check shows that none of the refused runs below wrote a result
    // beside the WAV.
    QFile::remove(wav + QStringLiteral(".json"));
    for (const Program &p : programs()) {
        QList<std::pair<const char *, QStringList>> wrong;
        wrong.emplaceBack("unknown argument appended", p.args + QStringList{QStringLiteral("--bogus")});
        wrong.emplaceBack("unknown argument first", QStringList{QStringLiteral("--bogus")} + p.args);
        QStringList swapped = p.args;
        // For the space-separated programs, items 0 and 2 are the first two option flags, so each
        // flag now precedes the other's value. For diarization they are two whole key=value
        // options.
        swapped.swapItemsAt(0, 2);
        wrong.emplaceBack("first two options swapped", swapped);
        // Dropping the last item removes the WAV for three entries, the -t value for vad and the
        // -dl flag for whisper -dl.
        wrong.emplaceBack("last argument missing", p.args.mid(0, p.args.size() - 1));
        wrong.emplaceBack("no arguments", QStringList());
        for (const auto &[what, args] : wrong) {
            const ToolRun r = run(p.path, args, scripted());
            EXPECT_TRUE(r.finished) << p.name << ", " << what;
            // Exit code 2 with usage: on standard error and empty standard output is the refusal
            // form required of every program.
            EXPECT_EQ(r.exitCode, 2) << p.name << ", " << what;
            EXPECT_TRUE(r.err.contains(QLatin1String("usage:"))) << p.name << ", " << what;
            EXPECT_TRUE(r.out.isEmpty()) << p.name << ", " << what;
        }
    }
    EXPECT_FALSE(QFile::exists(wav + QStringLiteral(".json"))) << "a refused run wrote a result";
}

TEST_F(StandinArguments, OptionValuesAreChecked)
{
    const QList<Program> all = programs();
    // Copies the program and replaces one argument. Index 5 and 7 of vad are the -vt and -vsd
    // values, 5 of whisper -dl is the -l value, 9 of whisper is the -t value, and 4 of diarization
    // is its clustering option.
    const auto with = [](Program p, qsizetype at, const QString &value) {
        p.args[at] = value;
        return p;
    };
    const QList<std::pair<Program, const char *>> cases = {
        {with(all[0], 5, QStringLiteral("high")), "threshold not a number"},
        {with(all[0], 7, QStringLiteral("-1")), "negative minimum silence"},
        {with(all[1], 5, QStringLiteral("fr")), "detection with a language"},
        {with(all[2], 9, QStringLiteral("0")), "zero threads"},
        {with(all[4], 4, QStringLiteral("--clustering.num-clusters=0")), "zero clusters"},
        {with(all[4], 4, QStringLiteral("--clustering.cluster-threshold=")), "threshold without value"},
    };
    for (const auto &[p, what] : cases) {
        const ToolRun r = run(p.path, p.args, scripted());
        // A well-formed list with one bad value must be refused with the same exit code and usage
        // text as a malformed one.
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_TRUE(r.err.contains(QLatin1String("usage:"))) << what;
    }
}
