#include "pipeline/MediaProbe.h"

#include "base/L.h"
#include "pipeline/CodecNames.h"
#include "pipeline/OffThread.h"
#include "pipeline/Proxy.h"
#include "pipeline/SourceEnd.h"
#include "pipeline/ToolProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace MediaProbe {

ProbeError::ProbeError()
    : ToolError(L::tr(QStringLiteral("Format de fichier non reconnu."), QStringLiteral("Unrecognised file format.")))
{
}

std::optional<double> readDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> readWhole(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?\d+$)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString pathArgument(const QString &path)
{
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

QStringList arguments(const QString &sourcePath)
{
    return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_format"), QStringLiteral("-show_streams"), pathArgument(sourcePath)};
}

namespace {

std::optional<QString> text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A JSON number that is a whole value within 64 bits.
std::optional<qint64> integer(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<qint64> wholeText(const QJsonObject &object, const char *key)
{
    const auto value = text(object, key);
    return value ? readWhole(*value) : std::nullopt;
}

AudioStreamInfo audioStream(const QJsonObject &stream, qint64 ordinal)
{
    AudioStreamInfo audio;
    audio.ordinal = ordinal;
    audio.codec = text(stream, "codec_name").value_or(QStringLiteral("?"));
    audio.channels = integer(stream, "channels").value_or(1);
    audio.sampleRate = wholeText(stream, "sample_rate").value_or(48000);
    audio.language = text(stream.value(QLatin1String("tags")).toObject(), "language");
    return audio;
}

bool isInterlaced(const QJsonObject &stream)
{
    static const QStringList orders{QStringLiteral("tt"), QStringLiteral("bb"), QStringLiteral("tb"),
                                    QStringLiteral("bt")};
    const auto order = text(stream, "field_order");
    return order && orders.contains(*order);
}

// The stream's display matrix turns the picture a quarter turn (90° or 270°,
// as ffmpeg judges it when it turns the picture upright: within a degree).
bool turnsAQuarter(const QJsonObject &stream)
{
    for (const QJsonValue &value : stream.value(QLatin1String("side_data_list")).toArray()) {
        const QJsonObject data = value.toObject();
        if (data.value(QLatin1String("side_data_type")).toString() != QLatin1String("Display Matrix"))
            continue;
        const QJsonValue rotation = data.value(QLatin1String("rotation"));
        if (!rotation.isDouble() || !std::isfinite(rotation.toDouble()))
            return false;
        const double degrees = std::fmod(std::fmod(rotation.toDouble(), 360.0) + 360.0, 360.0);
        return std::abs(degrees - 90) < 1 || std::abs(degrees - 270) < 1;
    }
    return false;
}

// SD DV (NTSC and PAL) is always interlaced, bottom field first, though
// DV in AVI does not say so.
bool isStandardDefinitionDv(const QJsonObject &stream)
{
    const auto height = integer(stream, "height");
    return text(stream, "codec_name") == QLatin1String("dvvideo") && height && (*height == 480 || *height == 576)
           && text(stream, "field_order") != QLatin1String("progressive");
}

// The first real video stream with a codec name gives the picture's values;
// its size as shown, so a phone's portrait film held sideways with a
// rotation is as tall as it plays (and as its proxy is made).
void readVideo(const QJsonObject &stream, qint64 position, Result &result)
{
    if (stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1)
        return;
    SourceInfo &info = result.info;
    info.videoCodec = text(stream, "codec_name");
    info.videoProfile = text(stream, "profile");
    info.width = integer(stream, "width");
    info.height = integer(stream, "height");
    if (turnsAQuarter(stream))
        std::swap(info.width, info.height);
    Result::Picture picture;
    picture.index = integer(stream, "index").value_or(position);
    picture.nominal = FrameRate::parse(text(stream, "r_frame_rate"));
    picture.average = FrameRate::parse(text(stream, "avg_frame_rate"));
    picture.fieldOrder = text(stream, "field_order");
    result.picture = picture;
    if (isInterlaced(stream) || isStandardDefinitionDv(stream))
        info.interlaced = true;
}

void settleTimecode(SourceInfo &info)
{
    if (!info.rate)
        return;
    const bool ntscDrop = info.rate->den == 1001 && (info.rate->nominal() == 30 || info.rate->nominal() == 60);
    if (!info.sourceTimecode) {
        info.rate->dropFrame = ntscDrop;
        return;
    }
    QString &tc = *info.sourceTimecode;
    info.rate->dropFrame = ntscDrop && (tc.contains(QLatin1Char(';')) || tc.contains(QLatin1Char(',')));
    tc.replace(QLatin1Char(','), QLatin1Char(';'));
    tc.replace(QLatin1Char('.'), QLatin1Char(';'));
}

// The preset rate nearest `perSecond` (drop-frame is settled afterwards).
FrameRate nearestStandard(double perSecond)
{
    FrameRate best = FrameRate::presets().first();
    for (const FrameRate &rate : FrameRate::presets()) {
        if (std::abs(rate.perSecond() - perSecond) < std::abs(best.perSecond() - perSecond))
            best = rate;
    }
    best.dropFrame = false;
    return best;
}

struct Cadence {
    double average = 0; // frames per second from the first frame to the last
    double moving = 0;  // one over the median gap between frames
    bool steady = true; // every gap is within rounding of the median
};

std::optional<Cadence> cadence(const QList<double> &times)
{
    if (times.size() < 4)
        return std::nullopt;
    QList<double> gaps;
    for (qsizetype i = 1; i < times.size(); ++i)
        gaps.append(times[i] - times[i - 1]);
    QList<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double span = times.last() - times.first();
    if (!(median > 0) || !(span > 0))
        return std::nullopt;
    Cadence c;
    c.average = double(times.size() - 1) / span;
    c.moving = 1 / median;
    // Time stamps rounded to a coarse grid (1/600 s, 1 ms) wobble by a tick
    // at a steady rate; a variable rate moves them further.
    const double tolerance = std::max(0.1 * median, 0.002);
    c.steady = std::all_of(gaps.cbegin(), gaps.cend(),
                           [&](double gap) { return std::abs(gap - median) <= tolerance; });
    return c;
}

std::optional<double> startSeconds(const QJsonObject &formatTags, const SourceInfo &info)
{
    const auto reference = text(formatTags, "time_reference");
    const auto samples = reference ? readDecimal(*reference) : std::nullopt;
    // A stream that claims 0 samples per second gives no start time (not infinity).
    if (!samples || *samples <= 0 || info.audioStreams.isEmpty() || info.audioStreams.first().sampleRate <= 0)
        return std::nullopt;
    return *samples / double(info.audioStreams.first().sampleRate);
}

} // namespace

Result readReport(const QByteArray &report)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(report, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonError(QStringLiteral("ffprobe"), error.errorString());
    if (!document.isObject())
        throw ProbeError();
    const QJsonObject top = document.object();
    const QJsonObject format = top.value(QLatin1String("format")).toObject();
    const QJsonArray streams = top.value(QLatin1String("streams")).toArray();
    const QJsonObject formatTags = format.value(QLatin1String("tags")).toObject();

    Result result;
    SourceInfo &info = result.info;
    info.sourceTimecode = text(formatTags, "timecode");
    for (qsizetype position = 0; position < streams.size(); ++position) {
        const QJsonObject stream = streams.at(position).toObject();
        if (!info.sourceTimecode)
            info.sourceTimecode = text(stream.value(QLatin1String("tags")).toObject(), "timecode");
        const QString kind = text(stream, "codec_type").value_or(QString());
        if (kind == QLatin1String("video") && !info.videoCodec)
            readVideo(stream, position, result);
        else if (kind == QLatin1String("audio"))
            info.audioStreams.append(audioStream(stream, info.audioStreams.size()));
    }
    result.writtenTimecode = info.sourceTimecode;
    judgeRate(result, {});

    CodecNames::ContainerFacts facts{text(format, "format_name").value_or(QString()),
                                     text(format, "format_long_name").value_or(QString()),
                                     text(formatTags, "major_brand").value_or(QString()), {},
                                     text(format, "filename").value_or(QString())};
    for (const QJsonValue &stream : streams)
        if (const std::optional<QString> codec = text(stream.toObject(), "codec_name"))
            facts.codecs << *codec;
    info.container = CodecNames::container(facts);
    // Only a finite, non-negative duration may enter a record: anything else
    // would make the project document unsavable.
    const auto duration = readDecimal(text(format, "duration").value_or(QString()));
    info.duration = duration && *duration >= 0 ? *duration : 0;
    info.bitRate = wholeText(format, "bit_rate");
    result.bwfSeconds = startSeconds(formatTags, info);
    return result;
}

void judgeRate(Result &result, const QList<double> &frameTimes)
{
    SourceInfo &info = result.info;
    info.sourceTimecode = result.writtenTimecode;
    result.variableRate = false;
    result.averageRate.reset();
    if (result.picture) {
        const Result::Picture &picture = *result.picture;
        info.rate = picture.nominal ? picture.nominal : picture.average;
        double counted = 0;
        if (const std::optional<Cadence> c = cadence(frameTimes)) {
            result.variableRate = !c->steady;
            result.averageRate = c->average;
            // Frames only while something moves: count at the moving rate.
            counted = c->average < 0.75 * c->moving ? c->moving : c->average;
        } else if (picture.nominal && picture.average) {
            // The report alone: a nominal rate far from the average one
            // is the finest gap of an uneven picture, not its rate.
            const double average = picture.average->perSecond();
            result.variableRate = std::abs(picture.nominal->perSecond() - average) > 0.01 * average;
            result.averageRate = average;
            counted = average;
        }
        if (result.variableRate)
            info.rate = nearestStandard(counted);
        else
            result.averageRate.reset();
    }
    settleTimecode(info);
}

QStringList frameTimesArguments(const QString &sourcePath, qint64 streamIndex)
{
    return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
            QString::number(streamIndex), QStringLiteral("-read_intervals"), QStringLiteral("%+#600"),
            QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,dts_time"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), pathArgument(sourcePath)};
}

QList<double> readFrameTimes(const QByteArray &output)
{
    // "pts,dts" per packet. Some containers leave out the presentation time
    // of some packets (MPEG program streams) or the decoding time of all
    // (Matroska): the column given for every packet counts, decoding times
    // first, since they come evenly whatever the order of the pictures.
    QList<double> presented, decoded;
    qsizetype packets = 0;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 2) // a blank line; MPEG-TS adds a field for side data
            continue;
        ++packets;
        if (const std::optional<double> t = readDecimal(QString::fromLatin1(fields[0])))
            presented.append(*t);
        if (const std::optional<double> t = readDecimal(QString::fromLatin1(fields[1])))
            decoded.append(*t);
    }
    QList<double> times = decoded.size() == packets ? decoded : presented.size() == packets ? presented : QList<double>();
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

bool needsFieldCheck(const Result &result)
{
    const SourceInfo &info = result.info;
    // Interlaced pictures are at most 1080 lines, at 25 or 29.97 (30)
    // frames of two fields each.
    return info.videoCodec && result.picture && !info.interlaced && info.height && *info.height <= 1080
           && info.rate && (info.rate->nominal() == 25 || info.rate->nominal() == 30);
}

QStringList fieldCheckArguments(const QString &sourcePath, qint64 streamIndex, double duration)
{
    // Past the opening seconds of a long film, which are often still.
    const double start = duration > 40 ? std::min(0.1 * duration, 120.0) : 0.0;
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
            QStringLiteral("-loglevel"), QStringLiteral("info"), QStringLiteral("-ss"),
            QString::asprintf("%.3f", start), QStringLiteral("-i"), pathArgument(sourcePath), QStringLiteral("-map"),
            QStringLiteral("0:%1").arg(streamIndex), QStringLiteral("-frames:v"), QStringLiteral("300"),
            QStringLiteral("-vf"), QStringLiteral("idet"), QStringLiteral("-f"), QStringLiteral("null"),
            QStringLiteral("-")};
}

