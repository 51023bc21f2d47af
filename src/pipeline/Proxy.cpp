#include "pipeline/Proxy.h"

#include "base/L.h"
#include "pipeline/CafEnd.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/OffThread.h"
#include "pipeline/SourceEnd.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Wav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <memory>
#include <optional>

namespace Proxy {

namespace {

constexpr qint64 kMaxChannels = 8;
// ffprobe's warning when a length is a guess from the bit rate.
constexpr const char *kEstimated = "Estimating duration from bitrate";

QString mixExpression(qint64 channels)
{
    const qint64 m = std::min(channels, kMaxChannels);
    const QString w = QString::asprintf("%.3f", 1.0 / double(m));
    QStringList terms;
    for (qint64 i = 0; i < m; ++i)
        terms.append(w + QStringLiteral("*c") + QString::number(i));
    return terms.join(QLatin1Char('+'));
}

// The proxy's frame for a picture of width x height (the probed size, as
// shown): at most kMaxLines high, its width even, as "scale=-2" makes it.
std::optional<std::pair<qint64, qint64>> frameSize(const SourceInfo &info)
{
    if (!info.width || !info.height || *info.width <= 0 || *info.height <= 0 || *info.width > (1 << 16)
        || *info.height > (1 << 16))
        return std::nullopt;
    const qint64 height = pictureHeight(*info.height);
    const qint64 halves = (2 * height * *info.width + 2 * *info.height) / (4 * *info.height); // rounded
    // A picture a few pixels across has no frame to fit into (its fitted
    // size rounds to nothing): it is scaled as it is, and the encoder says
    // why it refuses it.
    if (height < 16 || halves < 8)
        return std::nullopt;
    return std::pair{halves * 2, height};
}

QString videoGraph(const MediaItem &item, const PictureColour::Colour &colour, double firstPictureShift)
{
    QString graph = QStringLiteral("[0:v:0]");
    // A first picture less than a frame after the start (a browser's, whose
    // sound's codec delay starts the file early) is the first frame, not
    // the second, whatever the rate rounds its time to.
    // (A fixed shift: the graph starts afresh where the picture's size
    // changes, and its first time with it.)
    if (firstPictureShift > 0 && std::isfinite(firstPictureShift))
        graph += QStringLiteral("setpts=PTS-%1/TB,").arg(firstPictureShift, 0, 'f', 6);
    if (item.info.interlaced)
        graph += QStringLiteral("bwdif=mode=send_frame,");
    // Each picture keeps its own shape: one whose size changes within the
    // file is fitted inside the first one's frame, never stretched to it.
    if (const auto frame = frameSize(item.info))
        graph += QStringLiteral("scale=%1:%2:flags=bicubic:force_original_aspect_ratio=decrease:"
                                "force_divisible_by=2,pad=%1:%2:-1:-1,")
                     .arg(frame->first)
                     .arg(frame->second);
    else
        graph += QStringLiteral("scale=-2:'min(%1,ih)':flags=bicubic,").arg(kMaxLines);
    // An HDR picture is mapped once it is small (fewer pixels to map); the
    // mapping ends on the same 8-bit format, tagged BT.709.
    const QString mapping = PictureColour::toStandard(colour);
    return graph + (mapping.isEmpty() ? QStringLiteral("format=yuv420p") : mapping) + QStringLiteral("[v];");
}

QString badNameMessage(const QString &name)
{
    return L::tr(QStringLiteral("Nom de proxy non valable : "), QStringLiteral("Invalid proxy name: ")) + name;
}

// Moves the finished proxy into place, read-only.
void publish(const QString &partial, const QString &proxy)
{
    QFile::remove(proxy);
    QFile file(partial);
    if (!file.rename(proxy))
        throw ToolError(L::tr(QStringLiteral("Impossible de renommer le proxy : "),
                              QStringLiteral("Cannot rename the proxy: "))
                        + file.errorString());
    QFile::setPermissions(proxy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

QString completeMarkerPath(const QString &mediaDir)
{
    return QDir(mediaDir).filePath(QStringLiteral(".proxy-complete"));
}

bool isValidFileName(const QString &name)
{
    return name == QLatin1String("proxy.mov") || name == QLatin1String("proxy.m4a");
}

QString audioFilter(const AudioChoice &choice)
{
    const QString input = QStringLiteral("[0:a:%1]").arg(choice.streamOrdinal);
    if (choice.channel)
        return input + QStringLiteral("pan=stereo|c0=c%1|c1=c%1").arg(*choice.channel);
    if (choice.channelsInStream == 2)
        return input + QStringLiteral("aformat=channel_layouts=stereo");
    // A stored choice never has 0 channels; such a stream is taken as mono.
    if (choice.channelsInStream <= 1)
        return input + QStringLiteral("pan=stereo|c0=c0|c1=c0");
    const QString mix = mixExpression(choice.channelsInStream);
    return input + QStringLiteral("pan=stereo|c0=%1|c1=%1").arg(mix);
}

namespace {

// The source's clock, kept in the sound made from it: a stretch that could
// not be decoded (a damaged page, cluster or frame) becomes silence of its
// length, and sound that starts late starts late. The first stage fills
// the gaps after the first sample (and says so, at ffmpeg's verbose level);
// the second the start.
const QString kClock = QStringLiteral(",aresample@gaps=async=1:min_hard_comp=0.02,"
                                      "aresample@start=async=1:min_hard_comp=0.001:first_pts=0");

const QString kWavTail = QStringLiteral(",aresample=48000") + kClock
                         + QStringLiteral(",pan=mono|c0=0.5*c0+0.5*c1,aresample=16000[aw]");

// x265's preset for the proxy's first attempt.
constexpr const char *kQuickPreset = "ultrafast";

// The proxy is a light playback copy: a quick preset keeps it well under the
// cost of the rest of the job. The fallback is what clips are exported with.
QStringList encoderArguments(Encoding encoding)
{
    if (encoding == Encoding::Quick)
        return {QStringLiteral("-preset"), QString::fromLatin1(kQuickPreset), QStringLiteral("-crf"),
                QStringLiteral("28")};
    return {QStringLiteral("-preset"), QStringLiteral("fast"), QStringLiteral("-crf"), QStringLiteral("26")};
}

QString audioLead()
{
    return L::tr(QStringLiteral("Impossible d'extraire l'audio de ce fichier."),
                 QStringLiteral("Couldn't extract the audio of this file."));
}

QString proxyLead()
{
    return L::tr(QStringLiteral("Impossible de créer le proxy de ce fichier."),
                 QStringLiteral("Couldn't make the proxy of this file."));
}

ToolProcess *processFor(const Callbacks &callbacks, std::unique_ptr<ToolProcess> &own)
{
    if (callbacks.newProcess)
        return callbacks.newProcess();
    own = std::make_unique<ToolProcess>();
    return own.get();
}

} // namespace

QString filterGraph(const MediaItem &item, const PictureColour::Colour &colour, double firstPictureShift)
{
    const QString audio = audioFilter(item.audio) + QStringLiteral(",aresample=48000") + kClock + QStringLiteral("[ap]");
    return item.info.videoCodec ? videoGraph(item, colour, firstPictureShift) + audio : audio;
}

QString wavGraph(const MediaItem &item)
{
    return audioFilter(item.audio) + kWavTail;
}

qint64 gopSize(const FrameRate &rate)
{
    if (rate.den == 0)
        return 1;
    const double q = std::round(double(rate.num) / double(rate.den));
    return std::isfinite(q) && q >= 1 ? qint64(q) : 1;
}

QStringList proxyArguments(const MediaItem &item, const QString &partialPath, Encoding encoding,
                           const PictureColour::Colour &colour, double firstPictureShift)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                     QStringLiteral("-i"), MediaProbe::pathArgument(item.sourcePath),
                     QStringLiteral("-filter_complex"), filterGraph(item, colour, firstPictureShift)};
    if (item.info.videoCodec) {
        args << QStringLiteral("-map") << QStringLiteral("[v]") << QStringLiteral("-r")
             << QStringLiteral("%1/%2").arg(item.rate.num).arg(item.rate.den) << QStringLiteral("-c:v")
             << QStringLiteral("libx265") << encoderArguments(encoding) << QStringLiteral("-g")
             << QString::number(gopSize(item.rate))
             // Closed groups: in an open one the frames shown just before a key
             // frame are decoded after it from the group before, so a seek to
             // them starts at that key frame and shows it instead.
             << QStringLiteral("-x265-params") << QStringLiteral("open-gop=0") << QStringLiteral("-tag:v")
             << QStringLiteral("hvc1")
             << QStringLiteral("-timecode") << item.startTimecode;
    }
    args << QStringLiteral("-map") << QStringLiteral("[ap]") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << QStringLiteral("-b:a") << QStringLiteral("160k") << QStringLiteral("-map_metadata")
         << QStringLiteral("-1") << QStringLiteral("-movflags") << QStringLiteral("+faststart")
         << QStringLiteral("-progress") << QStringLiteral("pipe:1") << QStringLiteral("-nostats")
         << MediaProbe::pathArgument(partialPath);
    return args;
}

QStringList wavArguments(const MediaItem &item, const QString &wavPath)
{
    // Each line tagged with its level: the filled gaps are told at the
    // verbose one, which is dropped from what is shown.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
            QStringLiteral("-loglevel"), QStringLiteral("level+verbose"), QStringLiteral("-y"), QStringLiteral("-i"),
            MediaProbe::pathArgument(item.sourcePath), QStringLiteral("-filter_complex"), wavGraph(item),
            QStringLiteral("-map"), QStringLiteral("[aw]"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
            MediaProbe::pathArgument(wavPath)};
}

std::optional<double> progressFromLine(const QString &line, double duration)
{
    // ffmpeg 5.1 writes microseconds under both keys.
    if (!line.startsWith(QLatin1String("out_time_us=")) && !line.startsWith(QLatin1String("out_time_ms=")))
        return std::nullopt;
    const QStringList pieces = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
    const auto micros = MediaProbe::readDecimal(pieces.last().trimmed());
    if (!micros)
        return std::nullopt;
    const double total = std::isfinite(duration) ? std::max(duration, 0.1) : 0.1;
    const double value = *micros / 1'000'000.0 / total;
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

QString partialPath(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral("partial-") + info.fileName());
}

int namedError(const QString &errorText, std::initializer_list<int> errors)
{
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(0));
    for (const int error : errors) {
        const QString platform = QString::fromLocal8Bit(std::strerror(error));
        if ((english && errorText.contains(QString::fromLocal8Bit(strerror_l(error, english))))
            || errorText.contains(platform))
            return error;
    }
    return 0;
}

QString diskFullLead(const QString &errorText, const QString &folder)
{
    if (namedError(errorText, {ENOSPC}) == 0)
        return {};
    return L::tr(QStringLiteral("Le disque qui contient « %1 » est plein : libérez de la place, puis relancez."),
                 QStringLiteral("The disk holding \"%1\" is full: free some space, then try again."))
        .arg(QDir::toNativeSeparators(folder));
}

QString shownLevels(const QString &errorText)
{
    // "[ogg @ 0x55] [error] CRC mismatch!", "[verbose] Input file #0": a
    // level after the context, or first.
    static const QRegularExpression tag(
        QStringLiteral("^((?:\\[[^\\]]* @ [^\\]]*\\] )*)\\[(trace|debug|verbose|info|warning|error|fatal|panic)\\] "));
    QStringList kept;
    for (const QString &line : errorText.split(u'\n')) {
        const QRegularExpressionMatch found = tag.match(line);
        if (!found.hasMatch()) {
            kept.append(line);
            continue;
        }
        const QString level = found.captured(2);
        if (level == QLatin1String("trace") || level == QLatin1String("debug") || level == QLatin1String("verbose"))
            continue;
        kept.append(found.captured(1) + line.mid(found.capturedLength(0)));
    }
    return kept.join(u'\n');
}

bool reportsGaps(const QString &errorText)
{
    // Only a jump forward tells of a stretch missing. Times that fall
    // behind the samples are a reader's count, not damage: ffmpeg counts a
    // raw AC-3 stream's from frame lengths rounded down, which lag behind
    // on a whole file.
    static const QRegularExpression filled(
        QStringLiteral("\\[aresample@gaps @ [^\\]]*\\] (\\[[^\\]]*\\] )*adding \\d+ audio samples"));
    return filled.match(errorText).hasMatch();
}

QCoro::Task<QString> writeThroughPartial(ToolProcess *process, QStringList args, QString target, QString lead)
{
    const QString partial = partialPath(target);
    const QString folder = QFileInfo(target).absolutePath();
    QFile::remove(partial); // left over from a crashed run
    args.last() = MediaProbe::pathArgument(partial);
    const QString program = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    QString printed;
    try {
        printed = (co_await process->run(program, args)).err;
    } catch (const ToolFailure &failure) {
        QFile::remove(partial);
        const ToolFailure shown(failure.message(), failure.program(), failure.status(), failure.bySignal(),
                                shownLevels(failure.err()));
        const QString full = diskFullLead(shown.err(), folder);
        throw ToolError(ToolProcess::explain(full.isEmpty() ? lead : full, shown));
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // ffmpeg may end well after a write it could not finish.
    if (!Wav::isWhole(partial)) {
        QFile::remove(partial);
        const QString full = diskFullLead(QString::fromLocal8Bit(std::strerror(ENOSPC)), folder);
        throw ToolError(QStorageInfo(folder).bytesAvailable() < (1 << 20)
                            ? full
                            : lead + u'\n'
                                  + L::tr(QStringLiteral("Le fichier audio de travail est incomplet."),
                                          QStringLiteral("The working audio file is incomplete.")));
    }
    QFile::remove(target);
    QFile file(partial);
    if (!file.rename(target)) {
        const QString why = file.errorString();
        QFile::remove(partial);
        throw ToolError(lead + u'\n' + why);
    }
    co_return printed;
}

namespace {

struct ProbedLengths {
    QByteArray csv;         // "video,41.000000" per stream
    bool estimated = false; // ffprobe guessed them from the bit rate
};

// ffprobe's stream lengths of a file; empty when they cannot be read (a
// stop included: the job ends by its own check).
QCoro::Task<ProbedLengths> streamLengths(ToolProcess &process, QString path)
{
    const QStringList args{QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-show_entries"),
                           QStringLiteral("stream=codec_type,duration"), QStringLiteral("-of"),
                           QStringLiteral("csv=p=0"), MediaProbe::pathArgument(path)};
    try {
        const ToolOutput output =
            co_await process.run(Tools::find(QStringLiteral("ffprobe"), QStringLiteral("bin/ffprobe")), args);
        co_return ProbedLengths{output.out, output.err.contains(QLatin1String(kEstimated))};
    } catch (...) {
        co_return ProbedLengths{};
    }
}

// What the source promises, judged by its own structure.
QCoro::Task<Promise> promised(Callbacks callbacks, MediaItem item, bool withVideo)
{
    std::unique_ptr<ToolProcess> own;
    const ProbedLengths lengths = co_await streamLengths(*processFor(callbacks, own), item.sourcePath);
    const QString source = item.sourcePath;
    const qint64 ordinal = item.audio.streamOrdinal;
    SourceEnd::Judgement judgement;
    // A file is walked frame by frame: away from the interface.
    CafEnd::Judgement caf;
    co_await offThread([&] {
        judgement = SourceEnd::judge(source, ordinal);
        if (judgement.kind == SourceEnd::Kind::Other)
            caf = CafEnd::judge(source);
    });
    const std::optional<double> probed =
        lengths.estimated ? std::nullopt : promisedLength(lengths.csv, ordinal, withVideo);
    co_return promiseOf(judgement, probed, caf);
}

} // namespace

Promise promiseOf(const SourceEnd::Judgement &judgement, std::optional<double> probed, const CafEnd::Judgement &caf)
{
    Promise promise;
    promise.kind = judgement.kind;
    promise.end = judgement.end;
    promise.lengthKnown = judgement.promised || judgement.probedLengthsHold();
    promise.length = judgement.promised ? judgement.promised : judgement.probedLengthsHold() ? probed : std::nullopt;
    if (caf.isCaf) {
        // Its chunks say what ffprobe only estimates.
        promise.end = caf.end;
        promise.plainSamples = caf.plainSamples;
        promise.lengthKnown = caf.promised.has_value();
        promise.length = caf.promised;
    }
    return promise;
}

Reading readingOf(Reading::File file, std::optional<double> seconds, const QString &ffmpegErrors,
                  const Promise &promise)
{
    // Plain samples carry no check: a CAF's, as a WAV's.
    const SourceEnd::Kind kind = promise.plainSamples ? SourceEnd::Kind::Wav : promise.kind;
    Reading reading{file, seconds, reportsDecodingErrors(ffmpegErrors, kind) || reportsGaps(ffmpegErrors)};
    // Where the source names no length, what was read is all it had.
    reading.expected = promise.lengthKnown ? promise.length : seconds;
    reading.endMissing = promise.end == SourceEnd::End::Cut;
    reading.endWhole = promise.end == SourceEnd::End::Whole;
    return reading;
}

bool reportsDecodingErrors(const QString &errorText, SourceEnd::Kind kind)
{
    // ffmpeg's own report of a packet its decoder refused, the H.264/H.265
    // decoders' concealed macroblocks, and the demuxer's data cut short.
    static const QRegularExpression errors(
        QStringLiteral("Error while decoding stream #|error while decoding MB|\\] Packet corrupt|"
                       "corrupt input packet|: partial file|"
                       // The Ogg and Matroska demuxers' damaged pages and elements.
                       "\\] CRC mismatch|invalid as first byte of an EBML number|"
                       "indicated by an EBML number's first byte|exceeds containing master element"));
    // A WAV's samples carry no check, and decode whatever they hold: what
    // ffmpeg refuses in one is its last packet read short (a WAV from a
    // pipe, whose size is left open, or cut within a sample), not damage;
    // what a cut WAV lacks its header says.
    return kind != SourceEnd::Kind::Wav && errors.match(errorText).hasMatch();
}

double wavSeconds(const QString &path)
{
    const Wav::DataSpan span = Wav::dataSpan(path);
    return span.bytes > 0 ? double(span.bytes / 2) / 16000.0 : 0.0;
}

std::optional<double> shortestStream(const QByteArray &ffprobeCsv)
{
    std::optional<double> shortest;
    for (const QByteArray &line : ffprobeCsv.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 2 || (fields[0] != "audio" && fields[0] != "video"))
            continue;
        bool ok = false;
        const double seconds = fields[1].toDouble(&ok);
        if (ok && std::isfinite(seconds) && (!shortest || seconds < *shortest))
            shortest = seconds;
    }
    return shortest;
}

std::optional<double> promisedLength(const QByteArray &ffprobeCsv, qint64 audioOrdinal, bool withVideo)
{
    std::optional<double> shortest;
    qint64 audio = 0;
    bool videoSeen = false;
    for (const QByteArray &line : ffprobeCsv.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 2)
            continue;
        bool counts = false;
        if (fields[0] == "audio")
            counts = audio++ == audioOrdinal;
        else if (fields[0] == "video" && withVideo && !videoSeen)
            counts = videoSeen = true;
        bool ok = false;
        const double seconds = fields[1].toDouble(&ok);
        if (counts && ok && std::isfinite(seconds) && seconds > 0 && (!shortest || seconds < *shortest))
            shortest = seconds;
    }
    return shortest;
}

