#include "export/ClipExporter.h"

#include "base/L.h"
#include "base/SafeWrite.h"
#include "export/ExportFileNames.h"
#include "export/TranscriptExport.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Proxy.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <filesystem>

namespace ClipExporter {

namespace {

QString seconds(double value)
{
    return QString::asprintf("%.4f", value);
}

// A seek position written to the microsecond, without rounding through a
// shorter decimal: ffmpeg keeps the frame that starts there, and drops it
// when the position is even 0.1 ms past its start.
QString exactSeconds(qint64 micros)
{
    micros = std::max<qint64>(micros, 0);
    return QString::asprintf("%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                             static_cast<long long>(micros % 1'000'000));
}

// Escapes `chars` and the backslash with a backslash.
QString backslashed(const QString &text, const QString &chars)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || chars.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// A drawtext option value as the filter graph must carry it: first the
// option level (":" separates options, "'" quotes), then the graph level
// ("," ";" "[" "]" separate filters and links, "'" quotes).
QString filterValue(const QString &value)
{
    return backslashed(backslashed(value, QStringLiteral(":'")), QStringLiteral("'[],;"));
}

QString temporaryPath(const QString &out)
{
    // Hidden, and short enough even when the chosen name uses all 255 bytes.
    const QFileInfo info(out);
    return info.dir().filePath(
        ExportFileNames::fit(QStringLiteral(".") + info.fileName(), QStringLiteral(".part")));
}

void publish(const QString &partial, const QString &out)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(out).toStdString(), error);
    if (error) {
        QFile::remove(partial);
        throw ToolError(L::tr(QStringLiteral("Impossible d'enregistrer le segment : "),
                              QStringLiteral("Cannot save the segment: "))
                        + SafeWrite::reason(error.value(), QString::fromLocal8Bit(error.message().c_str())));
    }
}

// What kept ffmpeg from writing `written`, in the interface language, or
// nothing. A full disk whichever line says so (only writes fail that way);
// a refused or missing place only where the line names the file written,
// not the proxy read or the font drawn with.
QString writeCause(const QString &err, const QString &written)
{
    if (const int error = Proxy::namedError(err, {ENOSPC, EDQUOT, EFBIG}))
        return SafeWrite::reason(error);
    for (const QString &line : err.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.contains(written))
            continue;
        if (const int error = Proxy::namedError(line, {EACCES, EPERM, EROFS, ENOENT, ENOTDIR, ENAMETOOLONG, EIO}))
            return SafeWrite::reason(error);
    }
    return {};
}

// The encoder's warnings ("x265 [warning]: Source height < 720p...") say
// nothing about why a clip failed.
ToolFailure withoutWarnings(const ToolFailure &failure)
{
    QStringList kept;
    for (const QString &line : failure.err().split(u'\n'))
        if (!line.contains(QLatin1String("[warning]")))
            kept.append(line);
    return ToolFailure(failure.message(), failure.program(), failure.status(), failure.bySignal(), kept.join(u'\n'));
}

// The timecode is drawn on the picture once it is standard video.
QString mapped(const PictureColour::Colour &colour, const QString &filter)
{
    const QString mapping = PictureColour::toStandard(colour);
    return mapping.isEmpty() ? filter : mapping + QLatin1Char(',') + filter;
}

} // namespace

Mode mode(const MediaItem &item, bool burnIn)
{
    if (!item.info.videoCodec)
        return Mode::Audio;
    return burnIn ? Mode::BurnIn : Mode::Copy;
}

QString extension(const MediaItem &item)
{
    return item.info.videoCodec ? QStringLiteral("mov") : QStringLiteral("m4a");
}

qint64 frameStartMicros(const FrameRate &rate, double start)
{
    // The frame is counted as the timecode counts it.
    const double fps = rate.perSecond();
    const qint64 n = std::max<qint64>(0, qint64(std::floor(fps * std::max(start, 0.0) + 0.000001)));
    if (!rate.isValid())
        return std::llround(double(n) / fps * 1e6);
    // n * den / num seconds, rounded to the nearest microsecond, in integers.
    return (n * rate.den * 2'000'000 + rate.num) / (2 * rate.num);
}

QString timecode(const MediaItem &item, double seconds)
{
    const qint64 startFrames = Timecode::frames(item.startTimecode, item.rate).value_or(0);
    return Timecode::string(seconds, startFrames, item.rate);
}

