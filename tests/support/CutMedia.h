#pragma once

#include <QString>

// MP4 files as a camera card or an interrupted copy leaves them: whole, cut
// short, or damaged in the middle. 10 s of 160x120 H.264 at 25 fps with the
// test voice as AAC; the index ("moov") first or last in the file. Each is
// written into `dir` once and its path returned; std::runtime_error when
// ffmpeg fails.
namespace CutMedia {

enum class Index { First, Last };

// The whole file.
QString whole(const QString &dir, Index index);
// Its first `percent` per cent of bytes.
QString cut(const QString &dir, Index index, int percent);
// Bytes from 40 % to 60 % of it overwritten with noise.
QString damaged(const QString &dir);

} // namespace CutMedia
