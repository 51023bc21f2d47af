#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// When a piece of transcript text counts as blank, and how pieces are joined:
// one rule for the editor's lines, copies, exports and highlights. Every Unicode
// white space (tabs, line breaks, no-break and ideographic spaces...) and the
// zero-width characters are blank; pieces are joined by one space.
namespace TextBlank {

// True for Unicode white space and the zero-width characters that draw nothing.
bool isBlankChar(QChar c);

// True when the text holds nothing but blank characters (an empty text too).
bool isBlank(QStringView text);

// The text without its blank characters at either end; the inside is kept.
QString trimmed(QStringView text);

// The pieces that are not blank, each trimmed, one space between them.
QString join(const QStringList &pieces);

} // namespace TextBlank
