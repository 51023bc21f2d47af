#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <algorithm>

// Keycap emoji (1️⃣ #️⃣ *️⃣): a digit, # or * framed by U+20E3, with U+FE0F
// between them or not. The frame is a mark of no advance of its own, wider
// than what it frames: laid out as text, it covers part of the spaces
// beside it. Those who draw text keep room for it.
namespace Keycaps {

// Whether `cluster` (a character and its marks) is a keycap.
bool is(QStringView cluster);

struct Span {
    qsizetype start = 0, end = 0; // UTF-16 units of the text
};

// The keycaps of `text`, in order.
QList<Span> in(QStringView text);

// How far a keycap's ink reaches out of its advance on either side, in ems
// of the font it is drawn in.
struct Reach {
    qreal left = 0, right = 0;
    qreal most() const { return std::max(left, right); }
};

// The reach of `keycap` laid out alone left to right in `font` (as its style
// strategy shapes it or not).
Reach reach(const QString &keycap, const QFont &font);

} // namespace Keycaps
