#pragma once

#include "editor/EditorAttributes.h"
#include "editor/EditorMaps.h"
#include "model/Records.h"

#include <QSet>
#include <QUuid>

#include <optional>
#include <utility>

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

// The translated sentences a document's text stands for, by key (plSource).
// A load fills it; it never shrinks while the document lives, so that an
// undo, or a paste of words cut earlier, finds the sentences its characters
// name again.
struct Sentences {
    QList<TranslatedSentence> byKey;
    // The start and end of the words each sentence was loaded with: a
    // sentence no word stands with any more goes with a piece of text that
    // carries both times of one of them (the words came back by another
    // way, such as a copy pasted before they were deleted).
    QList<QList<std::pair<double, double>>> sourceTimes;
    QSet<QUuid> translated; // paragraphs loaded with a translation, even an empty one
};
const Sentences &sentencesOf(const QTextDocument &document);

// The keys a plSource value names.
QList<int> sourceKeys(const QVariant &value);
QString sourceValue(const QList<int> &keys);

// Replaces the document's content with the transcript's text (empty without
// a transcript) in one edit, drops the undo history, and returns the
// read-back of the new text. Nothing is stored anywhere.
ReadBackResult load(QTextDocument &document, const std::optional<Transcript> &transcript,
                    const QList<Speaker> &speakers, const EditorTextOptions &options);

// The first half of load: the text alone, nothing read back. Filling a
// document that no view shows yet costs no layout at all.
void fill(QTextDocument &document, const std::optional<Transcript> &transcript, const EditorTextOptions &options);

// Reads the document back into paragraphs of timed words with speakers,
// flags and translations. `stored` is the transcript as last stored: its
// languages. `speakers` gives the speaker of text that carries none (the
// first one, else "S1"). Each translated sentence goes with the paragraph
// that holds its words (the last of them, when a split parted them), or,
// when none is left, with one holding a piece that carries both times of
// one of them (else with the paragraph whose translation line shows it);
// whether lines are shown makes no difference to what is read.
ReadBackResult readBack(const QTextDocument &document, const std::optional<Transcript> &stored,
                        const QList<Speaker> &speakers);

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
