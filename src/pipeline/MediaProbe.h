#pragma once

#include "model/Errors.h"
#include "model/Records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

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
    Result() = default;
    Result(SourceInfo info, std::optional<double> bwfSeconds)
        : info(std::move(info))
        , bwfSeconds(bwfSeconds)
    {
    }

    SourceInfo info;
    // A Broadcast WAV's time reference in seconds, when it has one.
    std::optional<double> bwfSeconds;
    // The picture's frames do not come at one steady rate (phones, screen
    // recorders); info.rate is then the standard rate they were recorded at.
    bool variableRate = false;
    // Frames per second over the frames seen, for a variable-rate picture.
    std::optional<double> averageRate;

    // What the report says of the chosen video stream, for the reads of its
    // frames that follow.
    struct Picture {
        qint64 index = 0; // the stream's index in the file
        std::optional<FrameRate> nominal; // r_frame_rate
        std::optional<FrameRate> average; // avg_frame_rate
        std::optional<QString> fieldOrder;
    };
    std::optional<Picture> picture;
    // The source timecode as written, before its separators were settled.
    std::optional<QString> writtenTimecode;
    // Its packets were read to the end and none came: no sound can be read.
    bool soundless = false;
};

// The ffprobe argument list for a source path.
QStringList arguments(const QString &sourcePath);
// The ffmpeg run that measures a file naming no length of its own: its
// packets read to the end, with progress lines; and the length they give
// (the last "out_time_us="), none when no line gives one.
QStringList lengthArguments(const QString &sourcePath);
std::optional<double> readMeasuredLength(const QByteArray &progress);
// Reads ffprobe's JSON report. Throws JsonError for text that is not JSON,
// ProbeError for a top level that is not an object; odd fields take defaults.
Result readReport(const QByteArray &report);
// Frame rate: the arguments of the ffprobe run that lists the presentation
// times of the first few hundred frames of a stream, the times read from
// its output (sorted, in seconds), and the judgement of the rate from the
// report and those times (none: the report alone). A picture whose frames
// come unevenly is counted at the standard rate nearest its average, or,
// when it stands still for long stretches (a screen recording), nearest
// the rate its frames come at while it moves.
QStringList frameTimesArguments(const QString &sourcePath, qint64 streamIndex);
QList<double> readFrameTimes(const QByteArray &output);
void judgeRate(Result &result, const QList<double> &frameTimes);

// Interlacing of a picture whose stream does not say it: judged from a few
// hundred of its pictures by ffmpeg's idet filter. needsFieldCheck tells
// whether the picture could be interlaced and was not said to be;
// readFieldCheck reads ffmpeg's log (none when it holds no judgement).
bool needsFieldCheck(const Result &result);
QStringList fieldCheckArguments(const QString &sourcePath, qint64 streamIndex, double duration);
std::optional<bool> readFieldCheck(const QString &log);

// The reason a path that exists cannot be read as a file (a named pipe, a
// device, a socket, a folder), in the interface language; none for a
// regular file (links followed) or a missing one.
std::optional<QString> notARegularFile(const QString &path);
// Runs ffprobe on the file and reads its report, then, for a picture, its
// frame times and, when needed, its fields; ToolError when ffprobe fails,
// or, without running it, for a name that is not UTF-8 or a path that is not
// a regular file (said as such).
QCoro::Task<Result> probe(QString sourcePath);

// The first sentence of a refusal after ffprobe failed with `errorText`:
// no permission to read the file, or that it is no readable media file.
QString unreadableLead(const QString &errorText);
// That no sound could be read from a file, in the interface language.
QString noSoundRead();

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
