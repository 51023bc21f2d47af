#include "Await.h"
#include "LanguageGuard.h"
#include "TestMedia.h"

#include "pipeline/MediaProbe.h"
#include "pipeline/Proxy.h"
#include "ui/editor/InfoTab.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The first picture stream of a file as ffprobe reads it.
QJsonObject pictureStream(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=width,height,r_frame_rate"), QStringLiteral("-of"),
                                        QStringLiteral("json"), path});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput())
        .object()
        .value(QLatin1String("streams"))
        .toArray()
        .at(0)
        .toObject();
}

QString pictureSize(const QString &path)
{
    const QJsonObject stream = pictureStream(path);
    return QStringLiteral("%1×%2").arg(stream.value(QLatin1String("width")).toInt()).arg(
        stream.value(QLatin1String("height")).toInt());
}

// "phone.mov": how a phone stores a portrait film: a 1920×1080 picture
// with a display matrix turning it a quarter turn, AAC mono. 1 s.
QString rotatedPhoneFilm(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("phone.mov"));
    if (QFileInfo::exists(path))
        return path;
    const QString flat = QDir(dir).filePath(QStringLiteral("phone-flat.mov"));
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=30:duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v",
                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", flat});
    // ffmpeg 5.1 writes the matrix from the "rotate" tag when the stream is copied.
    TestMedia::run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-i", flat, "-c", "copy",
                                              "-metadata:s:v:0", "rotate=90", path});
    return path;
}

QString rowValue(const MediaItem &item, const char *label)
{
    for (const InfoTab::Row &row : InfoTab::rows(item, true))
        if (row.label == QLatin1String(label))
            return row.value;
    return {};
}

} // namespace

// The information tab's "Local proxy" row names the picture the proxy stage
// built from the source: the proxy made here, read back with ffprobe.
TEST(ProxyInfo, TheLocalProxyRowSaysWhatWasBuilt)
{
    const LanguageGuard english(QStringLiteral("en"));
    struct Case {
        const char *what;
        std::function<QString(const QString &)> source;
        const char *shown; // the source's picture as it plays
        const char *size;  // what the proxy stage makes of it
        const char *french; // its rate, as the French interface writes it
    };
    const Case cases[] = {
        {"640×360 interview", TestMedia::interview, "640×360", "640×360", "25 i/s"},
        {"320×180 drop frame", TestMedia::dropFrameMov, "320×180", "320×180", "29,97 i/s DF"},
        {"1920×1080 interlaced", TestMedia::interlaced25, "1920×1080", "1280×720", "25 i/s"},
        {"1920×1080 turned a quarter", rotatedPhoneFilm, "1080×1920", "406×720", "30 i/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        MediaItem item;
        item.sourcePath = c.source(TestMedia::sharedDir());
        item.info = valueOf(await(MediaProbe::probe(item.sourcePath))).info;
        ASSERT_TRUE(item.info.videoCodec);
        item.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC (m4a)"), QStringLiteral("Track 1")};
        item.rate = item.info.rate.value_or(FrameRate{25, 1, false});
        item.startTimecode = QStringLiteral("10:00:00:00");
        item.proxyFileName = QStringLiteral("proxy.mov");
        valueOf(await(Proxy::makeProxy(item, dir.path(), dir.filePath(QStringLiteral("audio16k.wav")), {}),
                      std::chrono::minutes(3)));
        const QString built = pictureSize(dir.filePath(QStringLiteral("proxy.mov")));
        EXPECT_EQ(built, QString::fromUtf8(c.size));

        // The Video row (and the import dialog, from the same record) says the source as it plays.
        EXPECT_TRUE(rowValue(item, "Video").contains(QStringLiteral(" · ") + QString::fromUtf8(c.shown)))
            << rowValue(item, "Video").toStdString();
        EXPECT_EQ(rowValue(item, "Local proxy").toStdString(),
                  (QStringLiteral("H.265 (HEVC) ") + built + QStringLiteral(" · AAC 160 kb/s · ") + item.rate.label()
                   + QStringLiteral(" · TC 10:00:00:00"))
                      .toStdString());
        // Its rate is the proxy's own, in French as French writes it.
        const QString proxyRate =
            pictureStream(dir.filePath(QStringLiteral("proxy.mov"))).value(QLatin1String("r_frame_rate")).toString();
        EXPECT_EQ(proxyRate, QStringLiteral("%1/%2").arg(item.rate.num).arg(item.rate.den));
        const LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(rowValue(item, "Proxy local").toStdString(),
                  (QStringLiteral("H.265 (HEVC) ") + built + QStringLiteral(" · AAC 160 kb/s · ") + QString::fromUtf8(c.french)
                   + QStringLiteral(" · TC 10:00:00:00"))
                      .toStdString());
    }
}
