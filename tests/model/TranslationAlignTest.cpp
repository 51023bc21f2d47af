/*
 * Exercises TranslationAlign::map, which gives each source word the index of a translated word,
 * and TranslationAlign::times, which turns timed source words into one start/end span per
 * translated word inside a TranslatedSentence. The map tests cover empty sides and anchoring of
 * words that share a normalised form. They also cover the search window around each word's
 * proportional position and the rule that one translated word takes at most one anchor. The times
 * tests cover how words without a timed source share the time left in the sentence.
 */
#include "model/TranslationTiming.h"

#include <gtest/gtest.h>

using TranslationAlign::map;
using TranslationAlign::times;
using Spans = QList<std::pair<double, double>>;

namespace {

// Splits on spaces and drops empty parts, so leading, trailing or doubled spaces never yield empty
// words.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

Word timed(const char *text, double start, double end)
{
    Word word;
    word.text = QString::fromUtf8(text);
    word.start = start;
    word.end = end;
    return word;
}

} // namespace

TEST(TranslationAlignMap, DegenerateSides)
{
    EXPECT_TRUE(map({}, words("a b")).isEmpty());
    EXPECT_TRUE(map(words("a b"), {}).isEmpty());
    // A single source word maps to index 0 whatever the translated length.
    EXPECT_EQ(map(words("seul"), words("x y z")), QList<qsizetype>({0}));
    // With one translated word, every source word collapses onto index 0.
    EXPECT_EQ(map(words("un deux trois quatre"), words("one")), QList<qsizetype>({0, 0, 0, 0}));
}

TEST(TranslationAlignMap, WordsWithoutAnchorArePlacedInProportion)
{
    // Three words on each side land on the indices 0, 1 and 2 in order.
    EXPECT_EQ(map(words("Paris est belle"), words("Paris is beautiful")), QList<qsizetype>({0, 1, 2}));
}

// Source "x W y z" against eight translated words with W' at index 4: an
// anchor gives [0, 4, 6, 7], no anchor the proportional [0, 2, 5, 7].
TEST(TranslationAlignMap, WhichWordsAnchor)
{
    struct Case {
        const char *source;
        const char *translated;
        bool anchors;
    };
    const Case cases[] = {
        {"12", "12", true},         // two digits
        {"123", "123", true},       // three digits
        {"1", "1", false},          // one character never
        {"le", "le", false},        // short words with letters do not
        {"abc", "abc", false},
        {"Paris", "Paris", true},   // more than three characters
        {"information", "informations", true}, // same first five
        {"infor", "infox", false},  // different, first five differ
        {"Éléphant", "elephant", true},
        {"L'Homme", "lhomme", true},
        {"?!", "?!", false},        // nothing left after normalising
    };
    for (const Case &c : cases) {
        QStringList source = words("x W y z");
        source[1] = QString::fromUtf8(c.source);
        QStringList translated = words("p q r s W t u v");
        translated[4] = QString::fromUtf8(c.translated);
        // The proportional expectation is i × 7 / 3 rounded for i = 0 to 3: 0, 2.33, 4.67 and 7
        // give 0, 2, 5 and 7.
        const QList<qsizetype> expected = c.anchors ? QList<qsizetype>{0, 4, 6, 7} : QList<qsizetype>{0, 2, 5, 7};
        EXPECT_EQ(map(source, translated), expected) << c.source << " / " << c.translated;
    }
}

TEST(TranslationAlignMap, MatchBeyondTheWindowIsNotFound)
{
    // i = 1: expected position 2, window 3, so index 6 is out of reach.
    EXPECT_EQ(map(words("x Paris y z"), words("p q r s t u Paris v")), QList<qsizetype>({0, 2, 5, 7}));
}

TEST(TranslationAlignMap, NoTwoSourceWordsAnchorToOneTranslatedWord)
{
    // The first Paris anchors to index 1, and the second may not reuse it. It lands at 4, midway
    // between that anchor and the last index 7.
    EXPECT_EQ(map(words("x Paris Paris z"), words("p Paris q r s t u v")), QList<qsizetype>({0, 1, 4, 7}));
}

TEST(TranslationAlignMap, LongSentencesWidenTheWindow)
{
    // c = 12: window 4 (not 3); i = 1 of 3 expects 3, so reaches 7.
    QStringList translated = words("a b c d e f g h i j k l");
    translated[7] = QStringLiteral("Berlin");
    EXPECT_EQ(map(words("x Berlin y z"), translated).at(1), 7);
}

TEST(TranslationAlignTimes, NoSourceWordsDivideTheSentence)
{
    TranslatedSentence sentence{10, 13, QStringLiteral("a b c")};
    // With no timed source words, the 3 s sentence from 10 to 13 is split evenly, one second per
    // translated word.
    EXPECT_EQ(times({}, words("a b c"), sentence), Spans({{10, 11}, {11, 12}, {12, 13}}));
    // No translated words means no spans, even when timed source words exist.
    EXPECT_TRUE(times({timed("x", 1, 2)}, {}, sentence).isEmpty());
}

TEST(TranslationAlignTimes, UnmatchedWordsFillTheRestOfTheSentence)
{
    TranslatedSentence sentence{10, 14, QStringLiteral("a b c")};
    // Source x spans 10 to 11 and maps to a. The words b and c share the remaining 11 to 14, 1.5 s
    // each.
    EXPECT_EQ(times({timed("x", 10, 11)}, words("a b c"), sentence), Spans({{10, 11}, {11, 12.5}, {12.5, 14}}));
}

TEST(TranslationAlignTimes, OneTranslatedWordSpansAllSourceWords)
{
    TranslatedSentence sentence{0, 9, QStringLiteral("oui")};
    const QList<Word> source{timed("a", 2, 3), timed("b", 1, 4), timed("c", 5, 6)};
    // All three source words map to the lone translated word. Its span runs from the earliest
    // start (b at 1) to the latest end (c at 6), not from the first word's start.
    EXPECT_EQ(times(source, words("oui"), sentence), Spans({{1, 6}}));
}

TEST(TranslationAlignTimes, EqualSpansAreHalved)
{
    TranslatedSentence sentence{0, 9, QStringLiteral("x y")};
    const QList<Word> source{timed("a", 1, 2), timed("b", 1, 2)};
    // Both source words span 1 to 2 and map to x and y, so that one span is cut in half at 1.5.
    EXPECT_EQ(times(source, words("x y"), sentence), Spans({{1, 1.5}, {1.5, 2}}));
}

TEST(TranslationAlignTimes, RunPastTheSentenceEndGetsEmptySpans)
{
    TranslatedSentence sentence{0, 3, QStringLiteral("x y z")};
    // The source word already ends at 5, past the sentence end at 3. The words after it get
    // zero-length spans at 5 rather than running backwards.
    EXPECT_EQ(times({timed("a", 0, 5)}, words("x y z"), sentence), Spans({{0, 5}, {5, 5}, {5, 5}}));
}

TEST(TranslationAlignTimes, GapBetweenAnchorsIsShared)
{
    // "Paris" anchors 0 -> 0 and "Berlin" 2 -> 3; "et" lands on index 2
    // (rounded from 1.5), leaving index 1 to fill between 1 and 3.
    TranslatedSentence sentence{0, 10, QString()};
    const QList<Word> source{timed("Paris", 0, 1), timed("et", 2, 2.5), timed("Berlin", 3, 4)};
    const Spans spans = times(source, words("Paris and also Berlin"), sentence);
    EXPECT_EQ(spans, Spans({{0, 1}, {1, 2}, {2, 2.5}, {3, 4}}));
}
