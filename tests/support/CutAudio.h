#pragma once

#include <QString>

// Sound files as an interrupted copy leaves them, in the formats whose
// length ffprobe takes from what is there: 10 s of the test voice as Ogg
// Opus, Ogg Vorbis or a 16-bit WAV, whole or cut. Each is written into `dir`
// once and its path returned; std::runtime_error when ffmpeg fails.
namespace CutAudio {

enum class Kind { Opus, Vorbis, Wav };

QString whole(const QString &dir, Kind kind);
// Its first `percent` per cent of bytes.
QString cut(const QString &dir, Kind kind, int percent);
// An Ogg file without its last page: whole pages only, the end-of-stream
// page gone.
QString withoutLastPage(const QString &dir, Kind kind);

} // namespace CutAudio
