/*
 * Tests how the output of the Whisper command-line program is read: its language-detection line,
 * its progress lines, the per-piece JSON of segments and tokens that becomes timed words, and the
 * stderr of a crash. The helpers `token` and `segment` build JSON in the shape `parseWhisper`
 * reads. The `ResultFiles` fixture writes each piece's result as "<wav>.json" in a temporary
 * directory, which `readResults` then loads and maps back to source time through each piece's
 * speech regions. The remaining tests cover `build`, the command-line arguments and
 * `explainFailure`.
 */
#include "LanguageGuard.h"
#include "model/Errors.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Transcription.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Transcription;

namespace {

// Builds one token object. The "from" offset is always 0, so only "to" (ms) drives word ends. "p"
// is written only when given, so a missing probability can be tested; `dtw` of -1 is the default
// "t_dtw".
QJsonObject token(const QString &text, int toMs, std::optional<double> p = std::nullopt, int dtw = -1)
{
    QJsonObject t{{"text", text}, {"offsets", QJsonObject{{"from", 0}, {"to", toMs}}}, {"t_dtw", dtw}};
    if (p)
        t.insert("p", *p);
    return t;
}

// Builds a segment with offsets in milliseconds; `tokens` defaults to an empty array, so the
// segment has no token at all.
QJsonObject segment(const QString &text, int fromMs, int toMs, const QJsonArray &tokens = {})
{
    return {{"text", text}, {"offsets", QJsonObject{{"from", fromMs}, {"to", toMs}}}, {"tokens", tokens}};
}

// Collects word texts in order, so a whole parse result compares as one list.
QStringList texts(const QList<RawWord> &words)
{
    QStringList out;
    for (const RawWord &w : words)
        out << w.text;
    return out;
}

} // namespace

TEST(LanguageLine, ReadsCodeAndProbability)
{
    const struct {
        const char *text;
        const char *code;
        double p;
    } cases[] = {
        {"whisper_full: auto-detected language: fr (p = 0.93)\n", "fr", 0.93},
        {"auto-detected language: en\n", "en", 0.0},
        {"auto-detected language: de (p = 0.5.1)\n", "de", 0.0}, // not a number
        {"log\nauto-detected language: ja (p = 1.000000)", "ja", 1.0},
    };
    // "0.5.1" still yields its code, but its probability falls back to 0. The language line may
    // follow other log lines and need not end in a newline.
    for (const auto &c : cases) {
        const LanguageGuess guess = parseLanguage(QString::fromUtf8(c.text));
        EXPECT_EQ(guess.code, QString::fromUtf8(c.code)) << c.text;
        EXPECT_DOUBLE_EQ(guess.probability, c.p) << c.text;
    }
    // Throws both when no detection line is present and when the line names no code, even if it
    // carries a probability.
    for (const char *bad : {"no language here", "auto-detected language: (p = 0.9)"})
        EXPECT_THROW(parseLanguage(QString::fromUtf8(bad)), ToolError) << bad;
}

TEST(ProgressLines, CountFinishedPiecesAndClamp)
{
    // Three pieces: "100%" of the first gives (0 + 1.0) / 3. A "saving output" line counts a
    // finished piece and yields nullopt. "50%" of the second then gives (1 + 0.5) / 3 = 0.5.
    Progress progress(3);
    EXPECT_EQ(progress.onLine("whisper_print_progress_callback: progress = 100%"), std::optional<double>(1.0 / 3));
    EXPECT_EQ(progress.onLine("output_json: saving output to 'piece00000.wav.json'"), std::nullopt);
    EXPECT_EQ(progress.onLine("whisper_print_progress_callback: progress =  50%"), std::optional<double>(0.5));
    EXPECT_EQ(progress.onLine("some other line"), std::nullopt);
    progress.onLine("saving output to b");
    progress.onLine("saving output to c");
    // Three finished pieces plus 100% gives (3 + 1) / 3 ≈ 1.33, which is clamped to 1.0. The
    // progress line is matched without the callback prefix.
    EXPECT_EQ(progress.onLine("progress = 100%"), std::optional<double>(1.0));
    // An unreadable value counts as 0 of the current piece; nothing leaves 0...1.
    Progress other(2);
    // With two pieces, "900%" gives 9 / 2 = 4.5 and "-80%" gives a negative share; both are
    // clamped to the 0...1 range.
    EXPECT_EQ(other.onLine("progress = n/a"), std::optional<double>(0.0));
    EXPECT_EQ(other.onLine("progress = -80%"), std::optional<double>(0.0));
    EXPECT_EQ(other.onLine("progress = 900%"), std::optional<double>(1.0));
}

