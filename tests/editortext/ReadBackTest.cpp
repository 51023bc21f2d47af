/*
 * Tests TranscriptText's round trip between a Transcript and a QTextDocument. Loading must give
 * the transcript and its maps back, and edits made as a user would make them must read back into
 * the right words, times, speakers, ids and translations. interpolate is checked on its own as it
 * fills in times for untimed words. The HiddenTranslations fixture loads a translated transcript
 * with its translation lines hidden, to check that stored translations and ids stay with the right
 * paragraphs through splits, joins and deletions. The last two tests apply long seeded runs of
 * random edits and check that each read-back equals a read of a fresh clone of the document.
 */
#include "EditorTextFixtures.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace fixture;

namespace {

// Word refs with only their times set; -1 marks a word as untimed for interpolate.
QList<WordRef> refs(std::initializer_list<std::pair<double, double>> times)
{
    QList<WordRef> result;
    for (const auto &[start, end] : times)
        result.append({{}, start, end, false});
    return result;
}

void expectTimes(const QList<WordRef> &words, std::initializer_list<std::pair<double, double>> expected)
{
    // Sizes must match first so the loop can index words. Times are compared within 1e-4 because
    // shares such as one sixth are not exact decimals.
    ASSERT_EQ(words.size(), qsizetype(expected.size()));
    qsizetype i = 0;
    for (const auto &[start, end] : expected) {
        EXPECT_NEAR(words[i].start, start, 1e-4) << i;
        EXPECT_NEAR(words[i].end, end, 1e-4) << i;
        ++i;
    }
}

} // namespace

TEST(ReadBack, LoadThenReadBackGivesTheTranscriptBack)
{
    // With translation lines both shown and hidden, loading must hand back the same transcript,
    // and so must reading the untouched document.
    for (bool shown : {true, false}) {
        QTextDocument document;
        const ReadBackResult loaded = load(document, interview(), shown);
        EXPECT_EQ(loaded.transcript, interview()) << shown;
        EXPECT_EQ(readBack(document, interview()).transcript, interview()) << shown;
        // The uncertain words are tous, and Commençons. The paragraphs hold 6 + 2 + 3 words,
        // giving 11 map entries and making the third paragraph's first word number 8.
        EXPECT_EQ(loaded.uncertainCount, 2);
        EXPECT_EQ(loaded.maps.words.size(), 11);
        ASSERT_EQ(loaded.maps.paragraphs.size(), 3);
        EXPECT_EQ(loaded.maps.paragraphs[1].speakerID, QStringLiteral("S2"));
        EXPECT_EQ(loaded.maps.paragraphs[1].start, 4.0);
        EXPECT_EQ(loaded.maps.paragraphs[2].firstWord, 8);
        // Each stored sentence has one on-screen line when shown, and none when hidden.
        EXPECT_EQ(loaded.maps.transRefs.size(), shown ? 3 : 0);
        EXPECT_EQ(loaded.transcript.highlightRuns().size(), 1); // across the paragraph break
    }
}

TEST(ReadBack, WordMapPointsAtTheWords)
{
    QTextDocument document;
    const ReadBackResult result = load(document, interview(), true);
    const QString raw = document.toRawText();
    for (const WordRef &ref : result.maps.words)
        EXPECT_FALSE(raw.mid(ref.range.location, ref.range.length).contains(QLatin1Char(' ')));
    EXPECT_EQ(raw.mid(result.maps.words[3].range.location, result.maps.words[3].range.length), QStringLiteral("merci"));
    EXPECT_TRUE(result.maps.words[3].highlighted);
    // A translation line is widened over its separator before and its break after.
    const TextRange last = result.maps.translationRanges[1];
    EXPECT_EQ(raw.at(last.location), QChar(QChar::LineSeparator));
    EXPECT_EQ(raw.at(last.end() - 1), QChar(QChar::ParagraphSeparator));
}

