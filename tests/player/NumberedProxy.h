#pragma once

#include "Await.h"
#include "model/FrameRate.h"
#include "model/ProjectStore.h"
#include "model/Records.h"
#include "pipeline/Proxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVideoFrame>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

// A film whose every picture carries its own number, made into a proxy by
// the application's own proxy stage (H.265 with B-frames, in a QuickTime file
// whose first picture is delayed by an edit list), as the editor plays it.
// The lower half holds ten stripes: the first always white (a picture, not
// black), then nine bits, white where the bit of that weight is set (lowest
// first). The upper half shows the number in digits, for the eye.
namespace numberedproxy {

constexpr int kFps = 25;
constexpr int kBits = 10;
constexpr double kSeconds = 14;
inline const QString kStart = QStringLiteral("10:00:00:00");
constexpr int kWaitMs = 30000; // per move, for a loaded machine

inline FrameRate rate()
{
    return FrameRate{kFps, 1, false};
}

// The application's own proxy of `source` (a film of kSeconds with sound),
// made beside it by the proxy stage; throws when the stage fails.
inline QString proxyOf(const QString &source, const FrameRate &filmRate, const QString &start = kStart,
                       double seconds = kSeconds)
{
    // (seconds: the longer stream's length, as the probe reads it)
    MediaItem item;
    item.name = QFileInfo(source).fileName();
    item.sourcePath = source;
    item.info.container = QStringLiteral("QuickTime / MOV");
    item.info.videoCodec = QStringLiteral("h264");
    item.info.duration = seconds;
    item.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("AAC"), QStringLiteral("Track 1")};
    item.rate = filmRate;
    item.startTimecode = start;
    item.proxyFileName = QStringLiteral("proxy.mov");
    const QString folder = QFileInfo(source).absolutePath();
    const auto run = await(Proxy::buildProxy(item, folder, {}), std::chrono::minutes(10));
    if (run->error)
        std::rethrow_exception(run->error);
    if (!run->done)
        throw std::runtime_error("the proxy stage did not finish");
    return QDir(folder).filePath(item.proxyFileName);
}

// The proxy's path, or empty when ffmpeg is missing; throws when the stage fails.
// Another rate makes the same film at that rate, its timecode starting at
// `start`. A variable film is a phone's: an MP4 whose pictures come at
// jittered times around the rate (up to a third of a frame early or late).
// The film lasts `seconds`; its sound as long, or `soundSeconds` when given.
inline QString make(const QString &folder, const FrameRate &filmRate = rate(), const QString &start = kStart,
                    bool variable = false, double seconds = kSeconds, double soundSeconds = 0)
{
    if (!(soundSeconds > 0))
        soundSeconds = seconds;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QDir dir(folder);
    const QString source = dir.filePath(variable ? QStringLiteral("numbered-source.mp4")
                                                 : QStringLiteral("numbered-source.mov"));
    const QString fps = QStringLiteral("%1/%2").arg(filmRate.num).arg(filmRate.den);
    QString picture =
        QStringLiteral("color=c=black:s=320x180:r=%1:d=%2,format=yuv420p,"
                       "geq=lum='if(lt(Y\\,H/2)\\,16\\,if(eq(floor(X*%3/W)\\,0)\\,235\\,"
                       "if(bitand(N\\,pow(2\\,floor(X*%3/W)-1))\\,235\\,16)))':cb=128:cr=128,"
                       "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:"
                       "text='%{frame_num}':fontsize=36:fontcolor=white:x=10:y=20")
            .arg(fps)
            .arg(seconds)
            .arg(kBits + 1);
    if (variable)
        picture += QStringLiteral(",settb=1/90000,setpts='(N+0.33*sin(N*1.7))*%1/%2/TB'")
                       .arg(filmRate.den)
                       .arg(filmRate.num);
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), picture, QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("sine=f=440:r=48000:d=%1").arg(soundSeconds),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                     QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("16"),
                     QStringLiteral("-c:a"), QStringLiteral("aac")};
    if (variable)
        args << QStringLiteral("-fps_mode") << QStringLiteral("passthrough") << QStringLiteral("-video_track_timescale")
             << QStringLiteral("90000");
    else
        args << QStringLiteral("-timecode") << start;
    args << source;
    if (QProcess::execute(ffmpeg, args) != 0)
        throw std::runtime_error("ffmpeg could not make the numbered film");

    return proxyOf(source, filmRate, start, std::max(seconds, soundSeconds));
}

