/*
 * Checks TextBlank on UTF-16 texts. isBlank and trimmed treat white space and zero-width
 * characters as blank and strip them from both ends only. words cuts a text at white space, while
 * no-break spaces and joiners inside a word stay. join gives the words of several pieces with
 * single spaces between them.
 */
#include "model/TextBlank.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One case: the text, whether it is blank, and its trimmed form.
struct BlankCase {
    const char16_t *text;
    bool blank;
    const char16_t *trimmed;
};

TEST(TextBlank, WhiteSpaceAndZeroWidthAreBlankAndTrimmedAtBothEndsOnly)
{
    const BlankCase cases[] = {
        {u"", true, u""},
        {u" ", true, u""},
        {u"\u00a0", true, u""},
        {u"\u3000", true, u""},
        {u"\t", true, u""},
        {u"\n\r\u2028\u2029\u0085", true, u""},
        {u"\u200b", true, u""},
        {u"\u200c\u200d\u2060\ufeff", true, u""},
        {u"\u2003\u202f\u205f\u00a0 \u200b", true, u""},
        {u"a", false, u"a"},
        {u" Lead.", false, u"Lead."},
        {u"Trail. ", false, u"Trail."},
        {u"Inner  double.", false, u"Inner  double."},
        {u"Kept two. \t", false, u"Kept two."},
        {u"\u200b Kept.", false, u"Kept."},
        {u"\u00a0\u3000Mot\u00a0fin\ufeff", false, u"Mot\u00a0fin"},
        {u"\u00a0:", false, u":"},
        // A joiner inside an emoji sequence is kept; only the ends are trimmed.
        {u" \U0001F468\u200d\U0001F469 ", false, u"\U0001F468\u200d\U0001F469"},
        {u"\U0001F600", false, u"\U0001F600"},
    };
    // Failure messages show the text percent-encoded, since most cases hold invisible characters.
    for (const BlankCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TextBlank::isBlank(text), c.blank) << qPrintable(text.toUtf8().toPercentEncoding());
        EXPECT_EQ(TextBlank::trimmed(text), QString::fromUtf16(c.trimmed))
            << qPrintable(text.toUtf8().toPercentEncoding());
    }
}

TEST(TextBlank, WordsAreCutByWhiteSpaceAndJoinedByOneSpace)
{
    const struct {
        QStringList pieces;
        QStringList words;
    } cases[] = {
        {{}, {}},
        {{u" "_s, u"\u200b"_s, u"\t\u00a0"_s, u"\u3000\ufeff"_s}, {}},
        {{u"One."_s}, {u"One."_s}},
        {{u" Lead."_s, u"Trail. "_s, u"Inner  double."_s}, {u"Lead."_s, u"Trail."_s, u"Inner"_s, u"double."_s}},
        {{u"\u3000"_s, u"Kept two. \t"_s, u""_s, u"\u200b Kept."_s}, {u"Kept"_s, u"two."_s, u"Kept."_s}},
        {{u"A\n"_s, u"\u2028B\u3000C\u2003D"_s}, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}},
        // A lone zero-width character between spaces is no word.
        {{u"a \u200b b"_s}, {u"a"_s, u"b"_s}},
        // No-break spaces and joiners inside a word hold it together.
        {{u"Paul\u00a0: oui\u202f!\u00a0"_s}, {u"Paul\u00a0:"_s, u"oui\u202f!"_s}},
        {{u"famille \U0001F468\u200d\U0001F469\u200d\U0001F467 vit"_s},
         {u"famille"_s, u"\U0001F468\u200d\U0001F469\u200d\U0001F467"_s, u"vit"_s}},
        {{u"\u0645\u06cc\u200c\u062e\u0648\u0627\u0645"_s}, {u"\u0645\u06cc\u200c\u062e\u0648\u0627\u0645"_s}},
    };
    for (const auto &c : cases) {
        QStringList words;
        // Words from all pieces gather in order, so empty or blank pieces add nothing.
        for (const QString &piece : c.pieces)
            words.append(TextBlank::words(piece));
        EXPECT_EQ(words, c.words) << qPrintable(c.pieces.join(u'|'));
        // join over the pieces must equal their words joined by one space, with no double spaces
        // and none at either end.
        EXPECT_EQ(TextBlank::join(c.pieces), c.words.join(u' ')) << qPrintable(c.pieces.join(u'|'));
    }
}

} // namespace
