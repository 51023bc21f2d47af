/*
 * Checks DocumentBuilder's static functions: runs splits a word list into highlighted and plain
 * text runs, blocks turns a project's items into the flat list of title, information, spacer,
 * label, paragraph and translation blocks for the given content options and creation time,
 * paragraphsOfRun maps a highlight run back to paragraph indices, and keptWithNext marks which
 * blocks must stay with the one after them. The ExportFixtures helpers build the items, options
 * and a fixed time, and LanguageGuard sets the interface language for the scope it lives in. For
 * the date line, the test binary runs itself again as a child process with another system locale,
 * and a disabled test prints the line for the parent to read.
 */
#include "export/DocumentBuilder.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace ExportFixtures;
using Kind = DocBlock::Kind;

namespace {

// Reduces blocks to their kinds, so a test can check the layout of a document without its texts.
QList<Kind> kinds(const QList<DocBlock> &blocks)
{
    QList<Kind> out;
    for (const DocBlock &b : blocks)
        out.append(b.kind);
    return out;
}

} // namespace

TEST(DocumentBuilder, RunsKeepTheSeparatingSpacesOutOfHighlights)
{
    // The space between two words goes into the plain run on either side, never into a highlight:
    // "a " then "b" then " c".
    const QList<DocRun> runs =
        DocumentBuilder::runs({word(QStringLiteral("a"), 0), word(QStringLiteral("b"), 1, true), word(QStringLiteral("c"), 2)});
    EXPECT_EQ(runs, (QList<DocRun>{{QStringLiteral("a "), false}, {QStringLiteral("b"), true}, {QStringLiteral(" c"), false}}));
    // An empty word list gives no runs at all.
    EXPECT_TRUE(DocumentBuilder::runs({}).isEmpty());
    // Neighbouring highlighted words merge into one run that keeps the space between them.
    EXPECT_EQ(DocumentBuilder::runs({word(QStringLiteral("x"), 0, true), word(QStringLiteral("y"), 1, true)}),
              (QList<DocRun>{{QStringLiteral("x y"), true}}));
}

// The source line is a sentence of the document's language: its rate and
// its language names written as that language writes them.
TEST(DocumentBuilder, SourceLineReadsAsTheInterfaceLanguageWrites)
{
    // A null `translated` means the item has neither a translation language nor a translated
    // paragraph.
    const struct {
        const char *language;
        FrameRate rate;
        const char *spoken;
        const char *translated; // none: no translation
        const char *line;
    } cases[] = {
        {"fr", {30000, 1001, true}, "fr", "es", "Source : a.mov · TC 10:00:00:00 · 29,97 i/s DF · français → espagnol"},
        {"en", {30000, 1001, true}, "fr", "es", "Source: a.mov · TC 10:00:00:00 · 29.97 fps DF · French → Spanish"},
        {"fr", {24000, 1001, false}, "en", nullptr, "Source : a.mov · TC 10:00:00:00 · 23,976 i/s · anglais"},
        {"en", {24000, 1001, false}, "en", nullptr, "Source: a.mov · TC 10:00:00:00 · 23.976 fps · English"},
        {"fr", {60000, 1001, false}, "de", "nl", "Source : a.mov · TC 10:00:00:00 · 59,94 i/s NDF · allemand → néerlandais"},
        {"fr", {25, 1, false}, "?", nullptr, "Source : a.mov · TC 10:00:00:00 · 25 i/s · langue non détectée"},
        // A code outside the table stays as it is.
        {"fr", {50, 1, false}, "oc", "br", "Source : a.mov · TC 10:00:00:00 · 50 i/s · oc → br"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        LanguageGuard language(QString::fromLatin1(c.language));
        // The paragraph gets a translated sentence only when a translation is expected, since the
        // "→" part needs a translated paragraph as well as a translation language.
        MediaItem m = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("Bonjour"), 1)},
                                      c.translated ? QStringList{QStringLiteral("Hola")} : QStringList{})},
                           QStringLiteral("a.mov"));
        m.rate = c.rate;
        m.transcript->language = QString::fromLatin1(c.spoken);
        if (c.translated)
            m.transcript->translationLanguage = QString::fromLatin1(c.translated);
        // b[0] is the title and b[1] the date line, so the source line is b[2].
        const QList<DocBlock> b = DocumentBuilder::blocks(project({m}), {m}, options(), fixedNow());
        // Guards the b[2] index below.
        ASSERT_GT(b.size(), 2);
        EXPECT_EQ(b[2].text.toStdString(), c.line);
    }
}

