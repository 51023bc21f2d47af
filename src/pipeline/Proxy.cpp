#include "pipeline/Proxy.h"

#include "base/L.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Proxy {

namespace {

constexpr qint64 kMaxChannels = 8;

QString mixExpression(qint64 channels)
{
    const qint64 m = std::min(channels, kMaxChannels);
    const QString w = QString::asprintf("%.3f", 1.0 / double(m));
    QStringList terms;
    for (qint64 i = 0; i < m; ++i)
        terms.append(w + QStringLiteral("*c") + QString::number(i));
    return terms.join(QLatin1Char('+'));
}

QString videoGraph(const MediaItem &item)
{
    QString graph = QStringLiteral("[0:v:0]");
    if (item.info.interlaced)
        graph += QStringLiteral("bwdif=mode=send_frame,");
    return graph + QStringLiteral("scale=-2:'min(720,ih)':flags=bicubic,format=yuv420p[v];");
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

QString filterGraph(const MediaItem &item)
{
    const QString audio = audioFilter(item.audio)
                          + QStringLiteral(",aresample=48000,asplit=2[ap][aw0];"
                                           "[aw0]pan=mono|c0=0.5*c0+0.5*c1,aresample=16000[aw]");
    return item.info.videoCodec ? videoGraph(item) + audio : audio;
}

qint64 gopSize(const FrameRate &rate)
{
    if (rate.den == 0)
        return 1;
    const double q = std::round(double(rate.num) / double(rate.den));
    return std::isfinite(q) && q >= 1 ? qint64(q) : 1;
}

QStringList arguments(const MediaItem &item, const QString &partialPath, const QString &wavPath)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                     QStringLiteral("-i"), MediaProbe::pathArgument(item.sourcePath),
                     QStringLiteral("-filter_complex"), filterGraph(item)};
    if (item.info.videoCodec) {
        args << QStringLiteral("-map") << QStringLiteral("[v]") << QStringLiteral("-r")
             << QStringLiteral("%1/%2").arg(item.rate.num).arg(item.rate.den)
             << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("fast") << QStringLiteral("-crf") << QStringLiteral("26") << QStringLiteral("-g")
             << QString::number(gopSize(item.rate)) << QStringLiteral("-tag:v") << QStringLiteral("hvc1")
             << QStringLiteral("-timecode") << item.startTimecode;
    }
    args << QStringLiteral("-map") << QStringLiteral("[ap]") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << QStringLiteral("-b:a") << QStringLiteral("160k") << QStringLiteral("-map_metadata")
         << QStringLiteral("-1") << QStringLiteral("-movflags") << QStringLiteral("+faststart")
         << MediaProbe::pathArgument(partialPath);
    args << QStringLiteral("-map") << QStringLiteral("[aw]") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le")
         << MediaProbe::pathArgument(wavPath) << QStringLiteral("-progress") << QStringLiteral("pipe:1")
         << QStringLiteral("-nostats");
    return args;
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

QCoro::Task<void> makeProxy(MediaItem item, QString mediaDir, QString wavPath, Callbacks callbacks)
{
    if (!isValidFileName(item.proxyFileName))
        throw ToolError(badNameMessage(item.proxyFileName));
    const QDir dir(mediaDir);
    const QString proxy = dir.filePath(item.proxyFileName);
    const QString partial = dir.filePath(QStringLiteral("partial-") + item.proxyFileName);
    QFile::remove(partial); // left over from a crashed or cancelled run

    const QString program = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    const QStringList args = arguments(item, partial, wavPath);
    const double duration = item.info.duration;
    const LineCallback onLine = [duration, report = callbacks.progress](const QString &line) {
        if (const auto value = progressFromLine(line, duration); value && report)
            report(*value);
    };
    std::unique_ptr<ToolProcess> own;
    ToolProcess *process = callbacks.newProcess ? callbacks.newProcess() : (own = std::make_unique<ToolProcess>()).get();
    try {
        co_await process->run(program, args, onLine);
    } catch (const ToolFailure &failure) {
        throw ToolError(ToolProcess::explain(
            L::tr(QStringLiteral("Impossible de créer le proxy de ce fichier."),
                  QStringLiteral("Couldn't make the proxy of this file.")),
            failure));
    }
    publish(partial, proxy);
    // Only saves work when processing resumes: a missing marker means a rebuild.
    QFile marker(completeMarkerPath(mediaDir));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.close();
}

} // namespace Proxy