// A ready item whose proxy is `film`, at `filmRate` from `start`.
inline MediaItem readyItem(const QString &film, const FrameRate &filmRate = rate(), const QString &start = kStart,
                           double seconds = kSeconds)
{
    MediaItem item;
    item.name = QStringLiteral("numbered.mov");
    item.status = MediaStatus::Ready;
    item.sourcePath = film;
    item.info.videoCodec = QStringLiteral("h264");
    item.info.duration = seconds;
    item.rate = filmRate;
    item.startTimecode = start;
    item.proxyFileName = QStringLiteral("proxy.mov");
    return item;
}

// `item` added to the project, `film` copied into its folder as its proxy.
inline void addWithProxy(ProjectStore &store, const QUuid &project, const MediaItem &item, const QString &film)
{
    store.addMedia(item, project);
    const QString folder = store.mediaDir(project, item.id);
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(film, QDir(folder).filePath(item.proxyFileName)));
}

// The number an image carries; -1 for no picture (black, or none).
inline int numberOf(const QImage &image)
{
    if (image.isNull())
        return -1;
    const int y = image.height() * 3 / 4;
    const auto stripe = [&](int i) { return qGray(image.pixel(int((i + 0.5) * image.width() / (kBits + 1)), y)) > 128; };
    if (!stripe(0))
        return -1;
    int n = 0;
    for (int bit = 0; bit < kBits; ++bit)
        if (stripe(bit + 1))
            n |= 1 << bit;
    return n;
}

inline int numberOf(const QVideoFrame &frame)
{
    return frame.isValid() ? numberOf(QVideoFrame(frame).toImage()) : -1;
}

// What the side panel's position shows for a time, and for a picture.
inline QString timecodeAt(double seconds)
{
    return Timecode::string(seconds, Timecode::frames(kStart, rate()).value_or(0), rate());
}
inline QString timecodeOf(int picture)
{
    return Timecode::string(Timecode::frames(kStart, rate()).value_or(0) + picture, rate());
}

// The film make() gives for these arguments, made once for the whole
// program and kept until it ends: tests only read it, or copy it to harm
// it. Empty when ffmpeg is missing; throws when the making fails.
inline QString shared(const FrameRate &filmRate = rate(), const QString &start = kStart, bool variable = false,
                      double seconds = kSeconds, double soundSeconds = 0)
{
    static QTemporaryDir films;
    static std::map<QString, QString> made;
    const QString key = QStringLiteral("%1-%2-%3-%4-%5-%6")
                            .arg(filmRate.num)
                            .arg(filmRate.den)
                            .arg(filmRate.dropFrame ? 1 : 0)
                            .arg(QString(start).replace(QLatin1Char(':'), QLatin1Char('.')))
                            .arg(variable ? QStringLiteral("variable") : QStringLiteral("even"))
                            .arg(QStringLiteral("%1-%2").arg(seconds).arg(soundSeconds));
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const QString folder = films.filePath(key);
    QDir().mkpath(folder);
    return made[key] = make(folder, filmRate, start, variable, seconds, soundSeconds);
}

// A test suite that plays the numbered proxy of kFps from kStart.
struct Suite : ::testing::Test {
    static inline QString film;

    static void SetUpTestSuite() { film = shared(); }
};

} // namespace numberedproxy
