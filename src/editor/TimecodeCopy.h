#pragma once

#include <QList>
#include <QString>

// The text that copy with timecode puts on the clipboard, block by block.
namespace TimecodeCopy {

// One paragraph's share of the copied passage.
struct Piece {
    QString speaker; // display name
    QString text;
};

// The whole text, and whether it holds a translation block.
struct Copied {
    QString text;
    bool translated = false;
};

// A block: one piece on one line between its timecodes, several pieces on
// lines of their own between bracketed timecodes; with `withSpeaker` each
// text follows its speaker's name and " : ".
QString block(const QList<Piece> &pieces, const QString &prefix, const QString &tcIn, const QString &tcOut,
              bool withSpeaker);

} // namespace TimecodeCopy
