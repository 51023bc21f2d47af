#include "StandinRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace {

// A dialogue of three short turns with clear pauses between them.
class VoiceActivityStandin : public ::testing::Test
{
protected:
    // Runs once before the first test. The folder is held on the heap so that it lasts across all
    // tests, and TearDownTestSuite deletes it.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        dialogue = dir->filePath(QStringLiteral("dialogue.wav"));
        // The 1.5 s pauses are longer than the default 600 ms minimum silence, so the detector is
        // expected to keep the turns apart. The 0.7 s lead leaves room for the 250 ms pad before
        // the first turn.
        const QList<Turn> turns = {
            {QStringLiteral("en-us"), QStringLiteral("Where were you yesterday?"), {}},
            {QStringLiteral("en+f3"), QStringLiteral("At the library, reading."), {}},
            {QStringLiteral("en-us"), QStringLiteral("All day long?"), {}},
        };
        // spans is the reference each test compares against. A tool failure aborts the setup here.
        ASSERT_TRUE(speak(turns, 1.5, 0.7, dialogue, spans));
    }
    static void TearDownTestSuite() { delete dir; }

    // Every option is a string, exactly as it appears on the command line, so a test can change
    // one option and keep the others.
    static ToolRun detect(const QString &wav, const QString &threshold, const QString &minSilenceMs,
                      const QString &padMs, const QString &minSpeechMs)
    {
        return run(devTool(QStringLiteral("bin/whisper-vad-speech-segments")),
                   {QStringLiteral("-f"), wav, QStringLiteral("-vm"),
                    devTool(QStringLiteral("models/ggml-silero-v5.1.2.bin")), QStringLiteral("-vt"), threshold,
                    QStringLiteral("-vsd"), minSilenceMs, QStringLiteral("-vp"), padMs, QStringLiteral("-vspd"),
                    minSpeechMs});
    }

    // The defaults are threshold 0.35, 600 ms minimum silence, 250 ms pad and 200 ms minimum
    // speech. A nonzero exit only records a failure; the output is still parsed, so a caller may
    // get an empty list.
    static QList<Span> segments(const QString &wav, const QString &threshold = QStringLiteral("0.35"),
                                const QString &minSilenceMs = QStringLiteral("600"),
                                const QString &padMs = QStringLiteral("250"),
                                const QString &minSpeechMs = QStringLiteral("200"))
    {
        const ToolRun r = detect(wav, threshold, minSilenceMs, padMs, minSpeechMs);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return vadSegments(r.out);
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline QString dialogue;
    static inline QList<Span> spans;
};

} // namespace

TEST_F(VoiceActivityStandin, FindsEachTurnOfADialogue)
{
    const QList<Span> found = segments(dialogue);
    // Checked before indexing, so a count mismatch cannot read past the end of either list.
    ASSERT_EQ(found.size(), spans.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        // Each segment covers its turn (with the 250 ms pad) and stays clear
        // of the next one.
        EXPECT_LE(found[i].start, spans[i].start + 0.05) << i;
        // The start may fall up to 0.35 s early (the 250 ms pad plus 0.1 s slack) and at most 0.05
        // s late. The end bounds below mirror this.
        EXPECT_GE(found[i].start, spans[i].start - 0.35) << i;
        EXPECT_GE(found[i].end, spans[i].end - 0.05) << i;
        EXPECT_LE(found[i].end, spans[i].end + 0.35) << i;
    }
}

TEST_F(VoiceActivityStandin, PrintsHundredthsOfASecondAsTheLastTwoNumbers)
{
    // Called directly rather than through segments so that the raw stdout lines can be inspected.
    const ToolRun r = detect(dialogue, QStringLiteral("0.35"), QStringLiteral("600"), QStringLiteral("250"),
                         QStringLiteral("200"));
    int lines = 0;
    for (const QString &line : r.out.split(u'\n')) {
        if (!line.contains(QLatin1String("start =")))
            continue;
        ++lines;
        EXPECT_TRUE(line.contains(QLatin1String("end ="))) << line.toStdString();
    }
    // One line per turn of the dialogue.
    EXPECT_EQ(lines, 3);
    // The first turn starts 0.7 s in: 45 hundredths once padded by 250 ms.
    EXPECT_NEAR(vadSegments(r.out).first().start, 0.45, 0.05);
}

