#pragma once

// The interview the editor benchmarks share: 3 hours, 27,000 words in 400
// paragraphs, translated sentence by sentence, the same on every run.

#include "Measure.h"
#include "model/Records.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

namespace BenchData {

constexpr int wordCount = 27000;
constexpr int paragraphCount = 400;
constexpr double secondsPerWord = 3 * 3600.0 / wordCount;
constexpr int wordsPerSentence = 12;

inline QString vocabulary(quint32 n, bool english)
{
    static const char *fr[] = {"alors", "nous", "avons", "commencé", "le", "projet", "en", "mars,", "avec", "une",
                               "équipe", "de", "Paris", "et", "quelques", "personnes", "qui", "venaient", "du",
                               "terrain.", "C'était", "difficile", "mais", "passionnant", "2019"};
    static const char *en[] = {"so", "we", "started", "the", "project", "in", "March,", "with", "a", "team",
                               "from", "Paris", "and", "a", "few", "people", "who", "came", "from", "the",
                               "field.", "It", "was", "hard", "but"};
    return QString::fromUtf8(english ? en[n % 25] : fr[n % 25]);
}

// An interview of `words` words at the three-hour interview's pace (about
// 67 words a paragraph, 2.5 words a second), translated sentence by sentence.
inline Transcript interview(int words)
{
    const int paragraphs = std::max(1, int(qint64(words) * paragraphCount / wordCount));
    Transcript t;
    t.language = QStringLiteral("fr");
    t.translationLanguage = QStringLiteral("en");
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int word = 0;
    for (int p = 0; p < paragraphs; ++p) {
        Paragraph paragraph;
        paragraph.speakerID = p % 2 ? QStringLiteral("S2") : QStringLiteral("S1");
        const int count = words / paragraphs + (p < words % paragraphs ? 1 : 0);
        QList<TranslatedSentence> sentences;
        for (int w = 0; w < count; ++w, ++word) {
            const double start = word * secondsPerWord;
            const bool highlighted = word % 97 < 6;
            std::optional<bool> uncertain;
            if (word % 41 == 0)
                uncertain = true;
            paragraph.words.append({vocabulary(next() >> 8, false), start, start + secondsPerWord * 0.9, highlighted,
                                    uncertain});
            if (w % wordsPerSentence == wordsPerSentence - 1 || w == count - 1) {
                const int first = w - (w % wordsPerSentence);
                QStringList translated;
                for (int k = first; k <= w; ++k)
                    translated.append(vocabulary(next() >> 8, true));
                sentences.append({paragraph.words[first].start, paragraph.words[w].end, translated.join(' ')});
            }
        }
        paragraph.translation = sentences;
        t.paragraphs.append(paragraph);
    }
    return t;
}

inline Transcript threeHours()
{
    return interview(wordCount);
}

// The sizes the editor benchmarks report: a short interview, three hours, eleven hours.
inline void wordCounts(benchmark::internal::Benchmark *b)
{
    for (int words : {1000, wordCount, 100000})
        b->Arg(words);
}

using ::seconds;

// Processor time of this thread spent in one call of `work`, in seconds: on a
// machine shared with others, what the work itself costs.
template <class F>
double cpuSeconds(F &&work)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
}

} // namespace BenchData
