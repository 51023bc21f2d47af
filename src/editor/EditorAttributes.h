#pragma once

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QUuid>

#include <optional>

class Settings;

// What the editor knows about a word or a translation line travels with its
// characters as user properties of the character format; what it knows
// about a paragraph (its id and speaker) is a property of its block, which
// edits of the characters never change. Only the presence of plHL,
// plUncertain and plTransLine counts.
enum EditorAttribute : int {
    plStart = QTextFormat::UserProperty + 1, // double: start of the word, seconds
    plEnd,          // double: end of the word
    plHL,           // bool: highlighted word, or the space between two of them
    plSpeaker,      // QString: speaker id of the paragraph (its block format)
    plTrans,        // int: TransRef id of the translated sentence of a line
    plTransLine,    // bool: the character belongs to a translation line
    plTransWord,    // int: TransRef id of one translated word and its space
    plUncertain,    // bool: word flagged uncertain
    plPara,         // QString: id of the stored paragraph (its block format)
    // The times behind plTrans and plTransWord. They sit beside the id so
    // that Qt's format table hashes them (it hashes plain types only).
    plTransStart,
    plTransEnd,
    plTransWordStart,
    plTransWordEnd,
    // int: key (in the document's sentence table) of the translated sentence
    // pasted words came with; loaded words carry none.
    plSentence,
    // int: pasted words copied from words still in the text then, the
    // number of the paste (counted up in the document's sentence table):
    // they keep a sentence only once none of the words they copy is left.
    plCopy,
};

// A translated sentence or word with its time span. Two references are the
// same only when their ids are: a run of plTrans or plTransWord is the
// stretch of characters sharing one id.
struct TransRef {
    int id = 0;
    double start = 0;
    double end = 0;
};

std::optional<TransRef> sentenceRef(const QTextFormat &format);
std::optional<TransRef> translatedWordRef(const QTextFormat &format);
void setSentenceRef(QTextCharFormat &format, const TransRef &ref);
void setTranslatedWordRef(QTextCharFormat &format, const TransRef &ref);

// How the editor's text looks. The colours come from the view (they follow
// the appearance); an invalid colour is left unset.
struct EditorTextStyle {
    QFont font;           // face of the text; sizes are set from fontSize
    double fontSize = 16; // "editorFontSize"
    QColor text;
    QColor translation;
    QColor highlight;
    QColor uncertain;

    // fontSize in pixels, 16 when the setting reads 0 (missing) or less.
    int basePixelSize() const;
    // Four fifths of the base, halves away from zero (16 -> 13, 24 -> 19).
    int translationPixelSize() const;
};

struct EditorTextOptions {
    EditorTextStyle style;
    bool showTranslation = true; // "showTranslation"

    // Font size and translation display from the settings; the view adds
    // the font face and the colours.
    static EditorTextOptions fromSettings(const Settings &settings);
};

namespace EditorFormats {

// The base set: regular face at the base size, text colour.
QTextCharFormat base(const EditorTextStyle &style);
// Line height 1.45, 20 px after each paragraph.
QTextBlockFormat block();
// The block of a paragraph: its look, its speaker and its id.
QTextBlockFormat paragraph(const QString &speakerId, const QUuid &paragraphId);
// Smaller, in the translation colour, marked as a translation line.
QTextCharFormat translation(const EditorTextStyle &style);
void addHighlight(QTextCharFormat &format, const EditorTextStyle &style);
void addUncertain(QTextCharFormat &format, const EditorTextStyle &style);

// The format that typed, pasted or dropped text gets, given the one it
// would inherit from its neighbour: never a translation line's attributes
// (text that would inherit them becomes transcript words, in the paragraph's
// base look; the text view refuses typing against a translation line) and
// never the uncertainty mark. Times and highlight pass unchanged.
QTextCharFormat typing(const QTextCharFormat &proposed, const EditorTextStyle &style);

} // namespace EditorFormats
