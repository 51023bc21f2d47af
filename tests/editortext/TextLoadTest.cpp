/*
 * Checks how TranscriptText lays a transcript out in a QTextDocument. It covers which words and
 * translated sentences become which text, which properties land on the blocks and which on the
 * characters, and which maps the load returns. Most tests build a transcript with the fixture
 * helpers and load it with translations shown or hidden. They then compare toRawText() with a
 * string joined from LS and PS, and probe single characters through EditorText. Later tests cover
 * the font sizes taken from the style and from Settings, that a load clears the undo history, and
 * that blank sentences draw nothing.
 */
#include "EditorTextFixtures.h"

#include "base/Settings.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Whether the character at index carries property key; indices here match positions in
// toRawText(), so LS and PS positions count too.
bool has(const EditorText &text, qsizetype index, int key)
{
    return text.formatAt(index).hasProperty(key);
}

} // namespace

TEST(TextLoad, WordsAndTranslationLinesFormOneParagraph)
{
    QTextDocument document;
    // Good (0–1) and morning (1–2) end inside the sentence 0–2, and all (3–4) inside 3–5. The
    // first paragraph therefore reads as two word lines, each followed by its sentence, all in one
    // block.
    const Transcript t = transcript(
        {paragraph("S2", {word("Good", 0, 1), word("morning", 1, 2), word("all", 3, 4)},
                   QList<TranslatedSentence>{sentence(0, 2, "Bonjour à tous"), sentence(3, 5, "et vous")}),
         paragraph("S1", {word("Yes", 6, 7)})},
        true);
    load(document, t, true);
    const QString expected = QStringLiteral("Good morning") + LS + QStringLiteral("Bonjour à tous") + LS
                             + QStringLiteral("all") + LS + QStringLiteral("et vous") + PS + QStringLiteral("Yes");
    ASSERT_EQ(document.toRawText(), expected);

    const EditorText text(document);
    // firstEnd is the PS after "et vous"; every timed character of the first paragraph lies before
    // it.
    const qsizetype firstEnd = expected.indexOf(PS);
    // The speaker and id are the paragraph's (its block), none of its characters'.
    const QTextBlock firstBlock = document.begin();
    EXPECT_EQ(firstBlock.blockFormat().stringProperty(plSpeaker), QStringLiteral("S2"));
    EXPECT_EQ(firstBlock.blockFormat().stringProperty(plPara), t.paragraphs[0].id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(firstBlock.next().blockFormat().stringProperty(plSpeaker), QStringLiteral("S1"));
    for (qsizetype i = 0; i < text.length(); ++i) {
        EXPECT_FALSE(text.formatAt(i).hasProperty(plSpeaker)) << i;
        EXPECT_FALSE(text.formatAt(i).hasProperty(plPara)) << i;
    }
    // Only the three words carry times.
    qsizetype timed = 0;
    // Counts timed characters, not words: the separating spaces and the translation lines stay
    // untimed, so the count is the 14 letters of Good, morning and all.
    for (qsizetype i = 0; i < firstEnd; ++i)
        timed += has(text, i, plStart) ? 1 : 0;
    EXPECT_EQ(timed, qsizetype(QStringLiteral("Goodmorningall").size()));
    // Any character of a word gives that word's start; "all" starts at 3 s.
    EXPECT_EQ(text.attribute(plStart, expected.indexOf(QStringLiteral("all"))).toDouble(), 3.0);
    EXPECT_TRUE(has(text, expected.indexOf(QStringLiteral("tous")), plTransLine));
    EXPECT_FALSE(has(text, expected.indexOf(QStringLiteral("morning")), plTransLine));
}

TEST(TextLoad, WordsGoToTheFirstSentenceEndingAfterTheirMiddle)
{
    struct Case {
        const char *name;
        QList<Word> words;
        QString expected;
    };
    // Two sentences meeting at 2 s; a word's middle decides which of them it joins.
    const QList<TranslatedSentence> two{sentence(0, 2, "A"), sentence(2, 4, "B")};
    const QList<TranslatedSentence> three{sentence(0, 1, "A"), sentence(1, 2, "B"), sentence(2, 3, "C")};
    // With w from 1.0 to 3.1 the middle is 2.05, 0.05 s past A's end at 2, and w still stays in
    // A's word line; at 3.12 the middle is 2.06 and w moves to B's. An untimed word goes to the
    // first sentence, and one whose middle (9.5) passes every end goes to the last. With no words,
    // both word lines stay empty, leaving LS LS between A and B.
    const Case cases[] = {
        {"0.05 beyond the end", {word("w", 1.0, 3.1)}, QStringLiteral("w") + LS + "A" + LS + LS + "B"},
        {"0.06 beyond the end", {word("w", 1.0, 3.12)}, LS + "A" + LS + "w" + LS + "B"},
        {"untimed", {word("w", -1, -1)}, QStringLiteral("w") + LS + "A" + LS + LS + "B"},
        {"after every sentence", {word("w", 9, 10)}, LS + "A" + LS + "w" + LS + "B"},
        {"no words", {}, LS + "A" + LS + LS + "B"},
    };
    for (const Case &c : cases) {
        QTextDocument document;
        load(document, transcript({paragraph("S1", c.words, two)}, true), true);
        EXPECT_EQ(document.toRawText(), c.expected) << c.name;
    }
    QTextDocument document;
    // x (middle 8.5) and y (middle 9.5) both lie after C's end at 3, so both join C's word line,
    // one space apart. The lines before A and B stay empty.
    load(document, transcript({paragraph("S1", {word("x", 8, 9), word("y", 9, 10)}, three)}, true), true);
    EXPECT_EQ(document.toRawText(), LS + "A" + LS + LS + "B" + LS + "x y" + LS + "C");
}

TEST(TextLoad, SentencesAreShownInOrderOfStart)
{
    QTextDocument document;
    // Given out of order, the sentences are laid out by start, first (0) before second (2),
    // whatever order the list holds.
    const QList<TranslatedSentence> unordered{sentence(2, 3, "second"), sentence(0, 1, "first")};
    load(document, transcript({paragraph("S1", {}, unordered)}, true), true);
    EXPECT_EQ(document.toRawText(), LS + "first" + LS + LS + "second");
}

TEST(TextLoad, ParagraphsWithoutWordsAndHiddenTranslations)
{
    const Paragraph empty = paragraph("S2", {});
    const Paragraph first = paragraph("S1", {word("un", 0, 1)}, QList<TranslatedSentence>{sentence(0, 1, "one")});
    const Paragraph last = paragraph("S1", {word("deux", 1, 2)});
    QTextDocument document;
    // With translations hidden, "one" is dropped and only words show; the empty paragraph still
    // makes an empty block between two PS.
    load(document, transcript({first, empty, last}, true), false);
    EXPECT_EQ(document.toRawText(), QStringLiteral("un") + PS + PS + "deux");
    // A trailing empty paragraph ends the text with PS; loading again into the same document
    // replaces the previous text.
    load(document, transcript({first, empty}), false);
    EXPECT_EQ(document.toRawText(), QStringLiteral("un") + PS);
    // An empty transcript leaves no text at all.
    load(document, transcript({}), true);
    EXPECT_EQ(document.toRawText(), QString());
    // Without a transcript the document is emptied too. Read back, it has no paragraphs and no
    // words, yet it still maps one paragraph.
    const ReadBackResult none = TranscriptText::load(document, std::nullopt, speakers(), options(true));
    EXPECT_EQ(document.toRawText(), QString());
    EXPECT_TRUE(none.transcript.paragraphs.isEmpty());
    EXPECT_TRUE(none.maps.words.isEmpty());
    EXPECT_EQ(none.maps.paragraphs.size(), 1); // the one empty block
}

TEST(TextLoad, HighlightsCoverTheSpacesBetweenHighlightedWords)
{
    QTextDocument document;
    load(document,
         transcript({paragraph("S1", {word("a", 0, 1), word("b", 1, 2, true), word("c", 2, 3, true),
                                      word("d", 3, 4, true), word("e", 4, 5)})}),
         false);
    ASSERT_EQ(document.toRawText(), QStringLiteral("a b c d e"));
    const EditorText text(document);
    // In "a b c d e", b, c and d sit at 2, 4 and 6. The highlight runs from 2 through 6, so the
    // spaces at 3 and 5 between highlighted words are covered, while 1 and 7, beside an
    // unhighlighted word, are not.
    const bool expected[] = {false, false, true, true, true, true, true, false, false};
    for (qsizetype i = 0; i < 9; ++i)
        EXPECT_EQ(has(text, i, plHL), expected[i]) << i;
    // The property comes with a visible background in the style's highlight colour; unhighlighted
    // text has no background brush at all.
    EXPECT_EQ(text.formatAt(4).background().color(), style().highlight);
    EXPECT_FALSE(text.formatAt(0).hasProperty(QTextFormat::BackgroundBrush));
}

TEST(TextLoad, UncertainWordsCarryADottedUnderline)
{
    QTextDocument document;
    load(document, transcript({paragraph("S1", {word("peut-être", 0, 1, false, true), word("oui", 1, 2)})}), false);
    const EditorText text(document);
    // "peut-être" spans 0–8, 9 is the space, and 10 is the first letter of "oui".
    EXPECT_TRUE(has(text, 0, plUncertain));
    EXPECT_EQ(text.formatAt(0).underlineStyle(), QTextCharFormat::DotLine);
    EXPECT_EQ(text.formatAt(0).underlineColor(), style().uncertain);
    EXPECT_FALSE(has(text, 10, plUncertain));
    EXPECT_EQ(text.formatAt(10).underlineStyle(), QTextCharFormat::NoUnderline);
}

TEST(TextLoad, TranslatedWordsAreTimedAndShareTheirReferenceWithTheFollowingSpace)
{
    QTextDocument document;
    const ReadBackResult result = load(
        document,
        transcript({paragraph("S1", {word("Paris", 10, 11)}, QList<TranslatedSentence>{sentence(10, 14, "  Paris   is great ")})},
                   true),
        true);
    // The sentence's leading, trailing and repeated spaces collapse, so the line reads "Paris is
    // great", starting at 6, after "Paris" and one LS.
    ASSERT_EQ(document.toRawText(), QStringLiteral("Paris") + LS + "Paris is great");
    const auto &words = result.maps.transWords;
    ASSERT_EQ(words.size(), 3);
    // Each translated word's range is its start and length, taking the following space along:
    // "Paris " is 6 long, while the last word, "great", is 5. The sentence's 10–14 is split as
    // 10–11, 11–12.5 and 12.5–14.
    EXPECT_EQ(words[0], (WordRef{{6, 6}, 10, 11, false}));  // "Paris "
    EXPECT_EQ(words[1], (WordRef{{12, 3}, 11, 12.5, false})); // "is "
    EXPECT_EQ(words[2], (WordRef{{15, 5}, 12.5, 14, false})); // "great"
    ASSERT_EQ(result.maps.transRefs.size(), 1);
    // One reference covers the whole sentence line: 14 characters from 6, timed as the sentence,
    // 10–14.
    EXPECT_EQ(result.maps.transRefs[0], (WordRef{{6, 14}, 10, 14, false}));
    EXPECT_EQ(result.maps.translationRanges, QList<TextRange>({{5, 15}})); // widened over the separator before
}

TEST(TextLoad, FontSizesFollowTheSetting)
{
    struct Case {
        double setting;
        int base;
        int translation;
    };
    // A setting of 0 falls back to 16. Each translation size in the table is the base times 0.8,
    // rounded: 24 gives 19.2, so 19, and 16 gives 12.8, so 13.
    for (const Case c : {Case{0, 16, 13}, Case{16, 16, 13}, Case{12, 12, 10}, Case{14, 14, 11}, Case{18, 18, 14},
                         Case{20, 20, 16}, Case{24, 24, 19}}) {
        EditorTextStyle s;
        s.fontSize = c.setting;
        EXPECT_EQ(s.basePixelSize(), c.base) << c.setting;
        EXPECT_EQ(s.translationPixelSize(), c.translation) << c.setting;
    }
    QTextDocument document;
    EditorTextOptions o = options(true);
    o.style.fontSize = 24;
    TranscriptText::load(document,
                         transcript({paragraph("S1", {word("a", 0, 1)}, QList<TranslatedSentence>{sentence(0, 1, "b")})},
                                    true),
                         speakers(), o);
    const EditorText text(document);
    // Position 0 is the word "a" at the base size; position 2, after LS, is the translation "b",
    // smaller and in the style's translation colour.
    EXPECT_EQ(text.formatAt(0).font().pixelSize(), 24);
    EXPECT_EQ(text.formatAt(2).font().pixelSize(), 19);
    EXPECT_EQ(text.formatAt(2).foreground().color(), style().translation);
    const QTextBlockFormat block = document.begin().blockFormat();
    EXPECT_EQ(block.lineHeight(), 145);
    EXPECT_EQ(block.bottomMargin(), 20);
}

TEST(TextLoad, OptionsComeFromTheSettings)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("s.conf")));
    // A fresh settings file yields a 16-pixel base with translations shown.
    EditorTextOptions o = EditorTextOptions::fromSettings(settings);
    EXPECT_EQ(o.style.basePixelSize(), 16);
    EXPECT_TRUE(o.showTranslation);
    // Values stored as strings are read back: "0" still means the default size, and "false" hides
    // translations.
    settings.setValue(QStringLiteral("editorFontSize"), QStringLiteral("0"));
    settings.setValue(QStringLiteral("showTranslation"), QStringLiteral("false"));
    o = EditorTextOptions::fromSettings(settings);
    EXPECT_EQ(o.style.basePixelSize(), 16);
    EXPECT_FALSE(o.showTranslation);
    // An integer value works as well as a string.
    settings.setValue(QStringLiteral("editorFontSize"), 20);
    EXPECT_EQ(EditorTextOptions::fromSettings(settings).style.basePixelSize(), 20);
}

