#pragma once

#include <QString>

#include <optional>

// What a source file's own structure says of its end, for the formats whose
// length ffprobe takes from what is there rather than from what was meant to
// be: a WAV's header names the size of its samples, and an Ogg stream marks
// its last page. Both read the file itself (a few bytes per Ogg page), never
// fail, and judge by content, not by the file's name.
namespace SourceEnd {

// The length a RIFF WAV's header promises: its data chunk's declared size
// over the format's bytes per second. None for another file, a header that
// cannot be read, or a size left open by a writer that could not go back
// (0 or 0xFFFFFFFF).
std::optional<double> wavDeclaredSeconds(const QString &path);

// An Ogg file whose end is missing: its last page is torn, or a stream
// that began in it never reached its end-of-stream page. False for a whole
// Ogg file and for any other file.
bool oggEndMissing(const QString &path);

} // namespace SourceEnd
