#pragma once

#include "model/Errors.h"
#include "model/Records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// Reads what a source file holds with one ffprobe run: container, the video
// stream that matters, every audio stream, duration, frame rate with the
// drop-frame flag, source timecode and a Broadcast WAV start time.
namespace MediaProbe {

// The report's top level is not an object.
class ProbeError : public ToolError
{
public:
    ProbeError();
};

struct Result {
    SourceInfo info;
    // A Broadcast WAV's time reference in seconds, when it has one.
    std::optional<double> bwfSeconds;
};

// The ffprobe argument list for a source path.
QStringList arguments(const QString &sourcePath);
// Reads ffprobe's JSON report. Throws JsonError for text that is not JSON,
// ProbeError for a top level that is not an object; odd fields take defaults.
Result readReport(const QByteArray &report);
// The reason a path that exists cannot be read as a file (a named pipe, a
// device, a socket, a folder), in the interface language; none for a
// regular file (links followed) or a missing one.
std::optional<QString> notARegularFile(const QString &path);
// Runs ffprobe on the file and reads its report; ToolError when ffprobe fails,
// or, without running it, for a name that is not UTF-8 or a path that is not
// a regular file (said as such).
QCoro::Task<Result> probe(QString sourcePath);

// "H.264 (High) — XAVC", "Audio seulement", ...
QString codecLabel(const SourceInfo &info);

const QStringList &videoExtensions();
const QStringList &audioExtensions();
// The file's extension, lower-cased, is in either list.
bool isAcceptedFile(const QString &path);

// Strict readers of report texts, shared with the other ffmpeg parsers.
// A decimal number is one complete finite floating-point text (no "nan",
// "inf" or hex); a whole number is an optional sign and decimal digits.
std::optional<double> readDecimal(const QString &text);
std::optional<qint64> readWhole(const QString &text);

// A file path as ffmpeg and ffprobe must see it: absolute, behind "file:",
// so that no name can be taken for an option or another protocol.
QString pathArgument(const QString &path);

} // namespace MediaProbe