TEST(ReadBack, UntimedWordsAreInterpolated)
{
    struct Case {
        const char *name;
        QList<WordRef> words;
        std::initializer_list<std::pair<double, double>> expected;
    };
    // Traced: a single word in a gap takes the whole gap, 2 to 3, and two words share it half
    // each. Words before the first timed word count back 0.4 each, so three ending at 2.0 start at
    // 0.8. When that would go below 0, as before 0.5, they share 0 to 0.5, one sixth each. After
    // the last end, or with nothing timed starting from 0, each word takes 0.4. A word counts as
    // timed by its start alone: with start 0 and end -1 it is left as it is, and the next word
    // starts at that -1 and ends 0.4 later.
    const Case cases[] = {
        {"one between two", refs({{1, 2}, {-1, -1}, {3, 4}}), {{1, 2}, {2, 3}, {3, 4}}},
        {"two share the gap", refs({{1, 2}, {-1, -1}, {-1, -1}, {3, 4}}), {{1, 2}, {2, 2.5}, {2.5, 3}, {3, 4}}},
        {"before a word at 2.0", refs({{-1, -1}, {-1, -1}, {-1, -1}, {2, 3}}),
         {{0.8, 1.2}, {1.2, 1.6}, {1.6, 2.0}, {2, 3}}},
        {"before a word at 0.5", refs({{-1, -1}, {-1, -1}, {-1, -1}, {0.5, 1}}),
         {{0, 0.1667}, {0.1667, 0.3333}, {0.3333, 0.5}, {0.5, 1}}},
        {"after a word ending at 10", refs({{9, 10}, {-1, -1}, {-1, -1}}), {{9, 10}, {10, 10.4}, {10.4, 10.8}}},
        {"nothing timed", refs({{-1, -1}, {-1, -1}}), {{0, 0.4}, {0.4, 0.8}}},
        {"a start decides, not an end", refs({{0, -1}, {-1, -1}}), {{0, -1}, {-1, -0.6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // interpolate works in place, so each case runs on a copy of its list.
        QList<WordRef> words = c.words;
        TranscriptText::interpolate(words);
        expectTimes(words, c.expected);
    }
    // An empty list must pass through unchanged.
    QList<WordRef> none;
    TranscriptText::interpolate(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ReadBack, TypedWordsGetTimesAndLettersContinueAWord)
{
    QTextDocument document;
    load(document, transcript({paragraph("S1", {word("un", 1, 2), word("deux", 3, 4, false, true)})}), false);
    // Position 3 follows un and its space. The typed text inherits the space's format, which has
    // no times, so et is untimed and gets the gap between un and deux, 2 to 3.
    type(document, 3, QStringLiteral("et ")); // a new word after a space: untimed
    // s inherits deux's format through the typing rule. It keeps deux's times, 3 to 4, and joins
    // the word, but it does not keep the uncertain mark.
    type(document, document.toRawText().size(), QStringLiteral("s")); // letters after an uncertain word
    const ReadBackResult result = readBack(document, transcript({}));
    ASSERT_EQ(result.transcript.paragraphs.size(), 1);
    const QList<Word> words = result.transcript.paragraphs[0].words;
    ASSERT_EQ(texts(result.transcript.paragraphs[0]), QStringList({"un", "et", "deuxs"}));
    EXPECT_EQ(words[1].start, 2.0);
    EXPECT_EQ(words[1].end, 3.0);
    EXPECT_EQ(words[2].start, 3.0);
    EXPECT_EQ(words[2].end, 4.0);
    EXPECT_FALSE(words[2].uncertain.has_value()); // partly uncertain is not uncertain
    // With deuxs no longer uncertain, no uncertain word is left.
    EXPECT_EQ(result.uncertainCount, 0);
}

TEST(ReadBack, TokensSplitAtEverySeparatorAndMergeTheirRuns)
{
    QTextDocument document;
    load(document,
         transcript({paragraph("S1", {word("a", 1, 2), word("b", 3, 4, true), word("c", 5, 6), word("d", 7, 8)})}),
         false);
    QTextCursor cursor(&document);
    // Delete the space between a and b: one token, a's start, b's end, partly highlighted.
    cursor.setPosition(1);
    // Position 1 is the space after a, so deleting it makes a and b one token, ab.
    cursor.deleteChar();
    // c<tab>d is already two tokens; turn the space before d into a tab and
    // the one before c into a no-break space.
    const QString raw = document.toRawText();
    for (auto [at, ch] : {std::pair{raw.indexOf(QLatin1String(" d")), QChar('\t')},
                          std::pair{raw.indexOf(QLatin1String(" c")), QChar(0x00A0)}}) {
        cursor.setPosition(int(at));
        cursor.setPosition(int(at + 1), QTextCursor::KeepAnchor);
        cursor.insertText(QString(ch));
    }
    cursor.movePosition(QTextCursor::End);
    // A line separator inside the paragraph also splits tokens, giving e as a fourth word.
    cursor.insertText(LS + QStringLiteral("e"));
    const ReadBackResult result = readBack(document, transcript({}));
    const Paragraph &p = result.transcript.paragraphs.at(0);
    ASSERT_EQ(texts(p), QStringList({"ab", "c", "d", "e"}));
    // The merged token takes its start from a and its end from b. One highlighted part makes the
    // whole token highlighted, unlike the uncertain mark in the test above.
    EXPECT_EQ(p.words[0].start, 1.0);
    EXPECT_EQ(p.words[0].end, 4.0);
    EXPECT_TRUE(p.words[0].highlighted);
}

TEST(ReadBack, TranslationLinesNeverBecomeWords)
{
    QTextDocument document;
    const Transcript t = transcript(
        {paragraph("S1", {word("Paris", 0, 1)}, QList<TranslatedSentence>{sentence(0, 1, "Paris")})}, true);
    const ReadBackResult result = load(document, t, true);
    EXPECT_EQ(texts(result.transcript.paragraphs[0]), QStringList({"Paris"}));
    EXPECT_EQ(result.maps.words.size(), 1);
}

// Two lines of equal times that come together are one sentence on screen;
// what is stored is the sentences as they were loaded, the text being only
// a view of them.
TEST(ReadBack, AdjacentLinesOfEqualTimesAreOneOnScreenAndTwoStored)
{
    QTextDocument document;
    const QList<TranslatedSentence> twins{sentence(0, 1, "first part"), sentence(0, 1, "second part")};
    const Transcript t = transcript({paragraph("S1", {word("a", 0, 1)}, twins)}, true);
    load(document, t, true);
    // Within a paragraph, line separators set the lines apart: one after the words, and two
    // between the two sentences.
    ASSERT_EQ(document.toRawText(), QStringLiteral("a") + LS + "first part" + LS + LS + "second part");
    // Remove the two separators between the lines.
    QTextCursor cursor(&document);
    // The two characters before second are those two separators.
    cursor.setPosition(int(indexOf(document, "second") - 2));
    cursor.setPosition(int(indexOf(document, "second")), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const ReadBackResult result = readBack(document, t);
    const auto translation = result.transcript.paragraphs.at(0).translation;
    ASSERT_TRUE(translation.has_value());
    // The joined on-screen line still reads back as both stored sentences, while the map now holds
    // a single line for them.
    EXPECT_EQ(*translation, twins);
    EXPECT_EQ(result.maps.transRefs.size(), 1);
}

// With translations hidden, paragraph ids and stored translations follow the
// text, whatever happens to the paragraphs before them.
class HiddenTranslations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three translated paragraphs, loaded with their translations hidden. The document then
        // holds only the words, and read-back must recover the translations from stored.
        stored = transcript(
            {
                paragraph("S1", {word("Premier", 0, 1), word("paragraphe.", 1, 2)},
                          QList<TranslatedSentence>{sentence(0, 2, "First paragraph.")}),
                paragraph("S2", {word("Deuxième", 3, 4), word("paragraphe", 4, 5), word("ici.", 5, 6)},
                          QList<TranslatedSentence>{sentence(3, 6, "Second paragraph here.")}),
                paragraph("S1", {word("Troisième.", 7, 8)},
                          QList<TranslatedSentence>{sentence(7, 8, "Third.")}),
            },
            true);
        load(document, stored, false);
    }

    // Every read compares the document against the same stored transcript that SetUp loaded.
    Transcript read() { return readBack(document, stored).transcript; }

    Transcript stored;
    QTextDocument document;
};

// A sentence whose words a split parts goes with the half that holds its
// last word, as its line does when it is shown.
TEST_F(HiddenTranslations, SplitGivesTheNewHalfANewIdAndLeavesTheSentenceWhereItsWordsStay)
{
    // Return before ici. splits the second paragraph into Deuxième paragraphe and ici.
    split(document, indexOf(document, "ici."));
    const Transcript after = read();
    ASSERT_EQ(after.paragraphs.size(), 4);
    const auto &p = after.paragraphs;
    EXPECT_EQ(p[0], stored.paragraphs[0]);
    EXPECT_EQ(p[1].id, stored.paragraphs[1].id);
    EXPECT_EQ(texts(p[1]), QStringList({"Deuxième", "paragraphe"}));
    // The sentence stays where two of its words still are.
    EXPECT_EQ(p[1].translation, stored.paragraphs[1].translation);
    EXPECT_EQ(texts(p[2]), QStringList({"ici."}));
    // The new half takes its speaker from the paragraph it was split from.
    EXPECT_EQ(p[2].speakerID, QStringLiteral("S2"));
    EXPECT_EQ(p[2].translation, std::nullopt);
    // The new half's id matches none of the stored ids.
    for (const Paragraph &old : stored.paragraphs)
        EXPECT_NE(p[2].id, old.id);
    // The third paragraph after the split is untouched: its id, words and translation are all as
    // stored.
    EXPECT_EQ(p[3], stored.paragraphs[2]);
    // The new id holds from one read-back to the next, and after a reload.
    EXPECT_EQ(read().paragraphs[2].id, p[2].id);
    QTextDocument reloaded;
    load(reloaded, after, false);
    EXPECT_EQ(readBack(reloaded, after).transcript, after);
}

TEST_F(HiddenTranslations, TwoSplitsOfOneParagraphGetTwoIds)
{
    split(document, indexOf(document, "ici."));
    // Searching from Deuxième skips paragraphe. in the first paragraph, so this split falls before
    // the second paragraph's own paragraphe.
    split(document, indexOf(document, "paragraphe", indexOf(document, "Deuxième")));
    const Transcript after = read();
    ASSERT_EQ(after.paragraphs.size(), 5);
    EXPECT_EQ(texts(after.paragraphs[2]), QStringList({"paragraphe"}));
    // Both new halves get ids, and the two ids differ.
    EXPECT_NE(after.paragraphs[2].id, after.paragraphs[3].id);
    EXPECT_EQ(after.paragraphs[4].id, stored.paragraphs[2].id);
}

TEST_F(HiddenTranslations, JoinKeepsTheFirstIdAndBothTranslations)
{
    // Deleting the first paragraph's break puts Deuxième straight after paragraphe. with no space,
    // so the two read as one token.
    join(document, 0);
    const Transcript after = read();
    ASSERT_EQ(after.paragraphs.size(), 2);
    const Paragraph &joined = after.paragraphs[0];
    EXPECT_EQ(joined.id, stored.paragraphs[0].id);
    EXPECT_EQ(joined.speakerID, QStringLiteral("S1"));
    EXPECT_EQ(texts(joined), QStringList({"Premier", "paragraphe.Deuxième", "paragraphe", "ici."}));
    EXPECT_EQ(joined.translation,
              QList<TranslatedSentence>({sentence(0, 2, "First paragraph."), sentence(3, 6, "Second paragraph here.")}));
    EXPECT_EQ(after.paragraphs[1], stored.paragraphs[2]);
}

TEST_F(HiddenTranslations, SplitThenJoinBackRestoresTheParagraph)
{
    const qsizetype at = indexOf(document, "ici.");
    // Return followed by a join at the same break gives back stored in full; the id made for the
    // split half does not survive.
    split(document, at);
    join(document, 1);
    EXPECT_EQ(read(), stored);
}

TEST_F(HiddenTranslations, AStoredParagraphWithoutWordsShiftsNothing)
{
    // An empty S2 paragraph goes in at index 1. It reads back as nothing, and each paragraph after
    // it must still match its own stored entry, not the entry one place earlier.
    stored.paragraphs.insert(1, paragraph("S2", {}));
    load(document, stored, false);
    const Transcript after = read();
    ASSERT_EQ(after.paragraphs.size(), 3);
    EXPECT_EQ(after.paragraphs[0], stored.paragraphs[0]);
    EXPECT_EQ(after.paragraphs[1], stored.paragraphs[2]);
    EXPECT_EQ(after.paragraphs[2], stored.paragraphs[3]);
}

TEST_F(HiddenTranslations, DeletingAParagraphShiftsNothing)
{
    QTextCursor cursor(document.findBlockByNumber(1));
    cursor.select(QTextCursor::BlockUnderCursor); // the block and the break before it
    cursor.removeSelectedText();
    const Transcript after = read();
    ASSERT_EQ(after.paragraphs.size(), 2);
    // The third stored paragraph, now second in the text, keeps its own id and translation.
    EXPECT_EQ(after.paragraphs[0], stored.paragraphs[0]);
    EXPECT_EQ(after.paragraphs[1], stored.paragraphs[2]);
}

// Text typed at the very end, after a final translation line, is transcript
// text, never part of the stored translation.
TEST(ReadBack, TypingAtTheEndOfAFinalTranslationLine)
{
    const Transcript stored = transcript(
        {paragraph("S1", {word("Bonjour", 1, 2)}, QList<TranslatedSentence>{sentence(1, 2, "Hello")})}, true);
    struct Case {
        const char *name;
        QString typed;
        QStringList words;
    };
    // Three ways of typing at the very end: after a space, straight against the last letter of
    // Hello, and on a new line. Each must add transcript words.
    const Case cases[] = {
        {"after a space", QStringLiteral(" encore"), {"Bonjour", "encore"}},
        {"against the last letter", QStringLiteral("encore"), {"Bonjour", "encore"}},
        {"on a new line", LS + QStringLiteral("encore une"), {"Bonjour", "encore", "une"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        load(document, stored, true);
        // The end of the document is the end of the translation line, so the typed text starts
        // from that line's format.
        type(document, document.toRawText().size(), c.typed);
        const ReadBackResult result = readBack(document, stored);
        const Paragraph &p = result.transcript.paragraphs.at(0);
        EXPECT_EQ(texts(p), c.words);
        EXPECT_EQ(p.translation, stored.paragraphs[0].translation);
        EXPECT_EQ(p.words[1].start, 2.0); // interpolated after "Bonjour"
        const EditorText text(document);
        // The translation does not contain encore, so the last match is the typed text.
        const qsizetype typedAt = document.toRawText().lastIndexOf(QStringLiteral("encore"));
        // The typing rule turns the inherited translation format into transcript text: no
        // translation mark, the text size and the text colour.
        EXPECT_FALSE(text.formatAt(typedAt).hasProperty(plTransLine));
        EXPECT_EQ(text.formatAt(typedAt).font().pixelSize(), 16);
        EXPECT_EQ(text.formatAt(typedAt).foreground().color(), style().text);
        EXPECT_EQ(p.speakerID, QStringLiteral("S1"));
    }
}

// Pasted or dropped text goes in with the inherited format; the rule is
// applied to the inserted range afterwards.
TEST(ReadBack, TypingRuleAppliedAfterAPaste)
{
    const Transcript stored = transcript(
        {paragraph("S1", {word("Bonjour", 1, 2), word("incertain", 2, 3, false, true)},
                   QList<TranslatedSentence>{sentence(1, 3, "Hello there")})},
        true);
    QTextDocument document;
    load(document, stored, true);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const qsizetype end = cursor.position();
    cursor.insertText(QStringLiteral(" collé")); // inherits the translation line
    // The inserted range runs from end for 6 characters, the length of the pasted text with its
    // leading space.
    EditorText::applyTypingRule(document, {end, 6}, style());
    // incertain has 9 letters, so afterWord is just past it, still before the translation line.
    const qsizetype afterWord = indexOf(document, "incertain") + 9;
    cursor.setPosition(int(afterWord));
    cursor.insertText(QStringLiteral("s")); // inherits the uncertain mark
    EditorText::applyTypingRule(document, {afterWord, 1}, style());

    const EditorText text(document);
    // The rule removed the uncertain mark and its underline from s, but kept incertain's start of
    // 2.0.
    EXPECT_FALSE(text.formatAt(afterWord).hasProperty(plUncertain));
    EXPECT_EQ(text.formatAt(afterWord).underlineStyle(), QTextCharFormat::NoUnderline);
    EXPECT_EQ(text.attribute(plStart, afterWord).toDouble(), 2.0);
    const Paragraph p = readBack(document, stored).transcript.paragraphs.at(0);
    // s continues incertain, and the pasted word becomes a transcript word while the translation
    // stays as stored.
    EXPECT_EQ(texts(p), QStringList({"Bonjour", "incertains", "collé"}));
    EXPECT_FALSE(p.words[1].uncertain.has_value());
    EXPECT_EQ(p.translation, stored.paragraphs[0].translation);
}

TEST(ReadBack, TypingFormatKeepsTimesAndHighlight)
{
    // This format carries times, a highlight and the uncertain mark, as a timed, highlighted,
    // uncertain word would.
    QTextCharFormat proposed = EditorFormats::base(style());
    proposed.setProperty(plStart, 1.5);
    proposed.setProperty(plEnd, 2.0);
    EditorFormats::addHighlight(proposed, style());
    EditorFormats::addUncertain(proposed, style());
    // typing keeps a word's times and highlight, and drops only the uncertainty mark with its
    // underline colour and style.
    const QTextCharFormat typed = EditorFormats::typing(proposed, style());
    EXPECT_EQ(typed.doubleProperty(plStart), 1.5);
    EXPECT_EQ(typed.doubleProperty(plEnd), 2.0);
    EXPECT_TRUE(typed.hasProperty(plHL));
    EXPECT_FALSE(typed.hasProperty(plUncertain));
    EXPECT_FALSE(typed.hasProperty(QTextFormat::TextUnderlineColor));
    EXPECT_EQ(typed.underlineStyle(), QTextCharFormat::NoUnderline);
    // An underline of another colour is not the uncertainty mark.
    QTextCharFormat other;
    other.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    other.setUnderlineColor(Qt::blue);
    EXPECT_EQ(EditorFormats::typing(other, style()), other);
}

TEST(ReadBack, EmptyTextAndTextWithoutAttributes)
{
    QTextDocument document;
    // An empty document read against a stored transcript gives no paragraphs but keeps the stored
    // language.
    ReadBackResult result = readBack(document, transcript({}));
    EXPECT_TRUE(result.transcript.paragraphs.isEmpty());
    EXPECT_EQ(result.transcript.language, QStringLiteral("fr"));
    EXPECT_EQ(result.uncertainCount, 0);
    // Typed into an empty editor: the first speaker, fresh ids, times from 0.
    document.setPlainText(QStringLiteral("un deux\nblank\n\ntrois"));
    // No stored transcript and no speakers are passed.
    result = TranscriptText::readBack(document, std::nullopt, {});
    EXPECT_EQ(result.transcript.language, QStringLiteral("?"));
    // The empty block gives no paragraph, so three are read.
    ASSERT_EQ(result.transcript.paragraphs.size(), 3);
    EXPECT_EQ(result.transcript.paragraphs[0].speakerID, QStringLiteral("S1"));
    EXPECT_NE(result.transcript.paragraphs[0].id, result.transcript.paragraphs[1].id);
    // Untimed words from 0 take 0.4 each: un starts at 0, deux at 0.4, blank at 0.8, so trois
    // starts at 1.2.
    EXPECT_DOUBLE_EQ(result.transcript.paragraphs[2].words[0].start, 1.2);
    // The map keeps a row for every block, the empty one included, with no words and start 0.
    // trois is word 3, after un, deux and blank.
    ASSERT_EQ(result.maps.paragraphs.size(), 4);
    EXPECT_EQ(result.maps.paragraphs[2].wordCount, 0);
    EXPECT_EQ(result.maps.paragraphs[2].start, 0);
    EXPECT_EQ(result.maps.paragraphs[3].firstWord, 3);
}

// A read-back after edits reads only the blocks they touched: whatever the
// edit (typing, deleting across paragraphs, Return, joining, attribute
// changes, undo and redo), it must equal a read of a fresh copy of the text.
TEST(ReadBack, AfterEditsItEqualsAFreshRead)
{
    // Each pass starts from a fresh document loaded from interview(), once with translation lines
    // shown and once hidden.
    for (bool shown : {true, false}) {
        QTextDocument document;
        load(document, interview(), shown);
        // A fixed seed makes the 120 edits the same on every run, so a failing step can be
        // replayed.
        quint32 seed = 7;
        const auto next = [&seed](quint32 below) {
            seed = seed * 1664525u + 1013904223u;
            // One linear congruential step. Shifting out the low 8 bits before taking the
            // remainder avoids the short cycles of the lowest bits.
            return (seed >> 8) % below;
        };
        for (int step = 0; step < 120; ++step) {
            // characterCount includes the paragraph separator Qt keeps after the last block, so
            // length is the last valid cursor position.
            const int length = document.characterCount() - 1;
            QTextCursor cursor(&document);
            // at ranges from 0 to length, both ends included.
            const int at = int(next(quint32(length + 1)));
            switch (next(7)) {
            case 0:
                type(document, at, QStringLiteral("xy "));
                break;
            case 1:
                cursor.setPosition(at);
                cursor.setPosition(std::min(length, at + int(next(12))), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 2:
                split(document, at);
                break;
            case 3:
                // A join needs a block after the one it ends, so the index is drawn below the last
                // block.
                if (document.blockCount() > 1)
                    join(document, int(next(quint32(document.blockCount() - 1))));
                break;
            case 4: {
                cursor.setPosition(at);
                if (next(2)) {
                    QTextCharFormat format;
                    // Only the highlight property is set here, without the background that
                    // addHighlight would add.
                    format.setProperty(plHL, true);
                    cursor.setPosition(std::min(length, at + int(next(20))), QTextCursor::KeepAnchor);
                    cursor.mergeCharFormat(format);
                } else {
                    QTextBlockFormat format;
                    format.setProperty(plSpeaker, next(2) ? QStringLiteral("S2") : QStringLiteral("S1"));
                    cursor.mergeBlockFormat(format);
                }
                break;
            }
            case 5:
                // Undo and redo change the text without going through the moves above.
                document.undo();
                break;
            default:
                document.redo();
                break;
            }
            const ReadBackResult incremental = readBack(document, interview());
            // The clone is a fresh copy of the text, so its read covers all of it. Every part of
            // the result and of the maps must match the read of document.
            const std::unique_ptr<QTextDocument> copy(document.clone());
            const ReadBackResult fresh = readBack(*copy, interview());
            SCOPED_TRACE(testing::Message() << "shown " << shown << " step " << step);
            ASSERT_EQ(incremental.transcript, fresh.transcript);
            ASSERT_EQ(incremental.maps.words, fresh.maps.words);
            ASSERT_EQ(incremental.maps.paragraphs, fresh.maps.paragraphs);
            ASSERT_EQ(incremental.maps.translationRanges, fresh.maps.translationRanges);
            ASSERT_EQ(incremental.maps.transRefs, fresh.maps.transRefs);
            ASSERT_EQ(incremental.maps.transWords, fresh.maps.transWords);
            ASSERT_EQ(incremental.uncertainCount, fresh.uncertainCount);
        }
    }
}

namespace {

// A transcript of many paragraphs with every kind of word: timed, untimed
// (runs of them at paragraph edges too), highlighted, uncertain, translated.
Transcript manyParagraphs()
{
    QList<Paragraph> paragraphs;
    double t = 0;
    for (int p = 0; p < 24; ++p) {
        QList<Word> words;
        QList<TranslatedSentence> sentences;
        // Each word starts 0.5 after the previous one and lasts 0.4, timed or not, so the clock
        // keeps running through untimed words.
        for (int w = 0; w < 9; ++w, t += 0.5) {
            // A word is untimed in two cases. One is the first two and last two words of each
            // paragraph whose index is 2 modulo 5; the other is where p*9+w is a multiple of 13.
            const bool untimed = (p % 5 == 2 && (w < 2 || w > 6)) || (p * 9 + w) % 13 == 0;
            words << Word{QStringLiteral("m%1_%2").arg(p).arg(w), untimed ? -1 : t, untimed ? -1 : t + 0.4,
                          (p + w) % 7 < 2, (p * w) % 11 == 3 ? std::optional<bool>(true) : std::nullopt};
        }
        // After the word loop, t is the end of this paragraph's span, 4.5 after its start. The two
        // sentences therefore cover the first 2 seconds and the rest; p = 0 gives 0 to 2 and 2 to
        // 4.5.
        if (p % 3 == 0)
            sentences << TranslatedSentence{t - 4.5, t - 2.5, QStringLiteral("first half")}
                      << TranslatedSentence{t - 2.5, t, QStringLiteral("second half")};
        Paragraph paragraph = fixture::paragraph(p % 2 ? "S2" : "S1", words);
        // Untranslated paragraphs keep translation unset rather than empty.
        if (!sentences.isEmpty())
            paragraph.translation = sentences;
        paragraphs << paragraph;
    }
    return fixture::transcript(paragraphs, true);
}

void expectSameRead(const ReadBackResult &kept, const ReadBackResult &fresh, int step)
{
    // EXPECT rather than ASSERT, so every part that differs at a step is reported; the caller
    // stops at the first failing step.
    EXPECT_EQ(kept.transcript, fresh.transcript) << "step " << step;
    EXPECT_EQ(kept.maps.words, fresh.maps.words) << "step " << step;
    EXPECT_EQ(kept.maps.paragraphs, fresh.maps.paragraphs) << "step " << step;
    EXPECT_EQ(kept.maps.translationRanges, fresh.maps.translationRanges) << "step " << step;
    EXPECT_EQ(kept.maps.transRefs, fresh.maps.transRefs) << "step " << step;
    EXPECT_EQ(kept.maps.transWords, fresh.maps.transWords) << "step " << step;
    EXPECT_EQ(kept.uncertainCount, fresh.uncertainCount) << "step " << step;
}

} // namespace

// A read-back after an edit re-reads only the blocks the edit touched and
// splices them into the last one: after every kind of edit, anywhere, it
// gives exactly what a read of the whole text from scratch gives.
TEST(ReadBack, AfterEachEditTheSplicedReadIsTheWholeRead)
{
    const Transcript t = manyParagraphs();
    QTextDocument document;
    load(document, t, true);
    quint32 seed = 7;
    // The same seeded step as in the test above, here returning an int below n.
    auto next = [&seed](int n) { return int((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    for (int step = 0; step < 300; ++step) {
        const int size = document.characterCount() - 1;
        const int at = next(size + 1);
        QTextCursor cursor(&document);
        cursor.setPosition(at);
        switch (next(7)) {
        case 0: type(document, at, QStringLiteral("x")); break;            // in or after a word
        case 1: type(document, at, QStringLiteral(" neuf ")); break;       // untimed words
        case 2: split(document, at); break;                                  // Return
        case 3:                                                              // a deletion, maybe across breaks
            cursor.setPosition(std::min(size, at + next(40)), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 4: {                                                            // a highlight
            cursor.setPosition(std::min(size, at + next(30)), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            EditorFormats::addHighlight(format, style());
            cursor.mergeCharFormat(format);
            break;
        }
        case 5: {                                                            // another speaker
            QTextBlockFormat format;
            // S3 is not among the fixture speakers.
            format.setProperty(plSpeaker, next(2) ? QStringLiteral("S3") : QStringLiteral("S1"));
            cursor.mergeBlockFormat(format);
            break;
        }
        default:                                                             // two edits far apart
            type(document, at, QStringLiteral("a"));
            // The second position is drawn from 0 up to characterCount - 1 of the text after the
            // first edit.
            type(document, next(document.characterCount()), QStringLiteral("b "));
            break;
        }
        // Each read uses the same stored transcript t that load used.
        const ReadBackResult kept = readBack(document, t);
        std::unique_ptr<QTextDocument> copy(document.clone());
        expectSameRead(kept, readBack(*copy, t), step);
        // Once a step differs, later steps would only pile up follow-on failures, so the test
        // stops.
        if (HasFailure())
            return;
    }
}
