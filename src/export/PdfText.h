#pragma once

#include <QString>

class QTextBlock;
class QTextCharFormat;
class QTextLine;
class QTextCursor;
class QTextDocument;

// How the PDF writer puts text into its document so that every character is
// drawn and the PDF's text layer gives the text back.
namespace PdfText {

// Inserts `text` (composed to NFC) in pieces of one format each:
// - Latin, Greek and Cyrillic letters unshaped, so that no ligature glyph
//   takes letters out of the text layer; every other script shaped;
// - a letter of those scripts that still carries a combining mark after
//   composition, shaped alone so the mark sits on its letter, unless
//   shaping swaps in glyphs that the text layer cannot map back;
// - with an italic format, characters that the italic face cannot draw,
//   upright;
// - a letter that no installed face draws, as U+FFFD: left in, it would
//   turn the digits, punctuation and spaces beside it into boxes too;
// - a keycap emoji upright, read left to right, with room kept around it
//   for the part of its frame that reaches out of its digit's advance.
void insert(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

// Makes the room that insert() keeps around characters letter spacing for
// the paint device the document is now laid out for.
void fitSpacing(QTextDocument &document);

// How far to move `line` of `block` sideways so that the frame of a keycap
// it begins with inks no margin: the line is `width` wide.
qreal inkShift(const QTextBlock &block, const QTextLine &line, qreal width);

} // namespace PdfText
