#pragma once

#include "model/Records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The words a copy in the editor puts on the clipboard beside their plain
// text, under the application's own type: what they are (times, marks),
// the paragraphs they come from (id, speaker) and the translated sentences
// they were spoken in. A paste reads them from there, so it works after a
// reload, a display change or a restart alike.
namespace TranscriptClip {

inline const QString mimeType = QStringLiteral("application/x-palomet-transcript");

// A stretch of characters with one format: a word, a piece of one, or the
// blank between two. Untimed where start and end are below 0.
struct Run {
    QString text;
    double start = -1;
    double end = -1;
    bool highlighted = false;
    bool uncertain = false;
    bool operator==(const Run &) const = default;
};

// The share of one paragraph; a paragraph break stands between two pieces.
struct Piece {
    QUuid paragraph; // null when unknown
    QString speaker;
    QList<Run> runs;
    bool operator==(const Piece &) const = default;
};

struct Clip {
    QUuid media; // the item the words were copied from: their times are its times
    QList<Piece> pieces;
    QList<TranslatedSentence> sentences;
    // Cut, not copied: where the text still holds these words only as
    // copies pasted earlier, the pasted ones are the words themselves.
    bool cut = false;
    bool operator==(const Clip &) const = default;

    // The characters: pieces joined by line feeds.
    QString text() const;
};

QByteArray write(const Clip &clip);
// Nothing when the data is not a clip this version reads.
std::optional<Clip> read(const QByteArray &data);

} // namespace TranscriptClip
