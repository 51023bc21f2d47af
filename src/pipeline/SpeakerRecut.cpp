/*
 * Re-cuts an existing transcript into paragraphs after a new speaker detection, keeping the old
 * speakers' ids and custom names where possible. applySpeakers flattens the old paragraphs into
 * one word list, with each word's old speaker id beside it, and asks speakerOfWords for each
 * word's new voice label. matchVoices pairs labels with old ids by how many words they share.
 * Unmatched labels get fresh "S<n>" ids, and the words are cut into paragraphs again. The old
 * paragraphs' translated sentences are then moved onto the new paragraphs by time.
 */
#include "pipeline/Speakers.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// Re-cutting a transcript after a new speaker detection. The program numbers
// its voices afresh on every run, so a voice is matched to the old speaker
// whose words it shares the most, and keeps that speaker's id and name.
namespace Speakers {

namespace {

// Keys in order of first appearance.
template<typename T> QList<T> firstSeen(const QList<T> &values)
{
    // Returns the values once each, in the order they first occur: [2, 0, 2, 1] gives [2, 0, 1].
    QList<T> order;
    QSet<T> seen;
    for (const T &value : values) {
        if (!seen.contains(value)) {
            seen.insert(value);
            order.append(value);
        }
    }
    return order;
}

// One (label, old id) pair, with the number of words it shares and both sides' positions in order
// of first appearance. The positions let the pair be rebuilt from the ordered lists after sorting.
struct Match {
    qsizetype shared = 0;
    qsizetype labelRank = 0;
    qsizetype oldRank = 0;
};

// Label -> old id, greedily by the number of shared words (ties: the earlier
// voice, then the earlier old speaker).
QHash<int, QString> matchVoices(const QList<int> &labels, const QStringList &oldIds)
{
    const QList<int> labelOrder = firstSeen(labels);
    const QStringList oldOrder = firstSeen(oldIds);
    // labels and oldIds run in step, one entry per word, so indexing oldIds by labels' indices
    // stays in range.
    QHash<QPair<int, QString>, qsizetype> shared;
    for (qsizetype i = 0; i < labels.size(); ++i)
        ++shared[qMakePair(labels[i], oldIds[i])];
    QList<Match> matches;
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        matches.append({it.value(), labelOrder.indexOf(it.key().first), oldOrder.indexOf(it.key().second)});
    // Sorted by most shared words first, then by earlier label, then by earlier old id, so the
    // outcome does not depend on QHash's iteration order.
    std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        if (a.shared != b.shared)
            return a.shared > b.shared;
        return a.labelRank != b.labelRank ? a.labelRank < b.labelRank : a.oldRank < b.oldRank;
    });
    QHash<int, QString> idOfLabel;
    QSet<QString> taken;
    // Greedy, one-to-one: each label takes at most one old id, and each old id goes to at most one
    // label. For labels [0,0,1,1,1] and old ids [S1,S1,S1,S2,S2], the counts are (0,S1)=2,
    // (1,S2)=2 and (1,S1)=1, so 0→S1 and 1→S2, and the last pair is skipped.
    for (const Match &m : matches) {
        const int label = labelOrder[m.labelRank];
        const QString &old = oldOrder[m.oldRank];
        if (idOfLabel.contains(label) || taken.contains(old))
            continue;
        idOfLabel.insert(label, old);
        taken.insert(old);
    }
    return idOfLabel;
}

// n of "S<n>", or 0.
qint64 numberOf(const QString &id)
{
    bool ok = false;
    // "S12" gives 12. "S0", "S-3", "S" and "X4" give 0, because the prefix is missing, the parse
    // fails or n is not positive.
    const qint64 n = id.startsWith(u'S') ? id.mid(1).toLongLong(&ok) : 0;
    return ok && n > 0 ? n : 0;
}