TEST(DocumentBuilder, TitlesAndSectionsFollowTheNumberOfItems)
{
    LanguageGuard fr(QStringLiteral("fr"));
    const MediaItem one = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("Bonjour"), 1)})});
    MediaItem bare = one;
    bare.name = QStringLiteral("Sans texte.wav");
    bare.transcript.reset();

    // No items: the title names the project, then the date line.
    QList<DocBlock> b = DocumentBuilder::blocks(project({}), {}, options(), fixedNow());
    ASSERT_EQ(kinds(b), (QList<Kind>{Kind::Title, Kind::Meta}));
    EXPECT_EQ(b[0].text, QStringLiteral("Transcription — Docs"));
    EXPECT_TRUE(b[1].text.startsWith(QStringLiteral("Palomet · ")));

    // One item without a transcript: its name, the date line, nothing else.
    b = DocumentBuilder::blocks(project({bare}), {bare}, options(ExportContent::Highlights), fixedNow());
    ASSERT_EQ(kinds(b), (QList<Kind>{Kind::Title, Kind::Meta}));
    EXPECT_EQ(b[0].text, QStringLiteral("Highlights — Sans texte.wav"));

    // One item: no spacer and title of its own.
    b = DocumentBuilder::blocks(project({one}), {one}, options(), fixedNow());
    // One item: title, date, source line, then one spacer before the body; the body is one label
    // and one paragraph for the single paragraph.
    EXPECT_EQ(kinds(b), (QList<Kind>{Kind::Title, Kind::Meta, Kind::Meta, Kind::Spacer, Kind::Label, Kind::Paragraph}));
    EXPECT_EQ(b[2].text, QStringLiteral("Source : Interview 3.mov · TC 10:00:00:00 · 25 i/s · français"));
    // The label is the word's timecode, two spaces and the speaker's name: a word at 1 s from
    // 10:00:00:00 at 25 fps gives 10:00:01:00, and S1 reads as Ana with colour 10.
    EXPECT_EQ(b[4].text, QStringLiteral("[10:00:01:00]  Ana"));
    EXPECT_EQ(b[4].speakerColor, 10);

    // Two items: each section opens with a spacer and the item's title.
    MediaItem two = one;
    two.name = QStringLiteral("B.mov");
    // Each item's section is six blocks (spacer, title, source line, spacer, label, paragraph)
    // after the document's title and date, so the first section starts at b[2] and the second at
    // b[8].
    b = DocumentBuilder::blocks(project({one, two}), {one, two}, options(), fixedNow());
    EXPECT_EQ(b[0].text, QStringLiteral("Transcription — Docs"));
    EXPECT_EQ(b[2].kind, Kind::Spacer);
    EXPECT_EQ(b[3], DocBlock::title(QStringLiteral("Interview 3.mov")));
    EXPECT_EQ(b[8].kind, Kind::Spacer);
    EXPECT_EQ(b[9], DocBlock::title(QStringLiteral("B.mov")));
}

