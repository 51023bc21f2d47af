#pragma once

#include "model/Records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ToolProcess;

// The first processing stage: one ffmpeg run turns the source into the
// proxy (H.265 at most 720 lines with AAC stereo, or AAC alone) and the
// 16 kHz mono working WAV. The proxy is written as "partial-<name>" and
// appears under its final name, read-only, only once complete.
namespace Proxy {

// The only proxy names a media item may carry; any other name (from a
// document edited by hand) never reaches a path.
bool isValidFileName(const QString &name);

// Selects the chosen audio from input 0 and makes it stereo.
QString audioFilter(const AudioChoice &choice);
// The whole filter graph: [v] (with video), [ap] for the proxy, [aw] for the WAV.
QString filterGraph(const MediaItem &item);
// "-g": the whole-number rate, at least 1.
qint64 gopSize(const FrameRate &rate);
// The ffmpeg arguments writing the proxy to partialPath and the WAV to wavPath.
QStringList arguments(const MediaItem &item, const QString &partialPath, const QString &wavPath);

// One "-progress pipe:1" line as a fraction 0...1 of `duration` seconds, or
// nothing for lines that do not count.
std::optional<double> progressFromLine(const QString &line, double duration);

struct Callbacks {
    // Each progress value, on the main thread (the caller saves it).
    std::function<void(double)> progress;
    // The process for the run, recorded by the queue so that cancelling the
    // job reaches it (Pipeline::newProcess). Without it the stage makes its own.
    std::function<ToolProcess *()> newProcess;
};

// The empty marker written once the proxy and the WAV are complete: with it
// and without the WAV, the WAV is extracted from the proxy instead.
QString completeMarkerPath(const QString &mediaDir);

// Builds the proxy and the WAV for `item` in `mediaDir`, then writes the
// marker. Throws ToolError (ffmpeg's failure, a bad proxy name, a failed
// publication) or CancelledError.
QCoro::Task<void> makeProxy(MediaItem item, QString mediaDir, QString wavPath, Callbacks callbacks);

} // namespace Proxy