QString proposedFileName(const MediaItem &item, double start)
{
    const QString base = TranscriptExport::baseName(item.name);
    QString tc = timecode(item, start);
    tc.replace(QLatin1Char(':'), QLatin1Char('-'));
    tc.replace(QLatin1Char(';'), QLatin1Char('-'));
    return ExportFileNames::fit(TranscriptExport::safeFileName(base),
                                QLatin1Char('_') + tc + QLatin1Char('.') + extension(item));
}

QStringList keyframeArguments(double t, const QString &proxy)
{
    const QString interval = QString::asprintf("%.3f%%%.3f", std::max(t - 4.0, 0.0), t + 0.05);
    return {QStringLiteral("-v"),           QStringLiteral("error"),    QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),          QStringLiteral("-skip_frame"), QStringLiteral("nokey"),
            QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"),      QStringLiteral("-read_intervals"), interval,
            MediaProbe::pathArgument(proxy)};
}

double lastKeyframe(const QByteArray &output, double t)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    double best = 0;
    bool found = false;
    const QStringList lines = QString::fromUtf8(output).split(breaks, Qt::SkipEmptyParts);
    for (QString line : lines) {
        qsizetype from = 0;
        qsizetype to = line.size();
        auto strip = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char(' '); };
        while (from < to && strip(line[from]))
            ++from;
        while (to > from && strip(line[to - 1]))
            --to;
        const std::optional<double> value = MediaProbe::readDecimal(line.mid(from, to - from));
        if (value && *value <= t + 0.001 && (!found || *value > best)) {
            best = *value;
            found = true;
        }
    }
    return found ? best : 0;
}

QCoro::Task<double> keyframe(double t, QString proxy)
{
    const QString program = Tools::find(QStringLiteral("ffprobe"), QStringLiteral("bin/ffprobe"));
    const QStringList args = keyframeArguments(t, proxy);
    try {
        ToolProcess process;
        const ToolOutput output = co_await process.run(program, args);
        co_return lastKeyframe(output.out, t);
    } catch (...) {
        co_return 0.0;
    }
}

QCoro::Task<double> clipKeyframe(MediaItem item, double start, QString proxy)
{
    // Asked for the frame's start, not the selection's: a key frame just
    // after the selection's start (within the search's tolerance) would
    // leave the selection's first frame out of a copy.
    co_return co_await keyframe(double(frameStartMicros(item.rate, start)) / 1e6, proxy);
}

QString burnInFilter(const MediaItem &item, double frameStart, const QString &fontPath)
{
    QString tc = timecode(item, frameStart + 0.5 / item.rate.perSecond());
    tc.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    tc.replace(QLatin1Char(';'), QStringLiteral("\\;"));
    return QStringLiteral("drawtext=fontfile=") + filterValue(fontPath) + QStringLiteral(":timecode='") + tc
           + QStringLiteral("':rate=%1/%2").arg(item.rate.num).arg(item.rate.den)
           // Past midnight the count starts again at 00, as every timecode
           // the application shows does; drawtext would go on to hour 24.
           + QStringLiteral(":tc24hmax=1")
           + QStringLiteral(":fontsize=h/16:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=10"
                            ":x=(w-tw)/2:y=h-th-28");
}