TEST(DocumentBuilder, FullContentLabelsSpeakersNotesAndTranslations)
{
    LanguageGuard en(QStringLiteral("en"));
    // S9 has no speaker entry, its word sits at -3 s, and S1's paragraph has no words; the
    // expected kinds show no label or paragraph for the wordless one.
    MediaItem m = item({paragraph(QStringLiteral("S9"), {word(QStringLiteral("Hi"), -3)}, {QStringLiteral("Salut")}),
                        paragraph(QStringLiteral("S1"), {}),
                        paragraph(QStringLiteral("S2"), {word(QStringLiteral("there"), 2.5)},
                                  {QStringLiteral("là"), QStringLiteral("bas")})});
    // With the start counting as 0, the word at 2.5 s is 62.5 frames at 25 fps and shows as
    // 00:00:02:12, the half frame dropped.
    m.startTimecode = QStringLiteral("99:99"); // not a timecode: counts as 0
    // The notes become an information line of their own, right after the source line, with their
    // spaces kept.
    m.details = QStringLiteral("  note  ");
    m.transcript->translationLanguage = QStringLiteral("es");

    QList<DocBlock> b = DocumentBuilder::blocks(project({m}), {m}, options(), fixedNow());
    ASSERT_EQ(kinds(b), (QList<Kind>{Kind::Title, Kind::Meta, Kind::Meta, Kind::Meta, Kind::Spacer, Kind::Label,
                                     Kind::Paragraph, Kind::Translation, Kind::Label, Kind::Paragraph,
                                     Kind::Translation}));
    EXPECT_EQ(b[0].text, QStringLiteral("Transcript — Interview 3.mov"));
    EXPECT_TRUE(b[2].text.endsWith(QStringLiteral(" · French → Spanish")));
    EXPECT_EQ(b[3].text, QStringLiteral("  note  "));
    // Unknown speaker: its raw id, no colour; a negative time counts as 0.
    EXPECT_EQ(b[5], DocBlock::label(QStringLiteral("[00:00:00:00]  S9"), std::nullopt));
    EXPECT_EQ(b[7].text, QStringLiteral("Translation: Salut"));
    // S2's two translated sentences are joined with one space after the "Translation: " prefix.
    EXPECT_EQ(b[8], DocBlock::label(QStringLiteral("[00:00:02:12]  Bo"), 1));
    EXPECT_EQ(b[10].text, QStringLiteral("Translation: là bas"));

    // Without speakers or translation; blank notes give no line.
    m.details = QStringLiteral(" \n\t ");
    // The second and third options switch off speaker names and translations; labels then hold
    // only the timecode.
    b = DocumentBuilder::blocks(project({m}), {m}, options(ExportContent::Full, false, false), fixedNow());
    ASSERT_EQ(kinds(b), (QList<Kind>{Kind::Title, Kind::Meta, Kind::Meta, Kind::Spacer, Kind::Label, Kind::Paragraph,
                                     Kind::Label, Kind::Paragraph}));
    EXPECT_FALSE(b[2].text.contains(QStringLiteral("→")));
    EXPECT_EQ(b[4].text, QStringLiteral("[00:00:00:00]"));
    EXPECT_EQ(b[6].speakerColor, 1); // the colour stays without names
}

TEST(DocumentBuilder, TranslationSuffixNeedsOptionLanguageAndATranslatedParagraph)
{
    LanguageGuard en(QStringLiteral("en"));
    MediaItem m = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("a"), 0)})});
    // A translation language with no translated paragraph leaves the source line without "→".
    m.transcript->translationLanguage = QStringLiteral("es"); // but nothing translated
    const QList<DocBlock> b = DocumentBuilder::blocks(project({m}), {m}, options(), fixedNow());
    EXPECT_FALSE(b[2].text.contains(QStringLiteral("→")));
}

