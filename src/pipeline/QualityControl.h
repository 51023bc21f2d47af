#pragma once

#include "model/Records.h"
#include "pipeline/RawWord.h"

#include <QList>
#include <QSet>
#include <QString>

// Cleaning of a transcription: what Whisper writes that nobody said.
namespace QualityControl {

// The word indexes of one recognised segment, in order.
using Segment = QList<qsizetype>;

struct Result {
    QList<RawWord> kept;     // in input order
    QList<QCItem> removed;   // sorted by start
};

// Closing formulas, noise words and credits, normalised with TranslationAlign::norm.
const QSet<QString> &inventedPhrases();
// True when a normalised text contains a subtitling-credit marker.
bool isSubtitleCredit(const QString &normalized);

// Removes invented phrases and short credits ("phrase"), the repeated copies
// of repetition loops ("loop") and segments of very low confidence
// ("lowconf"). Every segment index must be valid. A word is listed in at most
// one removed passage, so restoring every passage never duplicates it.
Result clean(const QList<RawWord> &words, const QList<Segment> &segments);

} // namespace QualityControl
