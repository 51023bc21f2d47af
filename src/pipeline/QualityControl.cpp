/*
 * Cleans a transcription in three passes that share one Cleaning state, and the order of the
 * passes matters. First, segments whose whole text is an invented phrase or a short credit are
 * removed. Next, repetition loops are removed across the full word list, and the loop pass splits
 * around words already removed. Last, segments of very low confidence are removed, but only if
 * none of their words were already taken. Each pass clears `kept` for its words and records one
 * passage with its reason. `clean` then collects the kept words in input order.
 */
#include "pipeline/QualityControl.h"

#include "model/TranslationAlign.h"

#include <algorithm>

namespace QualityControl {

namespace {

// An invented phrase is removed only when the segment's mean confidence is below this. A
// confidently heard one stays.
constexpr double kPhraseConfidence = 0.75;
// A credit is removed at any confidence, but only if its segment has at most this many words.
constexpr qsizetype kMaxCreditWords = 8;
constexpr qsizetype kMaxLoopWindow = 12;
constexpr double kLowConfidence = 0.25;

// The cleaning's state: which words are kept, which are already listed.
struct Cleaning {
    // A reference, so the word list must outlive the Cleaning. `kept` and `removed` are indexed
    // against it.
    const QList<RawWord> &words;
    QList<bool> kept;
    QList<QCItem> removed;

    explicit Cleaning(const QList<RawWord> &w) : words(w), kept(w.size(), true) {}