TEST(DocumentBuilder, HighlightsContent)
{
    LanguageGuard fr(QStringLiteral("fr"));
    MediaItem none = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("a"), 0)})});
    // With no highlighted words the section ends in one information line after the spacer.
    QList<DocBlock> b = DocumentBuilder::blocks(project({none}), {none}, options(ExportContent::Highlights), fixedNow());
    EXPECT_EQ(kinds(b), (QList<Kind>{Kind::Title, Kind::Meta, Kind::Meta, Kind::Spacer, Kind::Meta}));
    EXPECT_EQ(b.last().text, QStringLiteral("(aucun highlight)"));

    // A run across two speakers' paragraphs.
    MediaItem m = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("non"), 0), word(QStringLiteral("oui"), 1, true)}),
                        paragraph(QStringLiteral("S2"), {word(QStringLiteral("bien"), 2, true), word(QStringLiteral("sûr"), 3)})});
    // The run spans two paragraphs: one label with the run's start and end timecodes, then one
    // paragraph block per piece, each led by its speaker's name with French spacing before the
    // colon.
    b = DocumentBuilder::blocks(project({m}), {m}, options(ExportContent::Highlights), fixedNow());
    ASSERT_EQ(kinds(b).mid(4), (QList<Kind>{Kind::Label, Kind::Paragraph, Kind::Paragraph}));
    EXPECT_EQ(b[4], DocBlock::label(QStringLiteral("[10:00:01:00 – 10:00:02:10]")));
    EXPECT_EQ(b[5].runs, (QList<DocRun>{{QStringLiteral("Ana : oui"), false}}));
    EXPECT_EQ(b[6].runs, (QList<DocRun>{{QStringLiteral("Bo : bien"), false}}));
    // With names off, a piece is only its words.
    b = DocumentBuilder::blocks(project({m}), {m}, options(ExportContent::Highlights, false), fixedNow());
    EXPECT_EQ(b[5].runs.constFirst().text, QStringLiteral("oui"));
}

// A wordless paragraph inside a run must not shift the translation lookup:
// the run's second piece is in paragraph 2, not 1.
TEST(DocumentBuilder, HighlightTranslationComesFromEachPiecesOwnParagraph)
{
    LanguageGuard en(QStringLiteral("en"));
    // The second paragraph has no words, so it is in no run, and the third paragraph's "three" is
    // not highlighted, so its "tres" stays out.
    MediaItem m = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("one"), 0, true)}, {QStringLiteral("uno")}),
                        paragraph(QStringLiteral("S1"), {}),
                        paragraph(QStringLiteral("S2"), {word(QStringLiteral("two"), 1, true)}, {QStringLiteral("dos")}),
                        paragraph(QStringLiteral("S2"), {word(QStringLiteral("three"), 2)}, {QStringLiteral("tres")})});
    m.transcript->translationLanguage = QStringLiteral("es");
    const QList<HighlightRun> runs = m.transcript->highlightRuns();
    ASSERT_EQ(runs.size(), 1);
    // The run covers paragraphs 0 and 2; the wordless paragraph 1 is skipped, not counted as the
    // second piece's paragraph.
    EXPECT_EQ(DocumentBuilder::paragraphsOfRun(*m.transcript, runs[0]), (QList<qsizetype>{0, 2}));

    const QList<DocBlock> b = DocumentBuilder::blocks(project({m}), {m}, options(ExportContent::Highlights), fixedNow());
    EXPECT_EQ(b.last(), DocBlock::translation(QStringLiteral("Translation: uno dos")));
}

namespace {

// The variable through which the parent passes the interface language to the child; when it is
// empty the child test skips itself.
const char *const kDateLanguage = "PALOMET_DATE_LANGUAGE";

// The date line of a document made at 10:00 UTC on 15 December 2026, by a
// child process whose system locale is `locale`.
QString dateLine(const QString &locale, const QString &language)
{
    // LC_ALL, LC_TIME and LANG all carry the locale, so none of them can leave the child with
    // another one; TZ=UTC keeps 10:00 UTC printed as 10:00.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : {QStringLiteral("LC_ALL"), QStringLiteral("LC_TIME"), QStringLiteral("LANG")})
        env.insert(variable, locale);
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QString::fromLatin1(kDateLanguage), language);
    QProcess child;
    child.setProcessEnvironment(env);
    // The child is this same test binary, limited to the disabled test that prints the date line.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DocumentBuilder.DISABLED_DateLineOfThisProcess"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(120000))
        return QStringLiteral("timeout");
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("DATE "));
    // The line after "DATE " (five characters) up to the newline; without it the whole output is
    // returned, so the failed comparison shows what the child printed.
    return at < 0 ? QStringLiteral("no date line: ") + out : out.mid(at + 5).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