std::optional<bool> readFieldCheck(const QString &log)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(Multi frame detection:\s*TFF:\s*(\d+)\s*BFF:\s*(\d+)\s*Progressive:\s*(\d+))"));
    const QRegularExpressionMatch m = pattern.match(log);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 tff = m.captured(1).toLongLong(), bff = m.captured(2).toLongLong();
    const qint64 progressive = m.captured(3).toLongLong();
    const qint64 first = std::max(tff, bff), other = std::min(tff, bff);
    // Interlaced pictures keep one field order; fine detail mistaken for
    // fields (titles, test patterns) comes out as both, about evenly. A
    // still interview shows its fields only where it moves.
    return first >= 10 && first >= 4 * other && 4 * first >= progressive;
}

static QString unreadableFile()
{
    return L::tr(QStringLiteral("Ce fichier n'est pas un fichier audio ou vidéo lisible."),
                 QStringLiteral("This file is not a readable audio or video file."));
}

static QString noPermission()
{
    return L::tr(QStringLiteral("Vous n'avez pas la permission de lire ce fichier : demandez-la à son propriétaire, "
                                "ou copiez le fichier ailleurs, puis importez-le de nouveau."),
                 QStringLiteral("You don't have permission to read this file: ask its owner for it, or copy the file "
                                "elsewhere, then import it again."));
}

