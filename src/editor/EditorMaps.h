#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// A range of characters of the editor's text (document positions).
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool contains(qsizetype index) const { return index >= location && index < end(); }
    bool operator==(const TextRange &) const = default;
};

// A timed word of the text: a transcript word, a translated sentence or a
// translated word, depending on the map that holds it.
struct WordRef {
    TextRange range;
    double start = 0;
    double end = 0;
    bool highlighted = false;
    bool operator==(const WordRef &) const = default;
};

// One paragraph of the text, with or without words.
struct ParaInfo {
    TextRange range;
    QString speakerID;
    double start = 0; // first word's start after interpolation, 0 without words
    qsizetype firstWord = 0; // index into the word map
    qsizetype wordCount = 0;
    bool operator==(const ParaInfo &) const = default;
};

// What the text view and the editor's operations look words up in; rebuilt
// as a whole by every read-back.
struct EditorMaps {
    QList<WordRef> words;          // transcript words, text order
    QList<ParaInfo> paragraphs;    // every text paragraph, text order
    QList<TextRange> translationRanges; // translation lines, widened over a neighbouring break
    QList<WordRef> transRefs;      // translated sentences, by start
    QList<WordRef> transWords;     // translated words, by start
};