std::optional<ShortRead> shortRead(const MediaItem &item, const Reading &reading)
{
    const double expected = reading.expected.value_or(item.info.duration);
    // A source whose end is all there and that read short lost its middle:
    // it is told damaged, not incomplete.
    ShortRead read{reading.seconds.value_or(expected), expected, reading.decodingErrors, reading.endMissing,
                   reading.endWhole};
    if (reading.file == Reading::File::Proxy && item.shortRead) {
        // The larger shortfall of the two files is the one said.
        const ShortRead &before = *item.shortRead;
        if (before.expectedSeconds - before.readSeconds > read.expectedSeconds - read.readSeconds) {
            read.readSeconds = before.readSeconds;
            read.expectedSeconds = before.expectedSeconds;
        }
        read.decodingErrors = read.decodingErrors || before.decodingErrors;
        read.endMissing = read.endMissing || before.endMissing;
        read.endWhole = read.endWhole || before.endWhole;
    }
    if (!read.isShort() && !read.decodingErrors && !read.endMissing)
        return std::nullopt;
    return read;
}

double firstPictureShift(const QByteArray &ffprobeJson, const FrameRate &rate)
{
    const QJsonObject report = QJsonDocument::fromJson(ffprobeJson).object();
    const QJsonArray streams = report.value(QLatin1String("streams")).toArray();
    if (streams.isEmpty() || rate.num <= 0 || rate.den <= 0)
        return 0;
    const auto seconds = [](const QJsonValue &value) {
        return MediaProbe::readDecimal(value.toString());
    };
    const std::optional<double> picture = seconds(streams.first().toObject().value(QLatin1String("start_time")));
    const std::optional<double> file =
        seconds(report.value(QLatin1String("format")).toObject().value(QLatin1String("start_time")));
    if (!picture || !file || !std::isfinite(*picture) || !std::isfinite(*file))
        return 0;
    // ffmpeg starts the file at its earliest packet; a start before 0 is a
    // sound's codec delay (its first samples are dropped), not time.
    const double after = *picture - std::max(*file, 0.0);
    const double shift = *picture - *file; // where ffmpeg puts the first picture
    return after * double(rate.num) < double(rate.den) && shift > 0 ? shift : 0;
}

