#include "pipeline/MediaProbe.h"

#include "base/L.h"
#include "pipeline/ToolProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <utility>

#include <sys/stat.h>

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

// The first real video stream with a codec name gives the picture's values;
// its size as shown, so a phone's portrait film held sideways with a
// rotation is as tall as it plays (and as its proxy is made).
void readVideo(const QJsonObject &stream, SourceInfo &info)
{
    if (stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1)
        return;
    info.videoCodec = text(stream, "codec_name");
    info.videoProfile = text(stream, "profile");
    info.width = integer(stream, "width");
    info.height = integer(stream, "height");
    if (turnsAQuarter(stream))
        std::swap(info.width, info.height);
    info.rate = FrameRate::parse(text(stream, "r_frame_rate"));
    if (!info.rate)
        info.rate = FrameRate::parse(text(stream, "avg_frame_rate"));
    if (isInterlaced(stream))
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
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        if (!info.sourceTimecode)
            info.sourceTimecode = text(stream.value(QLatin1String("tags")).toObject(), "timecode");
        const QString kind = text(stream, "codec_type").value_or(QString());
        if (kind == QLatin1String("video") && !info.videoCodec)
            readVideo(stream, info);
        else if (kind == QLatin1String("audio"))
            info.audioStreams.append(audioStream(stream, info.audioStreams.size()));
    }
    settleTimecode(info);

    info.container = text(format, "format_long_name").value_or(text(format, "format_name").value_or(QStringLiteral("?")));
    // Only a finite, non-negative duration may enter a record: anything else
    // would make the project document unsavable.
    const auto duration = readDecimal(text(format, "duration").value_or(QString()));
    info.duration = duration && *duration >= 0 ? *duration : 0;
    info.bitRate = wholeText(format, "bit_rate");
    result.bwfSeconds = startSeconds(formatTags, info);
    return result;
}

static QString unreadableFile()
{
    return L::tr(QStringLiteral("Ce fichier n'est pas un fichier audio ou vidéo lisible."),
                 QStringLiteral("This file is not a readable audio or video file."));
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
    const QString program = Tools::find(QStringLiteral("ffprobe"), QStringLiteral("bin/ffprobe"));
    const QStringList args = arguments(sourcePath);
    ToolProcess process;
    ToolOutput output;
    try {
        output = co_await process.run(program, args);
    } catch (const ToolFailure &failure) {
        throw ToolError(ToolProcess::explain(unreadableFile(), failure));
    }
    co_return readReport(output.out);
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
        label = QStringLiteral("ProRes");
    else if (codec == QLatin1String("mpeg2video"))
        label = QStringLiteral("MPEG-2");
    else if (codec == QLatin1String("dnxhd"))
        label = QStringLiteral("DNxHD/HR");
    else
        label = codec.toUpper();
    if (info.videoProfile)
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
        QStringLiteral("bwf")};
    return list;
}

bool isAcceptedFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return !suffix.isEmpty() && (videoExtensions().contains(suffix) || audioExtensions().contains(suffix));
}

} // namespace MediaProbe