TEST(DocumentBuilder, DISABLED_DateLineOfThisProcess)
{
    // Run directly, without the variable, the test skips instead of printing a line nobody reads.
    if (qEnvironmentVariableIsEmpty(kDateLanguage))
        GTEST_SKIP() << "run by DocumentBuilder.TheDateLineSpeaksTheInterfaceLanguage";
    LanguageGuard language(qEnvironmentVariable(kDateLanguage));
    const QList<DocBlock> b =
        DocumentBuilder::blocks(project({}), {}, options(), QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
    // value(1) gives an empty block if there is no second block; the flush makes sure the line
    // reaches the parent's pipe.
    std::printf("DATE %s\n", b.value(1).text.toUtf8().constData());
    std::fflush(stdout);
}

// The date in a document's header reads in the interface language whatever
// the system's locale; a locale of that same language keeps its own forms.
TEST(DocumentBuilder, TheDateLineSpeaksTheInterfaceLanguage)
{
    struct Case {
        QString locale;
        QString language;
        QString line;
    };
    // With a French interface every locale, even "C", gives the same French line; with an English
    // interface a French or German locale gives the US form, while en_GB keeps its day-month order
    // and 24-hour time.
    const QList<Case> cases{
        {QStringLiteral("en_US.UTF-8"), QStringLiteral("fr"), QStringLiteral("Palomet · mardi 15 décembre 2026 10:00")},
        {QStringLiteral("en_GB.UTF-8"), QStringLiteral("fr"), QStringLiteral("Palomet · mardi 15 décembre 2026 10:00")},
        {QStringLiteral("C"), QStringLiteral("fr"), QStringLiteral("Palomet · mardi 15 décembre 2026 10:00")},
        {QStringLiteral("fr_FR.UTF-8"), QStringLiteral("fr"), QStringLiteral("Palomet · mardi 15 décembre 2026 10:00")},
        {QStringLiteral("fr_FR.UTF-8"), QStringLiteral("en"),
         QStringLiteral("Palomet · Tuesday, December 15, 2026 10:00 AM")},
        {QStringLiteral("de_DE.UTF-8"), QStringLiteral("en"),
         QStringLiteral("Palomet · Tuesday, December 15, 2026 10:00 AM")},
        {QStringLiteral("en_GB.UTF-8"), QStringLiteral("en"), QStringLiteral("Palomet · Tuesday, 15 December 2026 10:00")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dateLine(c.locale, c.language).toStdString(), c.line.toStdString())
            << c.locale.toStdString() << " " << c.language.toStdString();
}

// Sentences the translator answered with nothing add no space, and a
// translation made only of them gives no line, in full and highlights
// content alike.
TEST(DocumentBuilder, EmptyTranslatedSentencesAddNothing)
{
    LanguageGuard fr(QStringLiteral("fr"));
    // Paragraph 0 has only an empty and a blank sentence and gets no translation line; paragraph 1
    // gives "two" with no trailing space; paragraph 2's empty sentences vanish between "three" and
    // "more".
    MediaItem m = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("un"), 0, true)}, {QString(), QStringLiteral(" ")}),
                        paragraph(QStringLiteral("S1"), {word(QStringLiteral("deux"), 2)}, {QStringLiteral("two"), QString()}),
                        paragraph(QStringLiteral("S2"), {word(QStringLiteral("trois"), 4)},
                                  {QString(), QStringLiteral("three"), QString(), QStringLiteral("more")})});
    m.transcript->translationLanguage = QStringLiteral("en");
    QList<DocBlock> b = DocumentBuilder::blocks(project({m}), {m}, options(), fixedNow());
    // kinds().mid(4) skips title, date, source line and spacer, so list index 4 is b[8] and index
    // 7 is b[11].
    ASSERT_EQ(kinds(b).mid(4), (QList<Kind>{Kind::Label, Kind::Paragraph, Kind::Label, Kind::Paragraph,
                                            Kind::Translation, Kind::Label, Kind::Paragraph, Kind::Translation}));
    EXPECT_EQ(b[8].text, QStringLiteral("Traduction : two"));
    EXPECT_EQ(b[11].text, QStringLiteral("Traduction : three more"));

    // Only "un" is highlighted, and its paragraph's translation is empty, so the piece comes with
    // no translation line.
    b = DocumentBuilder::blocks(project({m}), {m}, options(ExportContent::Highlights), fixedNow());
    EXPECT_EQ(kinds(b).mid(4), (QList<Kind>{Kind::Label, Kind::Paragraph}));
}