static QString emptyFile()
{
    return L::tr(QStringLiteral("Ce fichier est vide (0 octet) : il ne contient ni son ni image."),
                 QStringLiteral("This file is empty (0 bytes): it holds no sound and no picture."));
}

QString unreadableLead(const QString &errorText)
{
    return Proxy::namedError(errorText, {EACCES, EPERM}) ? noPermission() : unreadableFile();
}

QString noSoundRead()
{
    return L::tr(QStringLiteral("Aucun son n'a pu être lu dans ce fichier : il ne contient pas d'audio décodable "
                                "(il est peut-être abîmé, ou coupé avant ses premiers échantillons)."),
                 QStringLiteral("No sound could be read from this file: it holds no audio that can be decoded (it may "
                                "be damaged, or cut before its first samples)."));
}

static QString notUtf8Name()
{
    return L::tr(QStringLiteral("Le nom de ce fichier contient des octets qui ne sont pas du texte UTF-8 : il ne peut "
                                "pas être ouvert sous ce nom. Renommez le fichier (en UTF-8), puis importez-le de "
                                "nouveau."),
                 QStringLiteral("This file's name holds bytes that are not UTF-8 text, so it can't be opened under "
                                "that name. Rename the file (in UTF-8), then import it again."));
}

std::optional<QString> notARegularFile(const QString &path)
{
    // Followed through links, as ffprobe would open it. A missing file is
    // left to ffprobe, which names it.
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    QString fr, en;
    if (S_ISFIFO(status.st_mode)) {
        fr = QStringLiteral("un tube nommé (FIFO)");
        en = QStringLiteral("a named pipe (FIFO)");
    } else if (S_ISDIR(status.st_mode)) {
        fr = QStringLiteral("un dossier");
        en = QStringLiteral("a folder");
    } else if (S_ISSOCK(status.st_mode)) {
        fr = QStringLiteral("un socket");
        en = QStringLiteral("a socket");
    } else {
        fr = QStringLiteral("un périphérique");
        en = QStringLiteral("a device");
    }
    return L::tr(QStringLiteral("Ce n'est pas un fichier ordinaire mais %1 : seul un fichier audio ou vidéo peut "
                                "être importé.")
                     .arg(fr),
                 QStringLiteral("This is not a regular file but %1: only an audio or video file can be imported.")
                     .arg(en));
}

