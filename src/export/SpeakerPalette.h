#pragma once

#include <QColor>
#include <QString>

// The eight speaker colours of exported documents (the interface's own
// palette, which lives in the widget layer).
namespace SpeakerPalette {
// Entry index & 7, for any integer.
QColor color(qint64 index);
// "4F46E5", upper-case, six digits.
QString hex(qint64 index);
} // namespace SpeakerPalette
