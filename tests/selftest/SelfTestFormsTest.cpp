/*
 * Each test calls static helpers of SelfTest and SnapshotAutomation with hand-built values and
 * compares what they return: argument parsing, the report lines the self-test prints, checks that
 * throw ToolError, automation variables, wait limits and a clip export onto a full disk. Only the
 * settings test and the disk test touch the system. The settings test sets or unsets PL_ROOT for
 * each case and puts it back at the end. The disk test is skipped when no small disk can be
 * mounted on the work folder.
 */
#include "SmallDisk.h"
#include "selftest/SelfTest.h"
#include "selftest/AutomationSteps.h"
#include "selftest/SelfTestSteps.h"
#include "selftest/SnapshotAutomation.h"

#include "Await.h"
#include "LanguageGuard.h"
#include "TestMedia.h"

#include "base/Settings.h"
#include "model/Errors.h"
#include "pipeline/TrackAnalyzer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

// Only the rate, start timecode and one speaker are set. A paragraph whose speakerID is S1 shows
// the name Anna; any other ID is printed as it stands.
MediaItem itemAt(const FrameRate &rate, const QString &start)
{
    MediaItem item;
    item.rate = rate;
    item.startTimecode = start;
    item.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Anna"), 0}};
    return item;
}

} // namespace

// One path after the switch, or no switch at all, is no request. paths() takes the two arguments
// after the first "--selftest", so "b" and "c" of the second one are ignored, and the switch is
// found after --export-manual too.
TEST(SelfTestArguments, SwitchNeedsTwoPathsAndTheFirstOccurrenceWins)
{
    EXPECT_FALSE(SelfTest::isRequested({"palomet", "--selftest", "a.mov"}));
    EXPECT_FALSE(SelfTest::isRequested({"palomet"}));
    EXPECT_EQ(SelfTest::paths({"palomet", "--selftest", "a.mov", "w", "--selftest", "b", "c"}),
              (QStringList{"a.mov", "w"}));
    EXPECT_EQ(SelfTest::paths({"palomet", "--export-manual", "m.pdf", "--selftest", "a", "w"}),
              (QStringList{"a", "w"}));
}