QCoro::Task<Result> probe(QString sourcePath)
{
    // A pipe or a device would have ffprobe read without end.
    if (const std::optional<QString> refused = notARegularFile(sourcePath))
        throw ToolError(*refused);
    // A name that is not UTF-8 reaches us with replacement characters in
    // place of its bytes: no file has that name, and ffprobe would only say
    // "No such file or directory".
    if (sourcePath.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(sourcePath))
        throw ToolError(notUtf8Name());
    // Causes said as such, before ffprobe would only call the file unreadable.
    const QByteArray encoded = QFile::encodeName(sourcePath);
    if (::access(encoded.constData(), R_OK) != 0 && (errno == EACCES || errno == EPERM))
        throw ToolError(noPermission());
    if (const QFileInfo file(sourcePath); file.isFile() && file.size() == 0)
        throw ToolError(emptyFile());
    const QString program = Tools::find(QStringLiteral("ffprobe"), QStringLiteral("bin/ffprobe"));
    const QStringList args = arguments(sourcePath);
    ToolProcess process;
    ToolOutput output;
    try {
        output = co_await process.run(program, args);
    } catch (const ToolFailure &failure) {
        throw ToolError(ToolProcess::explain(unreadableLead(failure.err()), failure));
    }
    Result result = readReport(output.out);
    // A length the file does not name (ffprobe's guess from the bit rate,
    // or none) is measured from its packets, so that every screen shows
    // what the file holds.
    bool namesLength = true;
    // By reference only: g++ 12 destroys a lambda's copies twice in a co_await.
    co_await offThread([&] { namesLength = SourceEnd::judge(sourcePath).namesLength; });
    if (result.info.duration <= 0 || !namesLength) {
        const QString ffmpeg = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
        const QStringList measureArgs = lengthArguments(sourcePath);
        ToolProcess measure;
        std::optional<double> seconds;
        bool measured = false;
        try {
            const ToolOutput output = co_await measure.run(ffmpeg, measureArgs);
            seconds = readMeasuredLength(output.out);
            measured = true;
        } catch (const ToolError &) {
        }
        if (seconds) {
            result.info.duration = *seconds;
        } else if (measured) {
            // Read to its end without a single packet: whatever the header
            // says, nothing can be decoded.
            result.info.duration = 0;
            result.soundless = true;
        }
    }
    if (!result.picture)
        co_return result;
    // The frames themselves, when they can be read: the report's judgement
    // stands otherwise.
    const qint64 stream = result.picture->index;
    try {
        ToolProcess times;
        const ToolOutput listed = co_await times.run(program, frameTimesArguments(sourcePath, stream));
        judgeRate(result, readFrameTimes(listed.out));
    } catch (const ToolError &) {
    }
    if (needsFieldCheck(result)) {
        try {
            ToolProcess fields;
            const ToolOutput checked = co_await fields.run(Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg")),
                                                           fieldCheckArguments(sourcePath, stream, result.info.duration));
            result.info.interlaced = readFieldCheck(checked.err).value_or(false);
        } catch (const ToolError &) {
        }
    }
    co_return result;
}

