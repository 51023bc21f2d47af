#pragma once

#include "model/TranslationAlign.h"
#include "model/Records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Estimated timing of translated words, so that playback can underline the
// translated word being spoken. Words are compared through `norm`, the
// normaliser shared with quality control.
namespace TranslationAlign {

// One translated-word index per source word, never decreasing, each in
// 0 ... translated.size() - 1. Words that survive translation (names,
// numbers, shared stems) anchor; the rest is placed in proportion.
// Empty when either side is empty.
QList<qsizetype> map(const QStringList &original, const QStringList &translated);

// One (start, end) pair per translated word, in order.
QList<std::pair<double, double>> times(const QList<Word> &original, const QStringList &translated,
                                       const TranslatedSentence &sentence);

// The translated sentence (index into `sentences`, sorted by start) a
// source word goes with: the first that ends, with 0.05 s of slack, after
// the word's midpoint, else the last one; -1 when there is none.
qsizetype sentenceOf(const Word &word, const QList<TranslatedSentence> &sentences);

} // namespace TranslationAlign
