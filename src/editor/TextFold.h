#pragma once

#include "editor/EditorMaps.h"

#include <QList>
#include <QString>
#include <QStringView>

// Search without regard to case and accents: the text is folded (accents
// dropped, case folded) into a copy that remembers, for each of its
// characters, the characters of the original it came from, so that a match
// in the copy gives the true range in the original ("ecole" finds "École",
// "ÉCOLE" and a decomposed "E\u0301cole" whole).
namespace TextFold {

struct Folded {
    QString text;
    QList<qsizetype> from; // per folded character: first original index
    QList<qsizetype> to;   // and the index after its last (accents included)
};

Folded fold(QStringView text);
QString foldedQuery(QStringView query);

// Every occurrence of query in text, left to right, never overlapping.
QList<TextRange> findAll(QStringView text, QStringView query);

} // namespace TextFold
