#pragma once

#include "editor/EditorAttributes.h"
#include "editor/EditorMaps.h"
#include "model/Records.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QUuid>

#include <optional>
#include <utility>

class QTextCursor;
class QTextDocument;

// What a read-back of the editor's text gives: the transcript it holds now
// and the maps the text view and the editor's operations use.
struct ReadBackResult {
    Transcript transcript;
    EditorMaps maps;
    qsizetype uncertainCount = 0; // words flagged uncertain
};

// The transcript as editable attributed text, and back.
namespace TranscriptText {

// The translated sentences a document's text may hold words of, by key. A
// load fills it from the stored transcript and a paste adds those the
// pasted words bring; it never shrinks while the document lives, so that an
// undo, or a paste of words cut earlier, finds the sentences of its words
// again. Which sentence a word was spoken in is read from the word's own
// times against each sentence's stored span, wherever the word stands.
struct Sentences {
    QList<TranslatedSentence> byKey;
    QSet<QUuid> translated; // paragraphs loaded with a translation, even an empty one
    // Keys below this are the sentences stored when the text was loaded: a
    // word whose own times their span holds was spoken in them. A sentence
    // added later is spoken only in the pasted words that carry its key
    // (plSentence), so that what a text stores depends on the text alone,
    // not on what was once pasted into it.
    int loaded = 0;
    // By key: the paragraph each sentence was loaded with. A sentence stays
    // there while that paragraph holds one of its words.
    QHash<int, QUuid> home;
    // The id the next translation line or translated word takes.
    mutable int nextRef = 1;
    // The number of the last paste of a copy (plCopy).
    mutable int copies = 0;

    // The sentence's key, added when it is not there yet.
    int add(const TranslatedSentence &sentence);

private:
    QMultiHash<double, int> m_byStart;
};
const Sentences &sentencesOf(const QTextDocument &document);
// Sentences that pasted words bring along; their keys, in the same order.
QList<int> addSentences(QTextDocument &document, const QList<TranslatedSentence> &sentences);

// Replaces the document's content with the transcript's text (empty without
// a transcript) in one edit, drops the undo history, and returns the
// read-back of the new text. Nothing is stored anywhere.
ReadBackResult load(QTextDocument &document, const std::optional<Transcript> &transcript,
                    const QList<Speaker> &speakers, const EditorTextOptions &options);

// The first half of load: the text alone, nothing read back. Filling a
// document that no view shows yet costs no layout at all.
void fill(QTextDocument &document, const std::optional<Transcript> &transcript, const EditorTextOptions &options);

// Writes the translation line of a sentence at the cursor, its words timed
// against the transcript words shown with it.
void insertLine(QTextCursor &cursor, const TranslatedSentence &sentence, const QList<Word> &words,
                const EditorTextStyle &style, const Sentences &sentences);

// Lays the translation lines of the document out as a load of `read` (its
// read-back) would: where a block's lines are not its paragraph's stored
// sentences in their places, those between its words change, the words are
// left alone. The changes join the document's last undo step, so that one
// undo takes back an edit and what it moved. Whether anything changed.
bool showStoredLines(QTextDocument &document, const Transcript &read, const EditorTextStyle &style);

// Reads the document back into paragraphs of timed words with speakers,
// flags and translations. A paragraph's id and speaker are its block's;
// `stored` is the transcript as last stored: its languages, and which of
// two blocks carrying one id keeps it. `speakers` gives the speaker of a
// block that carries none (the first one, else "S1"). A translated
// sentence is stored while a word spoken in it (its span holds the word's
// times as stored) is in the text, with the paragraph holding the last of
// them; whether lines are shown makes no difference to what is read.
ReadBackResult readBack(const QTextDocument &document, const std::optional<Transcript> &stored,
                        const QList<Speaker> &speakers);

// The sentences of the table that pieces of words (their start and end)
// were spoken in, in key order.
QList<TranslatedSentence> sentencesSpoken(const Sentences &sentences,
                                          const QList<std::pair<double, double>> &pieces);

// What ends a word: tab, line feed, carriage return, space, no-break space,
// line and paragraph separators.
inline bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case 0x0009: case 0x000A: case 0x000D: case 0x0020: case 0x00A0: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Gives times to the words that have none (start below 0), from their timed
// neighbours, 0.4 s a word where there is no neighbour on one side.
void interpolate(QList<WordRef> &words);

} // namespace TranscriptText