Command command(const MediaItem &item, const QString &proxy, const QString &out, double start, double end,
                bool burnIn, double keyframe, const QString &fontPath, const PictureColour::Colour &colour)
{
    const double rate = item.rate.perSecond();
    const QString input = MediaProbe::pathArgument(proxy);
    Command c;
    QStringList &a = c.arguments;
    // -xerror: a failed write of the file's end (a full disk) is a failure,
    // not an exit status 0 over a broken file.
    a << QStringLiteral("-hide_banner") << QStringLiteral("-nostdin") << QStringLiteral("-xerror")
      << QStringLiteral("-y");
    switch (mode(item, burnIn)) {
    case Mode::Audio:
        c.duration = end - start + 0.25;
        a << QStringLiteral("-ss") << seconds(start) << QStringLiteral("-i") << input << QStringLiteral("-t")
          << seconds(c.duration) << QStringLiteral("-c") << QStringLiteral("copy");
        // The container is named: a file saved without an extension is still an M4A.
        a << QStringLiteral("-f") << QStringLiteral("ipod");
        break;
    case Mode::Copy:
        c.duration = end - keyframe + 0.25;
        // Exactly on the key frame: a copy that starts even slightly after
        // it hides the key frame, and the clip would show the next picture.
        a << QStringLiteral("-ss") << exactSeconds(std::llround(std::max(keyframe, 0.0) * 1e6)) << QStringLiteral("-i") << input
          << QStringLiteral("-t") << seconds(c.duration) << QStringLiteral("-map") << QStringLiteral("0:v:0")
          << QStringLiteral("-map") << QStringLiteral("0:a:0?") << QStringLiteral("-c") << QStringLiteral("copy")
          << QStringLiteral("-timecode") << timecode(item, keyframe + 0.5 / rate) << QStringLiteral("-movflags")
          << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mov");
        break;
    case Mode::BurnIn: {
        // The input is read from the key frame before the selection's frame
        // and cut at that frame's start: a seek straight to the frame may
        // land on the next key frame, whose leading pictures (the frame
        // itself among them) cannot be decoded from there. The burnt-in
        // count starts at the key frame, so it names each picture it is on.
        const qint64 micros = frameStartMicros(item.rate, start);
        const qint64 from = std::clamp<qint64>(std::llround(keyframe * 1e6), 0, micros);
        const double s = double(micros) / 1e6;
        c.duration = end - s + 0.25;
        const qint64 gop = std::max<qint64>(std::llround(rate), 1);
        a << QStringLiteral("-ss") << exactSeconds(from) << QStringLiteral("-i") << input << QStringLiteral("-ss")
          << exactSeconds(micros - from) << QStringLiteral("-t") << seconds(c.duration) << QStringLiteral("-map")
          << QStringLiteral("0:v:0") << QStringLiteral("-map") << QStringLiteral("0:a:0?") << QStringLiteral("-vf")
          << mapped(colour, burnInFilter(item, double(from) / 1e6, fontPath))
          << QStringLiteral("-r") << QStringLiteral("%1/%2").arg(item.rate.num).arg(item.rate.den)
          << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
          << QStringLiteral("fast") << QStringLiteral("-crf") << QStringLiteral("26") << QStringLiteral("-g")
          << QString::number(gop) << QStringLiteral("-tag:v") << QStringLiteral("hvc1") << QStringLiteral("-c:a")
          << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("160k")
          << QStringLiteral("-timecode") << timecode(item, s + 0.5 / rate) << QStringLiteral("-movflags")
          << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mov");
        break;
    }
    }
    a << MediaProbe::pathArgument(out) << QStringLiteral("-progress") << QStringLiteral("pipe:1")
      << QStringLiteral("-nostats");
    return c;
}

QCoro::Task<void> perform(MediaItem m, QString proxy, QString out, double start, double end, bool burnIn,
                          std::function<void(double)> progress, QString fontPath)
{
    double k = 0;
    if (mode(m, burnIn) != Mode::Audio)
        k = co_await clipKeyframe(m, start, proxy);
    PictureColour::Colour colour;
    if (mode(m, burnIn) == Mode::BurnIn) {
        ToolProcess probing;
        colour = co_await PictureColour::probe(&probing, proxy);
    }
    const QString partial = temporaryPath(out);
    const Command c = command(m, proxy, partial, start, end, burnIn, k,
                              fontPath.isEmpty() ? Tools::burnInFont() : fontPath, colour);
    const QString program = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    const double duration = c.duration;
    const LineCallback onLine = [duration, progress](const QString &line) {
        if (const auto value = Proxy::progressFromLine(line, duration); value && progress)
            progress(*value);
    };
    QFile::remove(partial);
    try {
        ToolProcess process;
        co_await process.run(program, c.arguments, onLine);
    } catch (const ToolFailure &failure) {
        QFile::remove(partial);
        // The cause in the user's terms, ffmpeg's own line below it, under
        // the name the user chose rather than the hidden one being written.
        const QString cause = writeCause(failure.err(), partial);
        const QString lead = cause.isEmpty()
                                 ? L::tr(QStringLiteral("Impossible d'exporter le segment."),
                                         QStringLiteral("Couldn't export the segment."))
                                 : L::tr(QStringLiteral("Impossible d'exporter le segment : %1."),
                                         QStringLiteral("Couldn't export the segment: %1."))
                                       .arg(cause);
        QString message = ToolProcess::explain(lead, withoutWarnings(failure));
        message.replace(MediaProbe::pathArgument(partial), out);
        message.replace(partial, out);
        throw ToolError(message);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    publish(partial, out);
}

} // namespace ClipExporter
