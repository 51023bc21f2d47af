/*
 * Tests QualityControl::clean, which drops invented phrases, loops of repeated words and
 * low-confidence segments from transcribed words. Each dropped run is listed as a passage with its
 * reason, text and times. TranslationAlign::norm, the folding used to compare words, is tested
 * too. Input builds words and segments, passages and keptText flatten a result for comparison, and
 * cleaned runs clean and checks that no word is lost or listed twice.
 */
#include "model/TranslationAlign.h"
#include "pipeline/QualityControl.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QStrings in failure messages as quoted text.
static void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using QualityControl::Segment;

// Words of one second each, one segment per entry, every word with the
// segment's probability.
struct Input {
    QList<RawWord> words;
    QList<Segment> segments;

    // Word n of the whole input spans n to n + 0.5 s, so a passage's times give word positions:
    // "Merci." as the fourth word runs from 3 to 3.5. Empty text adds an empty segment.
    Input &segment(const QString &text, double p)
    {
        Segment indexes;
        for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
            const double start = double(words.size());
            indexes.append(words.size());
            words.append({word, start, start + 0.5, p});
        }
        segments.append(indexes);
        return *this;
    }
};

struct Passage {
    QString reason;
    QString text;
    double start;
    double end;
    // The defaulted comparison lets EXPECT_EQ compare lists of passages.
    bool operator==(const Passage &) const = default;
};

// Found by argument-dependent lookup, so failed comparisons show the reason, text and times.
void PrintTo(const Passage &p, std::ostream *os)
{
    *os << p.reason.toStdString() << " \"" << p.text.toStdString() << "\" " << p.start << "-" << p.end;
}

QList<Passage> passages(const QualityControl::Result &result)
{
    QList<Passage> list;
    for (const QCItem &item : result.removed)
        list.append({item.reason, item.text, item.start, item.end});
    return list;
}

QString keptText(const QualityControl::Result &result)
{
    QStringList texts;
    for (const RawWord &word : result.kept)
        texts.append(word.text);
    return texts.join(u' ');
}

// Cleans and checks what holds for every input: each removed word is listed in
// exactly one passage, so restoring every passage gives back the input.
QualityControl::Result cleaned(const Input &input)
{
    const QualityControl::Result result = QualityControl::clean(input.words, input.segments);
    qsizetype listed = 0;
    for (const QCItem &item : result.removed)
        listed += item.text.split(u' ').size();
    EXPECT_EQ(listed + result.kept.size(), input.words.size()) << "a word listed twice or lost";
    QSet<QUuid> ids;
    for (const QCItem &item : result.removed)
        ids.insert(item.id);
    // Every removed passage has its own id.
    EXPECT_EQ(ids.size(), result.removed.size());
    return result;
}

TEST(Norm, FoldsCaseAndAccentsAndKeepsLettersAndDigits)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Merci d'avoir regardé !", "mercidavoirregarde"},
        {"Sous-titrage ST' 501", "soustitragest501"},
        {"ÉLÈVE naïve Ça", "elevenaiveca"},
        {"Ἀθῆναι", "αθηναι"},
        {"x² — 3½ %", "x²3½"},
        {"...!?", ""},
    };
    // Case and accents fold, letters of any script stay, and so do characters that count as
    // digits, such as ² and ½. Punctuation, spaces and symbols go, leaving nothing of "...!?".
    for (auto [text, normalized] : cases)
        EXPECT_EQ(TranslationAlign::norm(QString::fromUtf8(text)), QString::fromUtf8(normalized)) << text;
}

TEST(QualityControl, InventedPhraseGoesOnlyWhenUnsure)
{
    // The same "Merci." goes at 0.6 but stays at 0.9, so matching an invented phrase is not enough
    // on its own.
    auto result = cleaned(Input().segment("Bonjour à tous.", 0.9).segment("Merci.", 0.6));
    EXPECT_EQ(keptText(result), "Bonjour à tous.");
    EXPECT_EQ(passages(result), (QList<Passage>{{"phrase", "Merci.", 3, 3.5}}));

    result = cleaned(Input().segment("Bonjour à tous.", 0.9).segment("Merci.", 0.9));
    EXPECT_EQ(keptText(result), "Bonjour à tous. Merci.");
    EXPECT_TRUE(result.removed.isEmpty());
}

TEST(QualityControl, ShortCreditGoesWhateverItsConfidence)
{
    // A credit goes even at 0.99, but the same words inside a longer sentence are kept, all 12 of
    // them.
    auto result = cleaned(Input().segment("Sous-titres par la communauté Amara", 0.99));
    EXPECT_TRUE(result.kept.isEmpty());
    EXPECT_EQ(passages(result).first().reason, "phrase");

    // A confident invented phrase that is also a credit goes too.
    result = cleaned(Input().segment("Sous-titrage", 0.95));
    EXPECT_TRUE(result.kept.isEmpty());

    result = cleaned(Input().segment("il a lu les sous-titres par la communauté hier soir avec nous", 0.99));
    EXPECT_EQ(result.kept.size(), 12);
    EXPECT_TRUE(result.removed.isEmpty());
}

struct LoopCase {
    const char *name;
    const char *text;
    const char *kept;
    QList<Passage> removed;
};

