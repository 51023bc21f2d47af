#pragma once

#include "model/Records.h"
#include "pipeline/CafEnd.h"
#include "pipeline/PictureColour.h"
#include "pipeline/SourceEnd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>

class ToolProcess;

// The first processing stage: the source becomes the 16 kHz mono working
// WAV (a short audio-only run, so that transcription can start at once) and
// the proxy (H.265 at most 720 lines with AAC stereo, or AAC alone), built
// beside the later stages. Each file is written under a partial name and
// appears under its final name only once complete; the proxy read-only.
namespace Proxy {

// The only proxy names a media item may carry; any other name (from a
// document edited by hand) never reaches a path.
bool isValidFileName(const QString &name);

// The proxy's picture is the source's, at most this many lines high.
constexpr qint64 kMaxLines = 720;
// The height of the proxy's picture for a source picture this high.
inline qint64 pictureHeight(qint64 sourceHeight) { return std::min(sourceHeight, kMaxLines); }

// Selects the chosen audio from input 0 and makes it stereo.
QString audioFilter(const AudioChoice &choice);
// The proxy's filter graph: [v] (with video) and [ap]. A picture of
// `colour` HDR is mapped to standard BT.709.
// `firstPictureShift`: seconds the pictures are moved earlier, so that the
// first is the proxy's first frame (firstPictureShift below).
QString filterGraph(const MediaItem &item, const PictureColour::Colour &colour = {},
                    double firstPictureShift = 0);
// The working WAV's filter graph: the chosen audio, both sides averaged, 16 kHz mono on [aw].
QString wavGraph(const MediaItem &item);
// "-g": the whole-number rate, at least 1.
qint64 gopSize(const FrameRate &rate);

// How the proxy's picture is encoded: quickly (a light playback copy), or,
// after a failure, with the settings clips are exported with.
enum class Encoding { Quick, Fallback };
// The ffmpeg arguments writing the proxy to partialPath, with progress lines.
QStringList proxyArguments(const MediaItem &item, const QString &partialPath, Encoding encoding = Encoding::Quick,
                           const PictureColour::Colour &colour = {}, double firstPictureShift = 0);
// From ffprobe's JSON report of the first video stream's and the file's
// start times: where a first picture less than a frame of `rate` after the
// file's start stands on ffmpeg's clock (which begins at the earliest
// packet), so that it is moved to the first frame; 0 for any other. A
// start before 0 (a sound's codec delay) counts as 0.
double firstPictureShift(const QByteArray &ffprobeJson, const FrameRate &rate);
// The ffmpeg arguments writing the working WAV from the source to wavPath.
QStringList wavArguments(const MediaItem &item, const QString &wavPath);

// One "-progress pipe:1" line as a fraction 0...1 of `duration` seconds, or
// nothing for lines that do not count.
std::optional<double> progressFromLine(const QString &line, double duration);

// What was read of the source into one file, measured once the file is
// complete: its length (none when it could not be measured) and whether
// ffmpeg reported decoding errors while it read.
struct Reading {
    enum class File { Audio, Proxy };
    File file = File::Audio;
    std::optional<double> seconds;
    bool decodingErrors = false;
    // What the source's own streams promise for that file (a camera's audio
    // may end before its picture, a WAV's header may promise more than the
    // file holds); none: the probed length.
    std::optional<double> expected = std::nullopt;
    // The source's own structure says its end is missing (SourceEnd).
    bool endMissing = false;
    // The source's own structure says its end is all there: a shorter
    // reading lost its middle (damage), not its end.
    bool endWhole = false;
};

// What a source promises of the file read from it, judged by its own
// structure (SourceEnd); ffprobe's stream lengths only where they come from
// the structure too, and never when ffprobe guessed them.
struct Promise {
    SourceEnd::Kind kind = SourceEnd::Kind::Other;
    SourceEnd::End end = SourceEnd::End::Unknown;
    std::optional<double> length;
    // False where the source names no length to fall short of.
    bool lengthKnown = true;
    // Its sound is plain samples, which carry no check (a CAF's PCM).
    bool plainSamples = false;
};
// `probed`: the length ffprobe's stream lengths give (promisedLength);
// `caf`: what a CAF's chunks say, which replaces both.
Promise promiseOf(const SourceEnd::Judgement &judgement, std::optional<double> probed,
                  const CafEnd::Judgement &caf = {});
// A file's reading: `seconds` read of it, ffmpeg's standard error while it
// was written, and what the source promised.
Reading readingOf(Reading::File file, std::optional<double> seconds, const QString &ffmpegErrors,
                  const Promise &promise);

struct Callbacks {
    // Each progress value, on the main thread (the caller saves it).
    std::function<void(double)> progress;
    // Each file's reading, on the main thread: the working WAV's, then the
    // proxy's.
    std::function<void(const Reading &)> read;
    // The process for the run, recorded by the queue so that cancelling the
    // job reaches it (Pipeline::newProcess). Without it the stage makes its own.
    std::function<ToolProcess *()> newProcess;
};

// The empty marker written once the proxy and the WAV are complete: with it
// and without the WAV, the WAV is extracted from the proxy instead.
QString completeMarkerPath(const QString &mediaDir);
// Where a file is written until it is complete.
QString partialPath(const QString &path);

// Runs ffmpeg with `args` writing `target` through its partial name (the
// last argument naming it), and moves it into place once ffmpeg succeeded. A
// failed or cancelled run leaves neither file; a full disk is said first.
// Returns what ffmpeg printed on standard error. Throws ToolError or
// CancelledError.
QCoro::Task<QString> writeThroughPartial(ToolProcess *process, QStringList args, QString target, QString lead);

// The working WAV of `item` from its source, at `wavPath`.
QCoro::Task<void> extractWav(MediaItem item, QString wavPath, Callbacks callbacks);
// The proxy of `item` in `mediaDir` (the WAV already made), then the marker.
// Throws ToolError (ffmpeg's failure, a bad proxy name, a failed
// publication) or CancelledError.
QCoro::Task<void> buildProxy(MediaItem item, QString mediaDir, Callbacks callbacks);
// Both, one after the other.
QCoro::Task<void> makeProxy(MediaItem item, QString mediaDir, QString wavPath, Callbacks callbacks);

// ffmpeg's standard error says that it met data it could not decode (ffmpeg
// ends well after such errors, with what it could read), in a source of
// that kind.
bool reportsDecodingErrors(const QString &errorText, SourceEnd::Kind kind = SourceEnd::Kind::Other);
// ffmpeg's standard error (at the verbose level) says that the sound's
// timestamps jumped forward: a stretch missing, filled with silence.
bool reportsGaps(const QString &errorText);
// ffmpeg's standard error as its default level shows it: lines tagged with
// a level ("-loglevel level+...") below "info" are dropped, the tags removed.
QString shownLevels(const QString &errorText);
// A 16 kHz mono 16-bit WAV's length in seconds, from its data chunk.
double wavSeconds(const QString &path);
// The shortest stream of a media file, from ffprobe's "stream=codec_type,
// duration" lines in CSV ("video,41.000000"); audio and video streams only.
std::optional<double> shortestStream(const QByteArray &ffprobeCsv);
// The length the same lines promise for the chosen audio stream (the
// `audioOrdinal`-th audio line) and, `withVideo`, the first video stream:
// the shorter of those that say a length.
std::optional<double> promisedLength(const QByteArray &ffprobeCsv, qint64 audioOrdinal, bool withVideo);
// The item's short read once `reading` is known: the working WAV's reading
// starts afresh, the proxy's adds to it. None while all was read cleanly.
std::optional<ShortRead> shortRead(const MediaItem &item, const Reading &reading);

// A lead sentence for a write that failed because the disk is full, judged
// from the error text (ffmpeg's or the file system's); empty otherwise.
QString diskFullLead(const QString &errorText, const QString &folder);
// The first of `errors` (errno values) whose system text appears in a
// tool's error output, in English as ffmpeg writes it or in the user's
// language; 0 when none does.
int namedError(const QString &errorText, std::initializer_list<int> errors);

} // namespace Proxy