TEST(ParseWhisper, JoinsTokensAndPunctuation)
{
    // "jour" has no leading space, so it continues " Bon". The spaced " ?" joins the same word
    // behind a narrow no-break space, U+202F.
    const QJsonArray question{token(" Bon", 400, 0.9), token("jour", 700, 0.7), token(" ?", 800, 0.8)};
    Words words = parseWhisper({segment(" Bonjour ?", 0, 1000, question)});
    ASSERT_EQ(words.words.size(), 1);
    EXPECT_EQ(words.words[0].text, QStringLiteral("Bonjour\u202F?"));
    EXPECT_DOUBLE_EQ(words.words[0].p, 0.8); // the word's own tokens only
    // `segments` lists, for each segment, the indices of its words: here one segment holding word
    // 0.
    EXPECT_EQ(words.segments, QList<QualityControl::Segment>{{0}});

    // A "." token attaches with no space at all.
    const QJsonArray stop{token(" Bon", 400, 0.9), token("jour", 700, 0.7), token(".", 800, 0.8)};
    words = parseWhisper({segment(" Bonjour.", 0, 1000, stop)});
    EXPECT_EQ(texts(words.words), QStringList{"Bonjour."});
}

TEST(ParseWhisper, SkipsSpecialTokensAndDefaultsProbability)
{
    // Bracketed tokens such as "[_BEG_]" and "[_TT_50]" make no word. " Hello" has no "p", so it
    // gets 1.0. Its end is its "to" of 500 ms, which is 0.5 s. " world" has a t_dtw of 95, which
    // becomes 0.95 s.
    const QJsonArray tokens{token("[_BEG_]", 0, 0.1), token(" Hello", 500), token("[_TT_50]", 500, 0.1),
                            token(" world", 900, 0.3, 95)};
    const Words words = parseWhisper({segment(" Hello world", 0, 1000, tokens)});
    ASSERT_EQ(words.words.size(), 2);
    EXPECT_DOUBLE_EQ(words.words[0].p, 1.0);
    EXPECT_DOUBLE_EQ(words.words[0].end, 0.5);
    EXPECT_DOUBLE_EQ(words.words[1].end, 0.95); // the DTW time wins
    // A word starts where the previous word ended, here 0.5 s.
    EXPECT_DOUBLE_EQ(words.words[1].start, 0.5);
}

TEST(ParseWhisper, SpreadsTokenlessSegments)
{
    // With no readable token, the three words share 1000...4000 ms evenly, 1 s each, and get
    // probability 0.
    const Words words = parseWhisper({segment("un deux trois", 1000, 4000, {token("[_BEG_]", 0)})});
    ASSERT_EQ(words.words.size(), 3);
    const double ends[] = {2.0, 3.0, 4.0};
    const double starts[] = {1.0, 2.0, 3.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(words.words[i].end, ends[i]);
        EXPECT_DOUBLE_EQ(words.words[i].start, starts[i]);
        EXPECT_DOUBLE_EQ(words.words[i].p, 0.0);
    }
}

TEST(ParseWhisper, TimesLongGapsAndOrder)
{
    // A word 3 s after the previous one lasts its last 0.5 s.
    const QJsonArray tokens{token(" a", 500), token(" b", 3500)};
    // " b" ends at 3.5 s, 3 s after " a" ended at 0.5 s. Its start is therefore 3.5 - 0.5 = 3.0,
    // not 0.5.
    Words words = parseWhisper({segment(" a b", 0, 4000, tokens)});
    ASSERT_EQ(words.words.size(), 2);
    EXPECT_DOUBLE_EQ(words.words[1].start, 3.0);
    EXPECT_DOUBLE_EQ(words.words[1].end, 3.5);

    // The segment text wins over the tokens' spelling; a later segment that
    // starts earlier is raised to the previous start.
    words = parseWhisper({segment(" Café", 2000, 3000, {token(" Cafe", 2500)}),
                          segment(" x", 1000, 1200, {token(" x", 1100)}), QJsonValue("not a segment")});
    ASSERT_EQ(words.words.size(), 2);
    EXPECT_EQ(words.words[0].text, QStringLiteral("Café"));
    EXPECT_DOUBLE_EQ(words.words[1].start, words.words[0].start);
    EXPECT_DOUBLE_EQ(words.words[1].end, words.words[1].start + 0.05);
}