TEST_F(VoiceActivityStandin, HonoursItsOptions)
{
    // A minimum silence longer than the pauses joins the turns into one.
    const QList<Span> joined = segments(dialogue, QStringLiteral("0.35"), QStringLiteral("2000"));
    // A 2000 ms minimum silence is longer than the 1.5 s pauses, so no gap splits the speech.
    ASSERT_EQ(joined.size(), 1);
    // The pad widens only the outer edges of the joined segment: 0.25 s before the first turn's
    // start and 0.25 s after the last turn's end.
    EXPECT_NEAR(joined[0].start, spans.first().start - 0.25, 0.05);
    EXPECT_NEAR(joined[0].end, spans.last().end + 0.25, 0.05);

    // Without padding the segments start where the speech does.
    const QList<Span> tight = segments(dialogue, QStringLiteral("0.35"), QStringLiteral("600"), QStringLiteral("0"));
    ASSERT_EQ(tight.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        // The end tolerance (0.1 s) is wider than the start tolerance (0.06 s).
        EXPECT_NEAR(tight[i].start, spans[i].start, 0.06) << i;
        EXPECT_NEAR(tight[i].end, spans[i].end, 0.1) << i;
    }

    // A minimum speech longer than every turn leaves nothing.
    EXPECT_TRUE(segments(dialogue, QStringLiteral("0.35"), QStringLiteral("600"), QStringLiteral("250"),
                         QStringLiteral("5000"))
                    .isEmpty());

    // A higher threshold keeps less speech.
    const auto total = [](const QList<Span> &list) {
        double sum = 0;
        for (const Span &s : list)
            sum += s.end - s.start;
        return sum;
    };
    // Uses a pad of 0 like `tight`, so the two totals differ only by threshold.
    const QList<Span> strict = segments(dialogue, QStringLiteral("0.9"), QStringLiteral("600"), QStringLiteral("0"));
    EXPECT_LT(total(strict), total(tight));
}

TEST_F(VoiceActivityStandin, SilenceHasNoSpeech)
{
    const QString quiet = dir->filePath(QStringLiteral("quiet.wav"));
    // Three seconds of digital silence is expected to give no segment at all.
    ASSERT_TRUE(silence(3.0, quiet));
    EXPECT_TRUE(segments(quiet).isEmpty());
}

TEST_F(VoiceActivityStandin, ReadsWavFilesWithExtraChunksAndAnOpenDataSize)
{
    QFile in(dialogue);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Position of the first "data" bytes, taken as the data chunk's id. The header comes before
    // it, so the position must be positive.
    const qsizetype data = bytes.indexOf("data");
    ASSERT_GT(data, 0);
    // An odd-sized chunk (with its pad byte) before the data, and the data
    // size left unset the way a streaming writer leaves it.
    QByteArray odd("LIST\x03\x00\x00\x00" "abc\x00", 12);
    // Keeps everything before the data chunk, inserts the 12-byte LIST chunk (3 bytes of content
    // plus one pad byte), writes "data" with size 0xFFFFFFFF, then copies the original samples
    // from data + 8, skipping the old id and size. The RIFF size field is not updated.
    QByteArray changed = bytes.left(data) + odd + "data" + QByteArray("\xff\xff\xff\xff", 4) + bytes.mid(data + 8);
    const QString other = dir->filePath(QStringLiteral("chunks.wav"));
    QFile out(other);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(changed);
    out.close();
    // Both files hold the same samples, so the segments must match exactly, not just
    // approximately.
    const QList<Span> a = segments(dialogue), b = segments(other);
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_DOUBLE_EQ(a[i].start, b[i].start);
        EXPECT_DOUBLE_EQ(a[i].end, b[i].end);
    }
}

TEST_F(VoiceActivityStandin, RefusesWhatItCannotRead)
{
    const QString notWav = dir->filePath(QStringLiteral("text.wav"));
    QFile f(notWav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not audio");
    f.close();
    const QString stereo = dir->filePath(QStringLiteral("stereo.wav"));
    ASSERT_TRUE(run(QStringLiteral("sox"), {dialogue, QStringLiteral("-c"), QStringLiteral("2"), stereo}).exitCode == 0);
    // Text posing as a WAV, a stereo file and a missing path. Each must exit nonzero with no
    // parsable segment on stdout.
    for (const QString &wav : {notWav, stereo, dir->filePath(QStringLiteral("missing.wav"))}) {
        const ToolRun r = detect(wav, QStringLiteral("0.35"), QStringLiteral("600"), QStringLiteral("250"),
                             QStringLiteral("200"));
        EXPECT_NE(r.exitCode, 0) << wav.toStdString();
        EXPECT_TRUE(vadSegments(r.out).isEmpty());
    }
}
