#pragma once

#include <QString>

// Proposed names must fit the file system: a name longer than 255 bytes
// cannot be created at all ("File name too long").
namespace ExportFileNames {

constexpr qsizetype nameMax = 255;
// A document is written under its name plus ".XXXXXX" first, then renamed.
constexpr qsizetype documentNameMax = nameMax - 7;

// `stem` + `tail`, the stem shortened at its end (never inside a
// character) so that the whole is at most `maxBytes` bytes of UTF-8. The
// tail (timecode, suffix, extension) is always kept whole.
QString fit(const QString &stem, const QString &tail, qsizetype maxBytes = nameMax);

} // namespace ExportFileNames