class ResultFiles : public ::testing::Test
{
protected:
    // Writes "<wav>.json" only when `result` is given, so a piece with no result file can be
    // simulated. The regions are in source seconds.
    Piece piece(int i, const QList<QualityControl::Region> &regions, const std::optional<QJsonObject> &result)
    {
        const QString wav = dir.filePath(QStringLiteral("piece%1.wav").arg(i));
        if (result) {
            QFile file(wav + ".json");
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(*result).toJson());
        }
        return {wav, QualityControl::SpeechMap(regions)};
    }
    // The detected language sits under "result", and the segments under "transcription".
    static QJsonObject result(const QJsonArray &segments, const QString &language = "en")
    {
        return {{"result", QJsonObject{{"language", language}}}, {"transcription", segments}};
    }
    QTemporaryDir dir;
};

TEST_F(ResultFiles, MapsPiecesToSourceTimeAndShiftsSegments)
{
    // Piece 0 has one region at 10...12 s, so WAV 0...1 s maps to 10...11 s. In piece 1, " two" at
    // 0...0.5 s of the WAV maps to 20...20.5 s.
    const QList<Piece> pieces{
        piece(0, {{10, 12}}, result({segment(" one", 0, 1000, {token(" one", 1000, 0.9)})}, "fr")),
        piece(1, {{20, 21}, {30, 33}},
              result({segment(" two three", 0, 2000, {token(" two", 500), token(" three", 1700)})})),
    };
    const Transcription::Result r = readResults(pieces, "auto");
    EXPECT_EQ(texts(r.words), (QStringList{"one", "two", "three"}));
    EXPECT_DOUBLE_EQ(r.words[0].start, 10.0);
    EXPECT_DOUBLE_EQ(r.words[0].end, 11.0);
    EXPECT_DOUBLE_EQ(r.words[1].start, 20.0);
    EXPECT_DOUBLE_EQ(r.words[1].end, 20.5);
    // "three" spans the silence between two regions: 0.5 -> 1.7 s of the WAV
    // is 20.5 -> 30.1 s of the source, too long: its last 0.5 s.
    EXPECT_NEAR(r.words[2].end, 30.1, 1e-9);
    EXPECT_NEAR(r.words[2].start, 29.6, 1e-9);
    // Segment indices are shifted by the word count of earlier pieces: the second piece's segment
    // holds words 1 and 2.
    EXPECT_EQ(r.segments, (QList<QualityControl::Segment>{{0}, {1, 2}}));
    EXPECT_EQ(r.language, "en"); // the last piece that names one
}

TEST_F(ResultFiles, MissingResultsFail)
{
    LanguageGuard english("en");
    // When no piece has a result, the error names no file.
    const QList<Piece> none{piece(0, {}, std::nullopt), piece(1, {}, std::nullopt)};
    try {
        readResults(none, "auto");
        FAIL() << "no error";
    } catch (const ToolError &e) {
        EXPECT_EQ(e.message(), "Whisper: no result");
    }
    // One piece the program could not read must not vanish silently.
    const QList<Piece> some{piece(2, {}, result({segment(" hi", 0, 500)})), piece(3, {}, std::nullopt)};
    try {
        readResults(some, "auto");
        FAIL() << "no error";
    } catch (const ToolError &e) {
        EXPECT_EQ(e.message(), "Whisper: no result for piece3.wav");
    }
}

TEST_F(ResultFiles, EmptyTranscriptionIsNoWordsAndBadJsonFails)
{
    // An empty transcription gives no words and no error. The language comes from the file ("en"),
    // not from the "fr" that was asked.
    const Transcription::Result r = readResults({piece(0, {}, result({}))}, "fr");
    EXPECT_TRUE(r.words.isEmpty());
    EXPECT_EQ(r.language, "en");

    // A truncated JSON file throws rather than being read as empty.
    const Piece broken{dir.filePath("broken.wav"), {}};
    QFile file(broken.wav + ".json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"transcription\": [");
    file.close();
    EXPECT_THROW(readResults({broken}, "fr"), ToolError);
}

TEST(Build, UncertainBelowHalf)
{
    // Fields are text, start, end and p. A p of 0.49 is marked uncertain. A p of exactly 0.5
    // leaves `uncertain` unset rather than false.
    const QList<RawWord> words{{"a", 0, 0.5, 0.49}, {"b", 0.5, 1, 0.5}};
    // The language given ("?") is copied into the transcript unchanged.
    const Speakers::Result built = build(words, {}, "?");
    ASSERT_EQ(built.transcript.paragraphs.size(), 1);
    const QList<Word> &out = built.transcript.paragraphs[0].words;
    EXPECT_EQ(out[0].uncertain, std::optional<bool>(true));
    EXPECT_EQ(out[1].uncertain, std::nullopt);
    EXPECT_EQ(built.transcript.language, "?");
    EXPECT_FALSE(built.transcript.translationLanguage.has_value());
}

