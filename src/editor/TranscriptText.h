#pragma once

#include "editor/EditorAttributes.h"
#include "editor/EditorMaps.h"
#include "model/Records.h"

#include <optional>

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
// language, and, with translation lines hidden, the translations of the
// paragraphs the text still carries. `speakers` gives the speaker of text
// that carries none (the first one, else "S1").
ReadBackResult readBack(const QTextDocument &document, const std::optional<Transcript> &stored,
                        const QList<Speaker> &speakers, bool showTranslation);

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