class Loops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Loops, KeepTheFirstCopy)
{
    const LoopCase &c = GetParam();
    const auto result = cleaned(Input().segment(QString::fromUtf8(c.text), 0.9));
    EXPECT_EQ(keptText(result), QString::fromUtf8(c.kept));
    EXPECT_EQ(passages(result), c.removed);
}

// "oui" three times stays, while four times becomes a loop; the first copy is kept and the rest is
// one passage. The larger product of window size and repeats wins: five words three times (15)
// beats one word four times (4). With x six times, sizes 1, 2 and 3 all give 6, and the smallest
// size is used. Words that norm makes empty, such as "!" or "…", take no part.
INSTANTIATE_TEST_SUITE_P(
    Cases, Loops,
    ::testing::Values(
        LoopCase{"ThreeWordsStay", "oui oui oui", "oui oui oui", {}},
        LoopCase{"FourWordsLoop", "oui oui oui oui", "oui", {{"loop", "oui oui oui", 1, 3.5}}},
        LoopCase{"CaseAndPunctuationIgnored", "Oui, oui. OUI oui !", "Oui, !", {{"loop", "oui. OUI oui", 1, 3.5}}},
        LoopCase{"Phrase", "je pense que je pense que je pense que voilà", "je pense que voilà",
                 {{"loop", "je pense que je pense que", 3, 8.5}}},
        LoopCase{"LargerProductWins", "a a a a b a a a a b a a a a b", "a a a a b",
                 {{"loop", "a a a a b a a a a b", 5, 14.5}}},
        LoopCase{"TieKeepsTheSmallerWindow", "x x x x x x", "x", {{"loop", "x x x x x", 1, 5.5}}},
        LoopCase{"PunctuationIsNoLoop", "… … … … …", "… … … … …", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(QualityControl, PhrasesInALoopAreListedOnce)
{
    Input input;
    for (int i = 0; i < 4; ++i)
        input.segment("Merci.", 0.5);
    const auto result = cleaned(input);
    // Each "Merci." is listed once as its own phrase passage, and not again as part of a loop of
    // four.
    EXPECT_TRUE(result.kept.isEmpty());
    EXPECT_EQ(passages(result), (QList<Passage>{{"phrase", "Merci.", 0, 0.5},
                                                {"phrase", "Merci.", 1, 1.5},
                                                {"phrase", "Merci.", 2, 2.5},
                                                {"phrase", "Merci.", 3, 3.5}}));
}

TEST(QualityControl, LoopSplitsAroundAWordAlreadyRemoved)
{
    const auto result = cleaned(
        Input().segment("merci", 0.9).segment("merci", 0.5).segment("merci", 0.9).segment("merci", 0.9));
    // Word 1 goes as an unsure phrase. The loop over the four words then keeps the first and lists
    // only words 2 and 3, leaving out the word already removed.
    EXPECT_EQ(keptText(result), "merci");
    EXPECT_EQ(passages(result), (QList<Passage>{{"phrase", "merci", 1, 1.5}, {"loop", "merci merci", 2, 3.5}}));
}

TEST(QualityControl, LowConfidenceSegments)
{
    auto result = cleaned(Input().segment("on verra bien", 0.9).segment("peut-être demain", 0.2));
    EXPECT_EQ(keptText(result), "on verra bien");
    // The segment at 0.2 goes whole as lowconf, from 3 to 4.5.
    EXPECT_EQ(passages(result), (QList<Passage>{{"lowconf", "peut-être demain", 3, 4.5}}));

    // A loop took a word of the unsure segment: it is not looked at again.
    result = cleaned(Input().segment("non non non", 0.9).segment("non bof", 0.2));
    // The four "non" make a loop whose passage takes the first word of the unsure segment, so that
    // segment is not removed and "bof" stays.
    EXPECT_EQ(keptText(result), "non bof");
    EXPECT_EQ(passages(result), (QList<Passage>{{"loop", "non non non", 1, 3.5}}));
}

TEST(QualityControl, PassagesSortedByStart)
{
    const auto result = cleaned(Input()
                                    .segment("hmm euh", 0.1)
                                    .segment("bon bon bon bon", 0.9)
                                    .segment("Merci.", 0.3)
                                    .segment("fin", 0.9));
    // "Merci." at 0.3 is listed as a phrase, not as lowconf, and passages come in order of start
    // whatever reason found them.
    EXPECT_EQ(keptText(result), "bon fin");
    EXPECT_EQ(passages(result), (QList<Passage>{{"lowconf", "hmm euh", 0, 1.5},
                                                {"loop", "bon bon bon", 3, 5.5},
                                                {"phrase", "Merci.", 6, 6.5}}));
}

TEST(QualityControl, EmptySegmentsAndEmptyInput)
{
    auto result = cleaned(Input().segment("", 0.1).segment("bien", 0.9));
    EXPECT_EQ(keptText(result), "bien");
    // An empty input gives an empty result.
    result = cleaned(Input());
    EXPECT_TRUE(result.kept.isEmpty());
    EXPECT_TRUE(result.removed.isEmpty());
}

TEST(QualityControl, InventedPhrasesTable)
{
    // Entries are stored already normalized, so norm leaves each one as it is.
    EXPECT_EQ(QualityControl::inventedPhrases().size(), 31);
    for (const QString &phrase : QualityControl::inventedPhrases())
        EXPECT_EQ(TranslationAlign::norm(phrase), phrase);
}

} // namespace