// In a data root of its own the self-test reads the user's settings and
// answers its own changes from memory; the file stays as it was. Elsewhere
// (the user's own data, or no self-test) changes are written as always.
TEST(SelfTestArguments, InItsOwnDataRootItWritesNoSetting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Palomet.conf"));
    const QByteArray before = "[General]\nuiLanguage=en\n";
    const QStringList selfTest{QStringLiteral("palomet"), QStringLiteral("--selftest"), QStringLiteral("a.mov"),
                               QStringLiteral("work")};
    // PL_ROOT is set or unset per case, so its state before the test is kept here and restored
    // after the loop.
    const QByteArray root = qgetenv("PL_ROOT");
    const bool hadRoot = qEnvironmentVariableIsSet("PL_ROOT");
    // ownRoot points PL_ROOT at a folder inside the temporary dir; written says whether the file
    // on disk must differ from before after sync().
    const struct {
        const char *what;
        QStringList arguments;
        bool ownRoot;
        bool written;
    } cases[] = {
        {"self-test in its own data root", selfTest, true, false},
        {"self-test in the user's data", selfTest, false, true},
        {"the application in its own data root", {QStringLiteral("palomet")}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path);
        // Every case starts from the same file content, so one case's writes cannot reach the
        // next.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(before) == before.size());
        file.close();
        if (c.ownRoot)
            qputenv("PL_ROOT", dir.filePath(QStringLiteral("root")).toUtf8());
        else
            qunsetenv("PL_ROOT");
        {
            Settings settings(path);
            // Whether written or not, each change reads back from the object: the mark and last
            // project as set, and uiLanguage as "fr" once its key is removed.
            SelfTest::keepUserSettings(settings, c.arguments);
            EXPECT_EQ(settings.uiLanguage(), QStringLiteral("en"));
            settings.setValue(QStringLiteral("lastProject"), QStringLiteral("{a-project}"));
            settings.setValue(QStringLiteral("projectFolderMarks:/r/Projects"), QVariantMap{{"id", "mark"}});
            settings.remove(QStringLiteral("uiLanguage"));
            EXPECT_EQ(settings.lastProject(), QStringLiteral("{a-project}"));
            EXPECT_EQ(settings.value(QStringLiteral("projectFolderMarks:/r/Projects")).toMap().value("id"), "mark");
            EXPECT_FALSE(settings.contains(QStringLiteral("uiLanguage")));
            EXPECT_EQ(settings.uiLanguage(), QStringLiteral("fr"));
            EXPECT_TRUE(settings.sync());
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        // The file equals its old bytes exactly when nothing is written, and it holds lastProject
        // exactly when it is written.
        EXPECT_EQ(after == before, !c.written) << after.constData();
        EXPECT_EQ(after.contains("lastProject"), c.written) << after.constData();
    }
    if (hadRoot)
        qputenv("PL_ROOT", root);
    else
        qunsetenv("PL_ROOT");
}

TEST(SelfTestLines, ListsQuoteAndEscape)
{
    EXPECT_EQ(SelfTest::list({}), "[]");
    // Each item is put in double quotes, with its inner quote and backslash escaped by a
    // backslash, and items are joined by ", ".
    EXPECT_EQ(SelfTest::list({"aac/2ch", "a\"b\\c"}), "[\"aac/2ch\", \"a\\\"b\\\\c\"]");
}

TEST(SelfTestLines, ProbeLineOfAnAudioFile)
{
    SourceInfo info;
    info.container = "WAV";
    info.audioStreams = {AudioStreamInfo{0, "pcm_s16le", 2, 48000, std::nullopt}};
    const QString line = SelfTest::probeLine(info);
    EXPECT_TRUE(line.startsWith("probe: WAV ")) << qPrintable(line);
    EXPECT_TRUE(line.endsWith(" - TC none audio [\"pcm_s16le/2ch\"]")) << qPrintable(line);
}

TEST(SelfTestLines, TrackLinesKeepTheirEmptyItem)
{
    TrackCandidate usable;
    usable.choice.label = "Piste 1";
    usable.levelDB = -23.44;
    usable.isSilent = false;
    // -23.44 dB prints as -23.4. A candidate with only its label set prints -120.0 dB and
    // "silent", and duplicateOf replaces "distinct" with "dup of" and the id.
    EXPECT_EQ(SelfTest::trackLine(usable), "  track Piste 1 -23.4 dB  distinct");
    TrackCandidate duplicate = usable;
    duplicate.duplicateOf = "0-all";
    EXPECT_EQ(SelfTest::trackLine(duplicate), "  track Piste 1 -23.4 dB  dup of 0-all");
    TrackCandidate silent;
    silent.choice.label = "Piste 2";
    EXPECT_EQ(SelfTest::trackLine(silent), "  track Piste 2 -120.0 dB silent distinct");
}

TEST(SelfTestLines, TimecodesOfRemovedPassagesAndParagraphs)
{
    const MediaItem item = itemAt(FrameRate{25, 1, false}, "10:00:00:00");
    QCItem removed;
    removed.start = 12.5;
    removed.end = 14;
    removed.reason = "loop";
    removed.text = "encore encore";
    // At 25 fps, 12.5 s past 10:00:00:00 is 12 s plus 12.5 frames, shown as frame 12; 14 s gives
    // 10:00:14:00. An en dash joins the two.
    EXPECT_EQ(SelfTest::removedLine(item, removed), QString::fromUtf8("  QC removed [10:00:12:12–10:00:14:00] loop: encore encore"));

    const MediaItem plain = itemAt(FrameRate{25, 1, false}, "00:00:00:00");
    Paragraph paragraph;
    paragraph.speakerID = "S1";
    paragraph.words = {Word{"Bonjour,", 3.02, 3.5, false, {}}, Word{"oui.", 3.6, 4, false, {}}};
    // The paragraph takes the start of its first word, 3.02 s, which is frame 0.5 at 25 fps and
    // prints as 00:00:03:00. With no words it starts at zero and shows the raw ID S9.
    EXPECT_EQ(SelfTest::paragraphLine(plain, paragraph), "  [00:00:03:00] Anna: Bonjour, oui.");
    paragraph.words.clear();
    paragraph.speakerID = "S9";
    EXPECT_EQ(SelfTest::paragraphLine(plain, paragraph), "  [00:00:00:00] S9: ");

    // A drop-frame start keeps its semicolon. A start that cannot be read counts from zero, so 1 s
    // gives 00:00:01:00.
    EXPECT_EQ(SelfTest::tc(itemAt(FrameRate{30000, 1001, true}, "10:00:00;00"), 0), "10:00:00;00");
    EXPECT_EQ(SelfTest::tc(itemAt(FrameRate{25, 1, false}, "not a timecode"), 1), "00:00:01:00");
}

TEST(SelfTestLines, QualityAndProxyLines)
{
    QCReport qc;
    qc.speechSeconds = 10.84;
    qc.totalSeconds = 13.06;
    qc.speechRegions = 2;
    qc.uncertainWords = 3;
    // Seconds get one decimal (10.84 → 10.8, 13.06 → 13.1). With no language detected the line
    // shows "-" and p=0.00; 0.876 shows as 0.88.
    EXPECT_EQ(SelfTest::qcLine(qc), "QC: speech 10.8s of 13.1s in 2 regions; language - (p=0.00); uncertain words 3");
    qc.languageDetected = "fr";
    qc.languageProbability = 0.876;
    EXPECT_TRUE(SelfTest::qcLine(qc).contains("language fr (p=0.88)"));
    // Each newline becomes " | ", and the trailing newline leaves an empty last piece.
    EXPECT_EQ(SelfTest::proxyText("a|b\nc\n"), "a|b | c | ");
}

TEST(SelfTestChecks, AFailedCheckPrintsItsMarkAndThrows)
{
    EXPECT_NO_THROW(SelfTest::check(true, "fine"));
    try {
        SelfTest::check(false, "search with no result");
        FAIL();
    } catch (const ToolError &error) {
        EXPECT_EQ(error.message(), "check failed: search with no result");
    }
}

TEST(AutomationVariables, IndexTable)
{
    struct Case {
        std::optional<QString> text;
        std::optional<qsizetype> expected;
    };
    // With a limit of 2, only digits with an optional plus and a value below 2 pass. "0" is valid,
    // while a leading space, a minus, letters, "2" and a number too big for the type give nothing.
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},   {"1", 1},          {"+1", 1},
        {" 1", std::nullopt},         {"a", std::nullopt},  {"-1", std::nullopt}, {"2", std::nullopt},
        {"0", 0},                     {"99999999999999999999", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SnapshotAutomation::index(c.text, 2), c.expected) << qPrintable(c.text.value_or("<unset>"));
}