TEST(Arguments, TranscriptionAndDetection)
{
    const QList<Piece> pieces{{"/w/p0.wav", {}}, {"/w/p1.wav", {}}};
    // A non-empty model name adds "-nfa -dtw <name>" before the files. Each piece adds its own "-f
    // <path>", in order.
    EXPECT_EQ(transcribeArguments({"/m/ggml-base.bin", "base"}, "fr", 6, pieces),
              (QStringList{"-m", "/m/ggml-base.bin", "-l", "fr", "-ojf", "-pp", "-np", "-sns", "-t", "6", "-nfa",
                           "-dtw", "base", "-f", "/w/p0.wav", "-f", "/w/p1.wav"}));
    // With an empty model name, both "-nfa" and "-dtw" are left out.
    EXPECT_EQ(transcribeArguments({"/m/x.bin", ""}, "auto", 4, {pieces[0]}),
              (QStringList{"-m", "/m/x.bin", "-l", "auto", "-ojf", "-pp", "-np", "-sns", "-t", "4", "-f", "/w/p0.wav"}));
    // Detection runs on a single file, with "-l auto -dl" after it.
    EXPECT_EQ(languageArguments("/m/x.bin", "/w/a.wav"),
              (QStringList{"-m", "/m/x.bin", "-f", "/w/a.wav", "-l", "auto", "-dl"}));
    EXPECT_EQ(Transcription::threadCount(2), 4);
    EXPECT_EQ(Transcription::threadCount(10), 8);
}

// The technical line under a failed transcription is the program's own
// reason. Standard error as the real whisper-cli 1.9.3 printed it when it
// aborted: with gdb installed (its last line is gdb's), without a debugger
// (glibc's backtrace), and for an exception nothing caught.
TEST(FailureLine, TheProgramsReasonNotTheCrashHandlers)
{
    LanguageGuard lang(QStringLiteral("en"));
    const QString assertion =
        QStringLiteral("../../../src/ggml/src/ggml.c:3686: GGML_ASSERT(ggml_nelements(a) == ne0*ne1*ne2) failed\n");
    const struct {
        QString err;
        QString line;
    } cases[] = {
        {assertion + QStringLiteral("30\t../sysdeps/unix/sysv/linux/wait4.c: No such file or directory.\n"),
         QStringLiteral("ggml.c:3686: GGML_ASSERT(ggml_nelements(a) == ne0*ne1*ne2) failed")},
        {assertion + QStringLiteral("/opt/engines/bin/whisper-cli(+0x1ced38)[0x55d85afa2d38]\n"
                                    "/opt/engines/bin/whisper-cli(+0xdb54e)[0x55d85aeaf54e]\n"
                                    "/lib/x86_64-linux-gnu/libc.so.6(+0x2724a)[0x7f319496524a]\n"
                                    "/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85)[0x7f3194965305]\n"
                                    "/opt/engines/bin/whisper-cli(+0x1f321)[0x55d85adf3321]\n"),
         QStringLiteral("ggml.c:3686: GGML_ASSERT(ggml_nelements(a) == ne0*ne1*ne2) failed")},
        {QStringLiteral("read_audio_data: reading audio data from 'in.wav' ...\n"
                        "read_audio_data: trying to decode with miniaudio\n"
                        "terminate called after throwing an instance of 'std::out_of_range'\n"
                        "  what():  map::at\n"),
         QStringLiteral("what():  map::at")},
        // whisper-cli's own "error:" line comes first, wherever it is.
        {QStringLiteral("error: scripted failure\n") + assertion, QStringLiteral("error: scripted failure")},
    };
    for (const auto &c : cases) {
        // Crash with signal 6. The second line of the explanation names the program by file name,
        // gives the reason line with its source path cut to "ggml.c", and ends with the model
        // path. Debugger lines and backtrace lines are never chosen as the reason.
        const ToolFailure failure(QStringLiteral("unused"), QStringLiteral("/opt/engines/bin/whisper-cli"), 6, true, c.err);
        const QStringList lines = explainFailure(failure, QStringLiteral("/models/ggml-base.bin")).split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], QStringLiteral("whisper-cli crashed (signal 6): ") + c.line + QStringLiteral(" · /models/ggml-base.bin"))
            << qPrintable(c.err);
    }
}
