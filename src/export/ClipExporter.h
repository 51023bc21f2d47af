#pragma once

#include "model/Records.h"
#include "pipeline/PictureColour.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

// Cuts a time range of a media item's proxy into a clip of its own: a stream
// copy from the key frame before the range, or (burn-in) a re-encode from the
// first frame of the range with the item's timecode drawn into the picture;
// an audio-only item gives an .m4a stream copy.
namespace ClipExporter {

enum class Mode { Audio, Copy, BurnIn };

Mode mode(const MediaItem &item, bool burnIn);
// "mov" for an item with video, else "m4a".
QString extension(const MediaItem &item);
// The item's timecode of media time `seconds` (a start timecode that does
// not parse counts as frame 0).
QString timecode(const MediaItem &item, double seconds);
// "Interview 3_10-00-12-12.mov".
QString proposedFileName(const MediaItem &item, double start);

// ffprobe's arguments listing the key frames from t - 4 s to t + 0.05 s.
QStringList keyframeArguments(double t, const QString &proxy);
// The last key frame time at or just before t (within 1 ms) in ffprobe's
// output, or 0.
double lastKeyframe(const QByteArray &output, double t);
// The key frame before t in the proxy; 0 when there is none or ffprobe fails.
QCoro::Task<double> keyframe(double t, QString proxy);
// The key frame a video clip of the item starting at `start` is read from:
// the last one at or before the start of the frame that holds `start`.
QCoro::Task<double> clipKeyframe(MediaItem item, double start, QString proxy);

// The start of the frame that holds media time `start` (counted as the
// timecode counts it), in whole microseconds: where a burn-in clip seeks.
qint64 frameStartMicros(const FrameRate &rate, double start);

// The burn-in filter with both levels of ffmpeg's escaping applied to the
// font path, so that any character in it reaches drawtext unchanged.
QString burnInFilter(const MediaItem &item, double frameStart, const QString &fontPath);

struct Command {
    QStringList arguments;
    double duration = 0; // what progress is measured against
};
// The ffmpeg command of one export; `keyframe` (the key frame before the
// range, or before its first frame with burn-in) is not used for audio.
// A re-encoded picture of an HDR proxy (`colour`, made before proxies were
// mapped) is mapped to standard BT.709; a stream copy is what the proxy is.
Command command(const MediaItem &item, const QString &proxy, const QString &out, double start, double end,
                bool burnIn, double keyframe, const QString &fontPath, const PictureColour::Colour &colour = {});

// Runs the export into a temporary file beside `out` and renames it into
// place once ffmpeg succeeded; a failure leaves no file and throws ffmpeg's
// ToolError. `progress` receives fractions 0...1 on the main thread.
QCoro::Task<void> perform(MediaItem m, QString proxy, QString out, double start, double end, bool burnIn,
                          std::function<void(double)> progress, QString fontPath = {});

} // namespace ClipExporter
