#pragma once

#include <QString>

// Byte counts as shown to the user: 1000-based units in the interface
// language ("574 Mo" / "574 MB"), about three significant digits.
namespace ByteText {
QString format(qint64 bytes);
// What a size not yet known shows.
inline QString unknown() { return QStringLiteral("…"); }
} // namespace ByteText