TEST(AutomationVariables, SnapshotNamesChangeOnlyTheFileSuffix)
{
    // Index 0 leaves the path as is. Other indexes go before the file's own suffix, never a
    // folder's, and a name with no suffix stays unchanged.
    EXPECT_EQ(SnapshotAutomation::snapshotPath("/tmp/shot.png", 0), "/tmp/shot.png");
    EXPECT_EQ(SnapshotAutomation::snapshotPath("/tmp/shot.png", 2), "/tmp/shot-2.png");
    EXPECT_EQ(SnapshotAutomation::snapshotPath("/tmp/a.png/shot.png", 1), "/tmp/a.png/shot-1.png");
    EXPECT_EQ(SnapshotAutomation::snapshotPath("/tmp/shot", 1), "/tmp/shot");
}

TEST(SelfTestSecondSeries, SearchQueryKeepsWholeCharacters)
{
    struct Case {
        QString word;
        QString expected;
    };
    // The query keeps the first four visible characters of the word, so "Bonjour," gives "Bonj". A
    // decomposed é counts as one character, and a word of three such characters is kept whole.
    const Case cases[] = {
        {"Bonjour,", "Bonj"},
        {"oui", "oui"},
        {"", ""},
        // Decomposed accents stay on their letter.
        {QString::fromUtf8("e\u0301te\u0301s!"), QString::fromUtf8("e\u0301te\u0301s")},
        // Letters outside the basic plane are surrogate pairs: never halved.
        {QString::fromUtf8("\U0001D49C\U0001D49E\U0001D49F\U0001D4A2\U0001D4A5"),
         QString::fromUtf8("\U0001D49C\U0001D49E\U0001D49F\U0001D4A2")},
        {QString::fromUtf8("ab\U0001F600"), QString::fromUtf8("ab\U0001F600")},
    };
    for (const Case &c : cases) {
        const QString query = SelfTest::searchQuery(c.word);
        EXPECT_EQ(query, c.expected) << qPrintable(c.word);
        // A query that ends in a high surrogate would hold half of a pair.
        EXPECT_FALSE(!query.isEmpty() && query.back().isHighSurrogate()) << qPrintable(c.word);
    }
}