    // One passage of the given words, in order.
    void list(const Segment &indexes, const QString &reason)
    {
        // `indexes` must be non-empty, since first() and last() give the passage its start and end
        // times.
        QStringList texts;
        for (qsizetype i : indexes) {
            texts.append(words[i].text);
            kept[i] = false;
        }
        QCItem item;
        item.start = words[indexes.first()].start;
        item.end = words[indexes.last()].end;
        item.text = texts.join(u' ');
        item.reason = reason;
        removed.append(item);
    }
};

double meanConfidence(const QList<RawWord> &words, const Segment &segment)
{
    double sum = 0;
    for (qsizetype i : segment)
        sum += words[i].p;
    // Callers skip empty segments, which would divide by zero here.
    return sum / double(segment.size());
}

void removePhrases(Cleaning &c, const QList<Segment> &segments)
{
    for (const Segment &segment : segments) {
        if (segment.isEmpty())
            continue;
        QStringList texts;
        for (qsizetype i : segment)
            texts.append(c.words[i].text);
        // The whole segment is matched as one joined, normalised text, never word by word.
        const QString key = TranslationAlign::norm(texts.join(u' '));
        const bool invented = inventedPhrases().contains(key) && meanConfidence(c.words, segment) < kPhraseConfidence;
        const bool credit = isSubtitleCredit(key) && segment.size() <= kMaxCreditWords;
        if (invented || credit)
            c.list(segment, QStringLiteral("phrase"));
    }
}

// Number of equal consecutive windows of `size` words from t, the first included.
qsizetype copiesAt(const QStringList &norms, qsizetype t, qsizetype size)
{
    // Example: norms a b a b a b c with t=0 and size 2. The second and third windows both equal "a
    // b", giving 3 copies. The fourth would end past the seventh word, so the loop stops there.
    qsizetype copies = 1;
    while (t + (copies + 1) * size <= norms.size()) {
        for (qsizetype j = 0; j < size; ++j) {
            if (norms[t + copies * size + j] != norms[t + j])
                return copies;
        }
        ++copies;
    }
    return copies;
}

bool hasText(const QStringList &norms, qsizetype t, qsizetype size)
{
    // Windows whose words all normalise to nothing never count as a loop.
    for (qsizetype j = 0; j < size; ++j) {
        if (!norms[t + j].isEmpty())
            return true;
    }
    return false;
}

// The repeated copies [from, to) go; words an earlier phase already listed are
// left out, so the passage splits around them.
void listLoop(Cleaning &c, qsizetype from, qsizetype to)
{
    Segment run;
    // `i` runs up to `to` inclusive so that the last run is still listed.
    for (qsizetype i = from; i <= to; ++i) {
        if (i < to && c.kept[i]) {
            run.append(i);
        } else if (!run.isEmpty()) {
            c.list(run, QStringLiteral("loop"));
            run.clear();
        }
    }
}

void removeLoops(Cleaning &c)
{
    QStringList norms;
    norms.reserve(c.words.size());
    for (const RawWord &word : c.words)
        norms.append(TranslationAlign::norm(word.text));

    const qsizetype n = norms.size();
    qsizetype t = 0;
    while (t < n) {
        qsizetype bestSize = 0, bestCopies = 0;
        // At least three windows must fit from t for a loop to be possible.
        for (qsizetype size = 1; size <= kMaxLoopWindow && t + 3 * size <= n; ++size) {
            const qsizetype copies = copiesAt(norms, t, size);
            // A single repeated word needs four copies, while longer windows need three.
            const bool candidate = copies >= (size == 1 ? 4 : 3) && hasText(norms, t, size);
            // Loops are ranked by the words they cover, and ties keep the smaller window. Example:
            // size 1 × 6 and size 2 × 3 both cover 6, so size 1 wins.
            if (candidate && size * copies > bestSize * bestCopies) {
                bestSize = size;
                bestCopies = copies;
            }
        }
        if (bestSize == 0) {
            ++t;
            continue;
        }
        // Removed words still take part in the search, as the transcript read.
        listLoop(c, t + bestSize, t + bestSize * bestCopies);
        // The first copy stays and the rest go. Example: size 2 × 3 at t=0 lists indexes 2 to 5,
        // and the search resumes at 6.
        t += bestSize * bestCopies;
    }
}

void removeLowConfidence(Cleaning &c, const QList<Segment> &segments)
{
    for (const Segment &segment : segments) {
        if (segment.isEmpty())
            continue;
        // A segment with any word already removed is left alone, so no word is listed twice.
        const bool allKept = std::all_of(segment.begin(), segment.end(), [&](qsizetype i) { return c.kept[i]; });
        if (allKept && meanConfidence(c.words, segment) < kLowConfidence)
            c.list(segment, QStringLiteral("lowconf"));
    }
}

} // namespace

const QSet<QString> &inventedPhrases()
{
    // Built once on first call. Entries are compared with normalised text, so they are written in
    // that form.
    static const QSet<QString> phrases = {
        QStringLiteral("merci"),
        QStringLiteral("mercibeaucoup"),
        QStringLiteral("mercidavoirregarde"),
        QStringLiteral("mercidevotreattention"),
        QStringLiteral("abonnezvous"),
        QStringLiteral("abonnezvousalachaine"),
        QStringLiteral("soustitragestfr501"),
        QStringLiteral("soustitragest501"),
        QStringLiteral("soustitragesocieteradiocanada"),
        QStringLiteral("soustitresrealisesparlacommunautedamaraorg"),
        QStringLiteral("soustitrage"),
        QStringLiteral("amaraorg"),
        QStringLiteral("thankyou"),
        QStringLiteral("thankyouforwatching"),
        QStringLiteral("thanksforwatching"),
        QStringLiteral("pleasesubscribe"),
        QStringLiteral("subscribe"),
        QStringLiteral("grazie"),
        QStringLiteral("grazieperlattenzione"),
        QStringLiteral("gracias"),
        QStringLiteral("graciasporvereldvideo"),
        QStringLiteral("danke"),
        QStringLiteral("dankefurszuschauen"),
        QStringLiteral("obrigado"),
        QStringLiteral("musique"),
        QStringLiteral("music"),
        QStringLiteral("applaudissements"),
        QStringLiteral("rires"),
        QStringLiteral("silence"),
        QStringLiteral("bye"),
        QStringLiteral("aurevoir"),
    };
    return phrases;
}

bool isSubtitleCredit(const QString &normalized)
{
    static const QStringList markers = {
        QStringLiteral("soustitr"),    QStringLiteral("amaraorg"),    QStringLiteral("radiocanada"),
        QStringLiteral("subtitlesby"), QStringLiteral("subtitledby"), QStringLiteral("untertitel"),
        QStringLiteral("sottotitoli"), QStringLiteral("subtitulado"),
    };
    // A substring test, so a marker anywhere in the text counts.
    return std::any_of(markers.begin(), markers.end(),
                       [&](const QString &marker) { return normalized.contains(marker); });
}

Result clean(const QList<RawWord> &words, const QList<Segment> &segments)
{
    Cleaning c(words);
    // Phrases are removed before loops, so that the loop pass splits around them.
    removePhrases(c, segments);
    removeLoops(c);
    removeLowConfidence(c, segments);

    Result result;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (c.kept[i])
            result.kept.append(words[i]);
    }
    result.removed = c.removed;
    // stable_sort keeps passages with equal start times in the order the passes listed them.
    std::stable_sort(result.removed.begin(), result.removed.end(),
                     [](const QCItem &a, const QCItem &b) { return a.start < b.start; });
    return result;
}

} // namespace QualityControl