Speaker keptSpeaker(const QString &id, qsizetype position, const QList<Speaker> &existing)
{
    const qint64 n = numberOf(id);
    // An "S<n>" id keeps n for its default name and n−1 for its order. Any other id falls back to
    // its position among the new speakers.
    Speaker speaker{id, defaultName(n > 0 ? n : position + 1), n > 0 ? n - 1 : qint64(position)};
    const auto old = std::find_if(existing.cbegin(), existing.cend(), [&](const Speaker &s) { return s.id == id; });
    // A name the user gave is carried over; a default name is rebuilt in the current language.
    if (old != existing.cend() && !isDefaultName(old->name))
        speaker.name = old->name;
    return speaker;
}

// Each old translated sentence goes to the last new paragraph whose first word starts no later
// than the sentence's midpoint plus 0.01 s, or to paragraph 0 if none does. For a sentence at
// 4.0–6.0 s, the limit is 5.01. With paragraphs starting at 0.0, 4.8 and 7.2, it lands in the
// second one. A paragraph with no words counts as starting at 0.
void attachTranslations(const Transcript &old, QList<Paragraph> &paragraphs)
{
    if (paragraphs.isEmpty())
        return;
    for (const Paragraph &p : old.paragraphs) {
        for (const TranslatedSentence &sentence : p.translation.value_or(QList<TranslatedSentence>{})) {
            const double limit = (sentence.start + sentence.end) * 0.5 + 0.01;
            qsizetype target = 0;
            for (qsizetype i = paragraphs.size() - 1; i >= 0; --i) {
                const double first = paragraphs[i].words.isEmpty() ? 0.0 : paragraphs[i].words.first().start;
                if (first <= limit) {
                    target = i;
                    break;
                }
            }
            auto &list = paragraphs[target].translation;
            if (!list)
                list.emplace();
            list->append(sentence);
        }
    }
}

} // namespace

Result applySpeakers(const Transcript &transcript, const QList<Turn> &turns, const QList<Speaker> &existing)
{
    QList<Word> words;
    QStringList oldIds;
    // Flattening keeps one old speaker id per word, parallel to words, which is the shape
    // matchVoices needs.
    for (const Paragraph &p : transcript.paragraphs) {
        for (const Word &w : p.words) {
            words.append(w);
            oldIds.append(p.speakerID);
        }
    }
    const QList<int> labels = speakerOfWords(words, turns);
    const QHash<int, QString> kept = matchVoices(labels, oldIds);
    // Every id already matched is reserved before any new one is made, so a fresh id never
    // collides with a kept id whose label first appears later.
    QSet<QString> used;
    for (const QString &id : kept)
        used.insert(id);

    Result result;
    QHash<int, QString> idOfLabel;
    QStringList ids;
    qint64 next = 1;
    // Speakers are listed in the order their labels first appear in the words.
    for (int label : labels) {
        auto it = idOfLabel.find(label);
        if (it == idOfLabel.end()) {
            if (kept.contains(label)) {
                const QString id = kept.value(label);
                result.speakers.append(keptSpeaker(id, result.speakers.size(), existing));
                it = idOfLabel.insert(label, id);
            } else {
                // next is never reset, so fresh ids climb past both reserved ids and the ones just
                // given. With S1 and S3 kept, new voices get S2, then S4.
                while (used.contains(idFor(next)))
                    ++next;
                used.insert(idFor(next));
                result.speakers.append(defaultSpeaker(next));
                it = idOfLabel.insert(label, idFor(next));
            }
        }
        ids.append(*it);
    }
    // With no words, the result still holds one speaker, S1.
    if (result.speakers.isEmpty())
        result.speakers.append(defaultSpeaker(1));

    result.transcript.language = transcript.language;
    result.transcript.translationLanguage = transcript.translationLanguage;
    result.transcript.paragraphs = cut(words, ids);
    attachTranslations(transcript, result.transcript.paragraphs);
    return result;
}

} // namespace Speakers