// Before a highlighted piece, a speaker's name written right to left, or any
// name before a piece written right to left, is isolated, so that the
// line's direction is that of the piece's own words; left-to-right names
// and pieces stay as they are.
TEST(DocumentBuilder, HighlightsIsolateTheNameBesideRightToLeftText)
{
    LanguageGuard en(QStringLiteral("en"));
    MediaItem m = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("Hello"), 0, true), word(QStringLiteral("."), 1)}),
                        paragraph(QStringLiteral("S2"), {word(QStringLiteral("שלום"), 2, true), word(QStringLiteral("."), 3)}),
                        paragraph(QStringLiteral("S3"), {word(QStringLiteral("Hi"), 4, true), word(QStringLiteral("."), 5)}),
                        paragraph(QStringLiteral("S4"), {word(QStringLiteral("你好"), 6, true), word(QStringLiteral("."), 7)})});
    // A right-to-left name before a left-to-right piece, a left-to-right name before a
    // right-to-left piece, and two pairs with Chinese text, which is not right to left and so
    // isolates nothing.
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("דוד כהן"), 0}, Speaker{QStringLiteral("S2"), QStringLiteral("Ana"), 1},
                  Speaker{QStringLiteral("S3"), QStringLiteral("王小明"), 2}, Speaker{QStringLiteral("S4"), QStringLiteral("Bo"), 3}};
    const QList<DocBlock> b = DocumentBuilder::blocks(project({m}), {m}, options(ExportContent::Highlights), fixedNow());
    QStringList pieces;
    for (const DocBlock &block : b)
        if (block.kind == Kind::Paragraph)
            pieces.append(block.runs.constFirst().text);
    // U+2068 and U+2069 open and close the isolate around the name only; the colon and the piece
    // stay outside it.
    EXPECT_EQ(pieces, (QStringList{QStringLiteral("\u2068דוד כהן\u2069: Hello"), QStringLiteral("\u2068Ana\u2069: שלום"),
                                   QStringLiteral("王小明: Hi"), QStringLiteral("Bo: 你好")}));
}

// A label stays with its paragraph; a title with its information lines and
// gaps down to the label they introduce, or, with nothing under them but the
// next title, with each other only.
TEST(DocumentBuilder, TitlesAndLabelsStayWithWhatFollows)
{
    const DocBlock title = DocBlock::title(QStringLiteral("t")), meta = DocBlock::meta(QStringLiteral("m")),
                   spacer = DocBlock::spacer(), label = DocBlock::label(QStringLiteral("l")),
                   body = DocBlock::paragraph({{QStringLiteral("p"), false}}),
                   translation = DocBlock::translation(QStringLiteral("tr"));
    const struct {
        QList<DocBlock> blocks;
        // One flag per block, true when that block must stay with the next; in each case the last
        // block is false.
        QList<bool> kept;
    } cases[] = {
        {{}, {}},
        {{title, meta}, {true, false}},
        {{title, meta, spacer, label, body, translation, label, body},
         {true, true, true, true, false, false, true, false}},
        // A document over several files.
        {{title, meta, spacer, title, meta, meta, spacer, label, body, spacer, title, meta, spacer, label, body},
         {true, true, false, true, true, true, true, true, false, false, true, true, true, true, false}},
        // Highlights without any: the title holds to "(no highlights)".
        {{title, meta, spacer, title, meta, spacer, meta, spacer, title, meta},
         {true, true, false, true, true, true, true, false, true, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentBuilder::keptWithNext(c.blocks), c.kept) << kinds(c.blocks).size();
}
