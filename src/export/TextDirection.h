#pragma once

#include <QList>
#include <QString>
#include <Qt>

// Which way a document's paragraphs and the pieces of their text read, for
// the writers that must say it (PDF, DOCX).
namespace TextDirection {

// A paragraph's direction, from its first letter with a strong direction
// outside isolated text (FSI … PDI, LRI, RLI), else left to right: a
// speaker's name isolated before a highlighted piece leaves the direction to
// the piece's own words.
Qt::LayoutDirection of(const QString &text);

// For each UTF-16 unit of a paragraph's `text`, whether it reads right to
// left: a right-to-left letter, and spaces, digits and punctuation between
// two of them; what stands between letters of both directions, or at either
// end, takes the paragraph's direction.
QList<bool> rightToLeft(const QString &text, Qt::LayoutDirection paragraph);

} // namespace TextDirection