namespace {

QCoro::Task<double> probeFirstPicture(ToolProcess &process, QString path, FrameRate rate)
{
    const QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                           QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                           QStringLiteral("stream=start_time:format=start_time"), QStringLiteral("-of"),
                           QStringLiteral("json"), MediaProbe::pathArgument(path)};
    try {
        const ToolOutput output =
            co_await process.run(Tools::find(QStringLiteral("ffprobe"), QStringLiteral("bin/ffprobe")), args);
        co_return firstPictureShift(output.out, rate);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        co_return 0.0; // the proxy's own run says what fails
    }
}

} // namespace

QCoro::Task<void> extractWav(MediaItem item, QString wavPath, Callbacks callbacks)
{
    std::unique_ptr<ToolProcess> own;
    ToolProcess *process = processFor(callbacks, own);
    const QString printed = co_await writeThroughPartial(process, wavArguments(item, wavPath), wavPath, audioLead());
    if (callbacks.read) {
        const Promise promise = co_await promised(callbacks, item, false);
        callbacks.read(readingOf(Reading::File::Audio, wavSeconds(wavPath), printed, promise));
    }
}

QCoro::Task<void> buildProxy(MediaItem item, QString mediaDir, Callbacks callbacks)
{
    if (!isValidFileName(item.proxyFileName))
        throw ToolError(badNameMessage(item.proxyFileName));
    const QDir dir(mediaDir);
    const QString proxy = dir.filePath(item.proxyFileName);
    const QString partial = partialPath(proxy);
    QFile::remove(partial); // left over from a crashed run

    const QString program = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    const double duration = item.info.duration;
    const LineCallback onLine = [duration, report = callbacks.progress](const QString &line) {
        if (const auto value = progressFromLine(line, duration); value && report)
            report(*value);
    };
    // The proxy is always standard video: an HDR picture is mapped, as its stream's colour says.
    PictureColour::Colour colour;
    double atStart = 0;
    if (item.info.videoCodec) {
        std::unique_ptr<ToolProcess> probing;
        colour = co_await PictureColour::probe(processFor(callbacks, probing), item.sourcePath);
        std::unique_ptr<ToolProcess> timing;
        atStart = co_await probeFirstPicture(*processFor(callbacks, timing), item.sourcePath, item.rate);
    }
    std::unique_ptr<ToolProcess> own;
    std::optional<ToolFailure> failed;
    QString printed;
    try {
        printed = (co_await processFor(callbacks, own)
                       ->run(program, proxyArguments(item, partial, Encoding::Quick, colour, atStart), onLine))
                      .err;
    } catch (const ToolFailure &failure) {
        failed = failure;
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (failed && item.info.videoCodec) {
        // Once more with the export's encoder settings.
        failed.reset();
        std::unique_ptr<ToolProcess> again;
        try {
            printed = (co_await processFor(callbacks, again)
                           ->run(program, proxyArguments(item, partial, Encoding::Fallback, colour, atStart), onLine))
                          .err;
        } catch (const ToolFailure &failure) {
            failed = failure;
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
    }
    if (failed) {
        QFile::remove(partial);
        const QString full = diskFullLead(failed->err(), mediaDir);
        throw ToolError(ToolProcess::explain(full.isEmpty() ? proxyLead() : full, *failed));
    }
    publish(partial, proxy);
    // Only saves work when processing resumes: a missing marker means a rebuild.
    QFile marker(completeMarkerPath(mediaDir));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.close();
    if (callbacks.read) {
        std::unique_ptr<ToolProcess> measure;
        const ProbedLengths made = co_await streamLengths(*processFor(callbacks, measure), proxy);
        const std::optional<double> seconds = shortestStream(made.csv);
        const Promise promise = co_await promised(callbacks, item, item.info.videoCodec.has_value());
        callbacks.read(readingOf(Reading::File::Proxy, seconds, printed, promise));
    }
}

QCoro::Task<void> makeProxy(MediaItem item, QString mediaDir, QString wavPath, Callbacks callbacks)
{
    if (!isValidFileName(item.proxyFileName))
        throw ToolError(badNameMessage(item.proxyFileName));
    co_await extractWav(item, wavPath, callbacks);
    co_await buildProxy(item, mediaDir, callbacks);
}

} // namespace Proxy
