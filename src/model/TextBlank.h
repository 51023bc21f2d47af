#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// When a piece of transcript text counts as blank, and how pieces are joined:
// one rule for the editor's lines, copies, exports and highlights. Every Unicode
// white space (tabs, line breaks, no-break and ideographic spaces...) and the
// zero-width characters are blank; words are joined by one space.
namespace TextBlank {

// True for Unicode white space and the zero-width characters that draw nothing.
bool isBlankChar(QChar c);

// True when the text holds nothing but blank characters (an empty text too).
bool isBlank(QStringView text);

// The text without its blank characters at either end; the inside is kept.
QString trimmed(QStringView text);

// The words of a text: what lies between runs of white space, each trimmed,
// blank ones left out. Inside a word, a zero-width character (it joins an
// emoji's parts or shapes a word) and a no-break space ("Paul\u00a0:") stay.
QStringList words(QStringView text);

// The words of every piece, blank pieces left out, one space between them:
// how sentences are joined into one line.
QString join(const QStringList &pieces);

} // namespace TextBlank
