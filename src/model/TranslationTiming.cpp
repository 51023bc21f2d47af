/*
 * Estimates when each translated word is spoken, from the source words' timings. map pairs source
 * words with translated words that match near the position an even spread predicts, then
 * interpolates between those anchors. times merges the spans of the source words mapped to each
 * translated word, spreads runs of unmapped words over their gap, and splits spans shared by
 * neighbours; sentenceOf places a source word by its midpoint.
 */
#include "model/TranslationTiming.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TranslationAlign {

namespace {

bool allNumeric(const QString &text)
{
    const QList<uint> scalars = text.toUcs4();
    return std::all_of(scalars.cbegin(), scalars.cend(), [](uint c) { return QChar::isNumber(c); });
}

// A normalised word with its count of user-perceived characters and its
// first five of them.
struct Normalised {
    QString text;
    qsizetype count = 0;
    QString prefix;
};

Normalised normalised(const QString &word)
{
    Normalised n;
    n.text = norm(word);
    // Below U+0300 each UTF-16 unit is one grapheme, so the length is the count and the first five
    // units are the prefix; anything higher goes through grapheme breaking.
    const bool simple = std::all_of(n.text.cbegin(), n.text.cend(), [](QChar c) { return c.unicode() < 0x0300; });
    if (simple) {
        n.count = n.text.size();
        n.prefix = n.text.left(5);
        return n;
    }
    // Each boundary after the start closes one grapheme, and the fifth sets the prefix; a word of
    // fewer than five graphemes keeps an empty prefix, which matches() never compares.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, n.text);
    while (finder.toNextBoundary() != -1) {
        ++n.count;
        if (n.count == 5)
            n.prefix = n.text.left(finder.position());
    }
    return n;
}

bool matches(const Normalised &a, const Normalised &b)
{
    // A word that normalises to nothing, such as punctuation alone, never anchors.
    if (a.text.isEmpty() || b.text.isEmpty())
        return false;
    // Equal texts anchor only above three graphemes, or when numeric with at least two, so "de" or
    // a lone digit never anchors.
    if (a.text == b.text)
        return a.count > 3 || (a.count >= 2 && allNumeric(a.text));
    // Different texts still match on a shared five-grapheme prefix: "international" and
    // "internationale" both give "inter".
    return a.count >= 5 && b.count >= 5 && a.prefix == b.prefix;
}

qsizetype roundHalfAway(double value)
{
    return static_cast<qsizetype>(std::round(value));
}

} // namespace

QList<qsizetype> map(const QStringList &original, const QStringList &translated)
{
    const qsizetype n = original.size();
    const qsizetype c = translated.size();
    if (n == 0 || c == 0)
        return {};
    if (n == 1)
        return {0};

    QList<Normalised> source;
    source.reserve(n);
    for (const QString &word : original)
        source.append(normalised(word));
    QList<Normalised> target;
    target.reserve(c);
    for (const QString &word : translated)
        target.append(normalised(word));

    // The search reaches window words past the expected index: 3 for up to 8 translated words,
    // else a third, so 30 words give 10.
    const qsizetype window = c <= 8 ? 3 : c / 3;
    QList<std::pair<qsizetype, qsizetype>> anchors{{0, 0}};
    qsizetype last = 0;
    for (qsizetype i = 1; i < n; ++i) {
        // With n = 5 and c = 9, i = 2 expects 8 × 2 / 4 = 4.
        const auto expected = static_cast<qsizetype>(double(c - 1) * double(i) / double(n - 1));
        const qsizetype hi = std::min(expected + window, c - 1);
        // Starting after the last anchor keeps anchors increasing on both sides; only the first
        // match is taken.
        for (qsizetype j = last + 1; j <= hi; ++j) {
            if (matches(source[i], target[j])) {
                anchors.append({i, j});
                last = j;
                break;
            }
        }
    }
    if (anchors.last().first < n - 1)
        anchors.append({n - 1, c - 1});

    QList<qsizetype> result(n, 0);
    for (qsizetype a = 0; a + 1 < anchors.size(); ++a) {
        const auto [i0, j0] = anchors[a];
        const auto [i1, j1] = anchors[a + 1];
        for (qsizetype k = 0; k <= i1 - i0; ++k) {
            // Anchors (0,0) and (4,6) put k = 1 at 1.5, which rounds to 2; segments share their
            // end anchors, so both write the same value there.
            const double at = double(j0) + double(j1 - j0) * double(k) / double(i1 - i0);
            result[i0 + k] = std::min(roundHalfAway(at), c - 1);
        }
    }
    return result;
}

QList<std::pair<double, double>> times(const QList<Word> &original, const QStringList &translated,
                                       const TranslatedSentence &sentence)
{
    const qsizetype c = translated.size();
    if (c == 0)
        return {};
    const double S = sentence.start;
    const double E = sentence.end;
    QList<std::pair<double, double>> spans;
    spans.reserve(c);
    if (original.isEmpty()) {
        const double step = (E - S) / double(c);
        for (qsizetype k = 0; k < c; ++k)
            spans.append({S + step * double(k), S + step * double(k + 1)});
        return spans;
    }

    QStringList texts;
    texts.reserve(original.size());
    for (const Word &word : original)
        texts.append(word.text);
    const QList<qsizetype> mapped = map(texts, translated);
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Each span starts as (+inf, -inf) so that min and max widen it to cover every source word
    // mapped there; a span still infinite marks an unmapped word.
    spans.fill({inf, -inf}, c);
    for (qsizetype k = 0; k < original.size(); ++k) {
        auto &span = spans[mapped[k]];
        span.first = std::min(span.first, original[k].start);
        span.second = std::max(span.second, original[k].end);
    }

    // Words that received no source word share the gap around them.
    for (qsizetype i = 0; i < c;) {
        if (std::isfinite(spans[i].first)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < c && !std::isfinite(spans[j].first))
            ++j;
        // A run spans from the previous span's end (or the sentence start) to the next span's
        // start (or the later of the sentence end and lo), so it never runs backwards.
        const double lo = i == 0 ? S : spans[i - 1].second;
        const double hi = j < c ? spans[j].first : std::max(E, lo);
        const double count = double(j - i);
        for (qsizetype k = 0; k < j - i; ++k)
            spans[i + k] = {lo + (hi - lo) * double(k) / count, lo + (hi - lo) * double(k + 1) / count};
        i = j;
    }

    // Several translated words that share one span divide it.
    for (qsizetype i = 0; i < c;) {
        qsizetype j = i + 1;
        // Only adjacent equal spans are grouped, and a run of one is left as it is; two words
        // sharing 1 to 2 s get 1 to 1.5 and 1.5 to 2.
        while (j < c && spans[j] == spans[i])
            ++j;
        const auto [s, e] = spans[i];
        const double r = double(j - i);
        for (qsizetype k = 0; k < j - i && j - i > 1; ++k)
            spans[i + k] = {s + double(k) * (e - s) / r, s + double(k + 1) * (e - s) / r};
        i = j;
    }
    return spans;
}

qsizetype sentenceOf(const Word &word, const QList<TranslatedSentence> &sentences)
{
    // With sentences ending at 2.0 and 5.0 s, a word from 1.9 to 2.3 s has its midpoint at 2.1,
    // past 2.05, so it goes to the second sentence; with no sentences the result is -1.
    const double mid = (word.start + word.end) / 2;
    for (qsizetype s = 0; s < sentences.size(); ++s)
        if (mid <= sentences[s].end + 0.05)
            return s;
    return sentences.size() - 1;
}

} // namespace TranslationAlign