QStringList lengthArguments(const QString &sourcePath)
{
    // Packets copied to nowhere: read, not decoded.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-i"), pathArgument(sourcePath), QStringLiteral("-c"), QStringLiteral("copy"),
            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-"), QStringLiteral("-progress"),
            QStringLiteral("pipe:1"), QStringLiteral("-nostats")};
}

std::optional<double> readMeasuredLength(const QByteArray &progress)
{
    std::optional<double> seconds;
    for (const QByteArray &line : progress.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("out_time_us="))
            continue;
        const std::optional<double> micros = readDecimal(QString::fromLatin1(trimmed.mid(12)));
        if (micros && *micros > 0)
            seconds = *micros / 1e6;
    }
    return seconds;
}

QString codecLabel(const SourceInfo &info)
{
    if (!info.videoCodec)
        return L::tr(QStringLiteral("Audio seulement"), QStringLiteral("Audio only"));
    const QString &codec = *info.videoCodec;
    QString label;
    if (codec == QLatin1String("h264"))
        label = QStringLiteral("H.264");
    else if (codec == QLatin1String("hevc"))
        label = QStringLiteral("H.265 / HEVC");
    else if (codec == QLatin1String("prores"))
        return CodecNames::proRes(info.videoProfile);
    else if (codec == QLatin1String("mpeg2video"))
        label = QStringLiteral("MPEG-2");
    else if (codec == QLatin1String("dnxhd"))
        label = QStringLiteral("DNxHD/HR");
    else
        label = CodecNames::shown(codec);
    // ffprobe writes a bare number for a codec whose profiles have no names
    // (VP8's "0"): that says nothing to a reader.
    if (info.videoProfile && !readWhole(*info.videoProfile))
        label += QStringLiteral(" (") + *info.videoProfile + QLatin1Char(')');
    if (codec == QLatin1String("h264") && info.container.toLower().contains(QLatin1String("mxf")))
        label += QStringLiteral(" — XAVC");
    return label;
}

const QStringList &videoExtensions()
{
    static const QStringList list{
        QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"),  QStringLiteral("mxf"),
        QStringLiteral("mts"), QStringLiteral("m2ts"), QStringLiteral("avi"), QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("3gp"),
        QStringLiteral("dv"),  QStringLiteral("wmv"), QStringLiteral("ts")};
    return list;
}

const QStringList &audioExtensions()
{
    static const QStringList list{
        QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("flac"), QStringLiteral("opus"), QStringLiteral("wma"), QStringLiteral("caf"),
        QStringLiteral("bwf"),
        // Further sound files that ffmpeg reads: phones' voice notes (AMR,
        // 3GPP audio), broadcast and disc audio, lossless archives, and
        // the rest of its common audio formats. The probe has the last word.
        QStringLiteral("amr"), QStringLiteral("awb"), QStringLiteral("3ga"), QStringLiteral("m4b"),
        QStringLiteral("mka"), QStringLiteral("ac3"), QStringLiteral("eac3"), QStringLiteral("dts"),
        QStringLiteral("mp2"), QStringLiteral("au"), QStringLiteral("snd"), QStringLiteral("aifc"),
        QStringLiteral("w64"), QStringLiteral("rf64"), QStringLiteral("ape"), QStringLiteral("wv"),
        QStringLiteral("tta"), QStringLiteral("tak"), QStringLiteral("shn"), QStringLiteral("mpc"),
        QStringLiteral("spx"), QStringLiteral("gsm"), QStringLiteral("voc"), QStringLiteral("ra"),
        QStringLiteral("dsf"), QStringLiteral("dff")};
    return list;
}

bool isAcceptedFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return !suffix.isEmpty() && (videoExtensions().contains(suffix) || audioExtensions().contains(suffix));
}

} // namespace MediaProbe
