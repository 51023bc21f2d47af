#pragma once

#include <QList>
#include <QString>

class QTextEdit;

// The help window's keyword search: every match marked, the first brought
// into view. Case and accents are ignored ("ecran" finds "Écran").
namespace HelpSearch {

// Start positions of the keyword in the text; the match has the keyword's
// length. Empty for an empty keyword.
QList<int> matches(const QString &text, const QString &keyword);
// The text with accents taken off and case folded, character for character,
// so that positions stay those of the original.
QString fold(const QString &text);
// Marks the matches in the view (none for an empty keyword) and scrolls to
// the first; the number of matches.
int apply(QTextEdit &view, const QString &keyword);

} // namespace HelpSearch