TEST(SelfTestChecks, AFailedCheckCarriesItsReason)
{
    try {
        // The third argument follows the check's text after ": ".
        SelfTest::check(false, "retranscription done (3 words, quality report present)", QString("whisper-cli (3): no"));
        FAIL();
    } catch (const ToolError &error) {
        EXPECT_EQ(error.message(), "check failed: retranscription done (3 words, quality report present): whisper-cli (3): no");
    }
}

TEST(SelfTestWaits, HaveALimitThatGrowsWithTheRecording)
{
    // Zero, NaN and negative lengths all give 600 s. Beyond that the limit grows by 8 s per second
    // of recording, so 3600 s gives 600 + 28800 = 29400 s.
    EXPECT_EQ(SelfTest::processingLimit(0), std::chrono::seconds(600));
    EXPECT_EQ(SelfTest::processingLimit(std::nan("")), std::chrono::seconds(600));
    EXPECT_EQ(SelfTest::processingLimit(-5), std::chrono::seconds(600));
    EXPECT_EQ(SelfTest::processingLimit(3600), std::chrono::seconds(600 + 8 * 3600));
}

TEST(AutomationTranslation, OkOnlyForAFinishedRun)
{
    struct Case {
        bool finished;
        std::optional<QString> error;
        QString line;
    };
    // An error text is passed through as it is. An unfinished run without one gets a fixed
    // sentence.
    const Case cases[] = {
        {true, std::nullopt, "TRANSLATION OK"},
        {false, QString("no route from en to xx"), "TRANSLATION ERROR: no route from en to xx"},
        {false, std::nullopt, "TRANSLATION ERROR: the translation ended without a result"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SnapshotAutomation::translationOutcome(c.finished, c.error), c.line);
}

// The clips on a disk that fills up: the cause in the interface language, the
// name the user sees, and no cut file left in the work folder.
TEST(SelfTestClips, AFullDiskSaysSoAndLeavesNoCutFile)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    // An 8 KiB disk mounted on the work folder makes the export run out of space. Mounting needs
    // root, so without it the test is skipped.
    SmallDisk small;
    if (!small.mount(work, QStringLiteral("size=8k")))
        GTEST_SKIP() << "a small disk needs root";

    MediaItem item;
    item.name = QStringLiteral("interview.mov");
    item.info.videoCodec = QStringLiteral("h264");
    item.rate = FrameRate{25, 1, false};
    item.startTimecode = QStringLiteral("10:00:00:00");
    const QString proxy = TestMedia::interview(TestMedia::sharedDir());
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        LanguageGuard guard(language);
        QString message;
        // If no ToolError is thrown, message stays empty and the startsWith check below fails.
        try {
            valueOf(await(SelfTest::exportClips(item, proxy, 2, 6, work), std::chrono::seconds(180)));
        } catch (const ToolError &error) {
            message = error.message();
        }
        EXPECT_TRUE(message.startsWith(language == QLatin1String("fr")
                                           ? QStringLiteral("Impossible d'exporter le segment : disque plein.\nffmpeg (")
                                           : QStringLiteral("Couldn't export the segment: disk full.\nffmpeg (")))
            << qPrintable(message);
        EXPECT_TRUE(message.contains(QDir(work).filePath(QStringLiteral("clip_copy.mov")))) << qPrintable(message);
        // Hidden files are listed too, so a dot-named partial file left behind would also fail the
        // test.
        EXPECT_TRUE(QDir(work).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << qPrintable(QDir(work).entryList(QDir::Files | QDir::Hidden).join(u' '));
    }
}