TEST(TextLoad, UndoNeverGoesBackAcrossALoad)
{
    QTextDocument document;
    load(document, interview(), true);
    // Typing after a load makes undo available, so it is the second load that clears it.
    type(document, 0, QStringLiteral("x"));
    ASSERT_TRUE(document.isUndoAvailable());
    load(document, interview(), true);
    EXPECT_FALSE(document.isUndoAvailable());
    // After a load and one edit, undo returns to the loaded text and goes no further, so reading
    // back yields the interview unchanged.
    type(document, 0, QStringLiteral("x"));
    document.undo();
    EXPECT_FALSE(document.isUndoAvailable());
    EXPECT_EQ(readBack(document, interview()).transcript, interview());
}

// A translated sentence made only of blank characters (no-break, zero-width,
// ideographic spaces, tabs) draws nothing: the words on either side stand
// one space apart. A line's words are joined by one space whatever blanks
// the sentence holds; the stored sentences stay exactly as they were.
TEST(TextLoad, BlankSentencesDrawNothingAndLinesJoinWordsByOneSpace)
{
    QTextDocument document;
    const Transcript t = transcript(
        {paragraph("S1", {word("a", 0, 1, true), word("b", 2, 3, true), word("c", 4, 5)},
                   QList<TranslatedSentence>{sentence(0, 1, "\u00a0\u200b\t"),
                                             sentence(2, 3, " B\u3000\u3000two\t"), sentence(4, 5, "\u200b")})},
        true);
    const ReadBackResult result = load(document, t, true);
    // The blank first sentence lets a's line run into b's as "a b". The ideographic spaces and tab
    // of the second sentence collapse to "B two", and c ends the text since its sentence draws
    // nothing.
    EXPECT_EQ(document.toRawText(), QStringLiteral("a b") + LS + QStringLiteral("B two") + LS + QStringLiteral("c"));
    EXPECT_TRUE(has(EditorText(document), 1, plHL)); // the space between two highlighted words
    // The transcript read back still equals t, blank sentences included.
    EXPECT_EQ(result.transcript, t);
}
