#include "Await.h"

#include "editor/PlayerController.h"
#include "export/ClipExporter.h"
#include "pipeline/Proxy.h"
#include "ui/editor/PlayerSurface.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

// A phone's HDR film (HEVC Main 10, BT.2020, PQ or HLG) against its standard
// twin (the same patches in 8-bit BT.709): the proxy the application makes of
// it, the paused picture the player decodes from that proxy and the clips
// cut from it show each patch in the twin's colours, and say they are BT.709.
namespace {

constexpr int kPatches = 5;
constexpr std::array<const char *, kPatches> kPatchNames{"white", "red", "green", "blue", "grey"};
constexpr std::array<const char *, kPatches> kPatchColours{"white", "0xFF0000", "0x00FF00", "0x0000FF", "0x808080"};
constexpr double kPatchFilmSeconds = 2;
// Per channel, out of 255. The mapping keeps the reference white a few levels
// under the twin's (highlights above it need room). The zero channels of a
// saturated primary are coarse in 10-bit BT.2020 (up to 30 levels off after
// any mapping); white and grey are not. An unmapped film is 60 to 140 levels
// off on each colour and 14 to 23 on the grey.
constexpr int kNeutralTolerance = 12;
constexpr int kColourTolerance = 32;
// Playing and paused pictures of one proxy, both in its own matrix. Taking a
// BT.709 picture for BT.601 puts its primaries 20 to 50 levels off.
constexpr int kPlayingSlack = 3;
constexpr auto kLimit = std::chrono::minutes(5); // catches a hang only

enum class Light { Standard, PQ, HLG };

using Colours = std::array<QColor, kPatches>;

QString ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QByteArray output(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(int(std::chrono::milliseconds(kLimit).count())) || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

// A film of the five patches side by side across its upper half, black below
// (where a clip's timecode is burnt in), with sound. The HDR films put the
// twin's white at HDR's reference white, 203 cd/m² (PQ level 0.58, HLG 0.75),
// as a phone records a white wall; HLG comes in an MP4, PQ in a MOV.
QString makeFilm(const QString &folder, Light light, int width, int height)
{
    QString graph;
    for (int i = 0; i < kPatches; ++i)
        graph += QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4[p%5];")
                     .arg(QLatin1String(kPatchColours[i]))
                     .arg(width / kPatches)
                     .arg(height / 2)
                     .arg(kPatchFilmSeconds)
                     .arg(i);
    graph += QStringLiteral("color=c=black:s=%1x%2:r=25:d=%3[below];[p0][p1][p2][p3][p4]hstack=5[above];"
                            "[above][below]vstack,format=gbrpf32le,zscale=tin=bt709:pin=bt709:npl=203:")
                 .arg(width)
                 .arg(height / 2)
                 .arg(kPatchFilmSeconds);
    QString transfer = QStringLiteral("bt709");
    QString primaries = QStringLiteral("bt709");
    QString matrix = QStringLiteral("bt709");
    QString name = QStringLiteral("twin.mov");
    if (light != Light::Standard) {
        transfer = light == Light::PQ ? QStringLiteral("smpte2084") : QStringLiteral("arib-std-b67");
        primaries = QStringLiteral("bt2020");
        matrix = QStringLiteral("bt2020nc");
        name = light == Light::PQ ? QStringLiteral("phone-pq.mov") : QStringLiteral("phone-hlg.mp4");
    }
    graph += QStringLiteral("t=%1:p=%2:m=%3:r=limited,format=%4")
                 .arg(transfer, primaries, matrix,
                      light == Light::Standard ? QStringLiteral("yuv420p") : QStringLiteral("yuv420p10le"));
    const QString film = QDir(folder).filePath(name);
    output(ffmpeg(), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-f", "lavfi", "-i",
                      QStringLiteral("sine=f=440:r=48000:d=%1").arg(kPatchFilmSeconds), "-c:v", "libx265", "-preset",
                      "ultrafast", "-crf", "12", "-x265-params", "log-level=error", "-tag:v", "hvc1",
                      "-color_primaries", primaries, "-color_trc", transfer, "-colorspace", matrix, "-c:a", "aac",
                      "-shortest", film});
    return film;
}

MediaItem itemOf(const QString &film)
{
    MediaItem item;
    item.name = QFileInfo(film).fileName();
    item.sourcePath = film;
    item.info.container = QStringLiteral("QuickTime / MOV");
    item.info.videoCodec = QStringLiteral("hevc");
    item.info.duration = kPatchFilmSeconds;
    item.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("AAC"), QStringLiteral("Track 1")};
    item.rate = FrameRate{25, 1, false};
    item.startTimecode = QStringLiteral("10:00:00:00");
    item.proxyFileName = QStringLiteral("proxy.mov");
    return item;
}

// The application's proxy of `film`, made in a folder of its own.
QString proxyOf(const QString &film)
{
    const QString folder = QFileInfo(film).absolutePath() + QStringLiteral("/") + QFileInfo(film).baseName();
    QDir().mkpath(folder);
    const auto run = await(Proxy::buildProxy(itemOf(film), folder, {}), kLimit);
    if (run->error)
        std::rethrow_exception(run->error);
    return QDir(folder).filePath(QStringLiteral("proxy.mov"));
}

// The patches' colours in a picture: each patch's centre.
Colours patchesIn(const QImage &image)
{
    Colours colours;
    for (int i = 0; i < kPatches; ++i)
        colours[i] = image.pixelColor(int((i + 0.5) * image.width() / kPatches), image.height() / 4);
    return colours;
}

// The first picture of a file's video as BT.709 standard video shows it.
Colours patchesOf(const QString &file)
{
    constexpr int w = 320;
    constexpr int h = 180;
    const QByteArray rgb = output(ffmpeg(), {"-nostdin", "-v", "error", "-i", file, "-frames:v", "1", "-vf",
                                             QStringLiteral("scale=%1:%2:in_color_matrix=bt709:in_range=tv,format=rgb24")
                                                 .arg(w)
                                                 .arg(h),
                                             "-f", "rawvideo", "-"});
    if (rgb.size() < w * h * 3)
        throw std::runtime_error("no picture in " + file.toStdString());
    return patchesIn(QImage(reinterpret_cast<const uchar *>(rgb.constData()), w, h, w * 3, QImage::Format_RGB888).copy());
}

// "matrix/transfer/primaries" as the file's video stream says them.
QString colourTags(const QString &file)
{
    const QString probe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    return QString::fromUtf8(output(probe, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=color_primaries,color_transfer,color_space", "-of",
                                            "default=nw=1:nk=1", file}))
        .trimmed()
        .split(QLatin1Char('\n'))
        .join(QLatin1Char('/'));
}

void expectTwins(const Colours &seen, const Colours &twin, const char *where, int colourTolerance = kColourTolerance)
{
    for (int i = 0; i < kPatches; ++i) {
        const QColor a = seen[i];
        const QColor b = twin[i];
        const int tolerance =
            i == 0 || i == kPatches - 1 ? std::min(kNeutralTolerance, colourTolerance) : colourTolerance;
        const bool near = std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
                          && std::abs(a.blue() - b.blue()) <= tolerance;
        EXPECT_TRUE(near) << where << ", " << kPatchNames[i] << ": (" << a.red() << "," << a.green() << ","
                          << a.blue() << ") where the twin shows (" << b.red() << "," << b.green() << ","
                          << b.blue() << ")";
    }
}

struct HdrFilm : ::testing::Test {
    // The films and the application's proxies of them, each made once for
    // the whole program when a test first needs it.
    static QString folder()
    {
        static QTemporaryDir dir;
        return dir.path();
    }
    static QString proxyOfFilm(Light light)
    {
        static std::map<Light, QString> made;
        QString &proxy = made[light];
        if (proxy.isEmpty())
            proxy = proxyOf(makeFilm(folder(), light, 320, 180));
        return proxy;
    }
    static QString twin() { return proxyOfFilm(Light::Standard); }
    static QString pq() { return proxyOfFilm(Light::PQ); }
    static QString hlg() { return proxyOfFilm(Light::HLG); }

    void SetUp() override
    {
        if (ffmpeg().isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    // The test's clips, apart from the proxies others read.
    QTemporaryDir clips;

    QString clipOf(const QString &proxy, bool burnIn)
    {
        const QString out = clips.filePath(QFileInfo(proxy).dir().dirName()
                                           + (burnIn ? QStringLiteral("-burnt.mov") : QStringLiteral("-copy.mov")));
        const auto run = await(ClipExporter::perform(itemOf(proxy), proxy, out, 0.2, 1.2, burnIn, {}), kLimit);
        if (run->error)
            std::rethrow_exception(run->error);
        return out;
    }
};

const std::string kStandard = "bt709/bt709/bt709";

} // namespace

TEST_F(HdrFilm, TheProxyIsStandardVideoInTheTwinsColours)
{
    const Colours expected = patchesOf(twin());
    for (const auto &[proxy, name] : {std::pair{pq(), "PQ"}, std::pair{hlg(), "HLG"}}) {
        EXPECT_EQ(colourTags(proxy).toStdString(), kStandard) << name;
        expectTwins(patchesOf(proxy), expected, name);
    }
    // The twin's own colours came through the proxy.
    expectTwins(expected, patchesOf(QDir(folder()).filePath(QStringLiteral("twin.mov"))), "twin");
}

// A film taller than the proxy (a phone's is 4K) is made small before it is
// mapped: the same colours.
TEST_F(HdrFilm, AFilmTallerThanTheProxyIsMappedAsWell)
{
    QTemporaryDir big;
    const QString proxy = proxyOf(makeFilm(big.path(), Light::PQ, 1280, 800));
    const QString probe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    EXPECT_EQ(output(probe, {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=height", "-of",
                             "default=nw=1:nk=1", proxy})
                  .trimmed()
                  .toStdString(),
              "720");
    EXPECT_EQ(colourTags(proxy).toStdString(), kStandard);
    expectTwins(patchesOf(proxy), patchesOf(twin()), "PQ 1280×800");
}

// Paused, the picture on show is the application's own decode of the proxy;
// playing, the engine's: both as the player's surface paints them.
TEST_F(HdrFilm, PausedAndPlayingPicturesShowTheTwinsColours)
{
    struct Pictures {
        Colours paused, playing;
    };
    const auto picturesOf = [](const QString &proxy) {
        PlayerController player;
        PlayerSurface surface(&player);
        surface.resize(640, 360); // the proxy's shape: the picture fills it
        surface.show();
        player.load(QUrl::fromLocalFile(proxy));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 60000));
        player.seek(1.0);
        // The still decoder's pictures are BGRX; the engine's are not.
        const auto fromDecoder = [&](bool ours) {
            const QVideoFrame &frame = surface.frame();
            return frame.isValid() && (frame.pixelFormat() == QVideoFrameFormat::Format_BGRX8888) == ours;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return fromDecoder(true) && player.pictureTime() == 1.0; }, 60000))
            << proxy.toStdString();
        Pictures pictures;
        pictures.paused = patchesIn(surface.grab().toImage());
        player.seek(0);
        player.play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && fromDecoder(false); }, 60000))
            << proxy.toStdString();
        pictures.playing = patchesIn(surface.grab().toImage());
        player.pause();
        return pictures;
    };
    const Pictures expected = picturesOf(twin());
    expectTwins(expected.paused, patchesOf(twin()), "the twin's paused picture");
    expectTwins(expected.playing, patchesOf(twin()), "the twin playing", kPlayingSlack);
    for (const auto &[proxy, name] : {std::pair{pq(), "PQ"}, std::pair{hlg(), "HLG"}}) {
        const Pictures seen = picturesOf(proxy);
        expectTwins(seen.paused, expected.paused, (std::string(name) + " paused").c_str());
        expectTwins(seen.playing, expected.playing, (std::string(name) + " playing").c_str());
        expectTwins(seen.playing, seen.paused, (std::string(name) + " playing against paused").c_str(),
                    kPlayingSlack);
    }
}

// A clip is cut from the proxy: a stream copy of a standard proxy is
// standard video, and so is a clip re-encoded with its timecode burnt in.
TEST_F(HdrFilm, ClipsShowTheTwinsColours)
{
    for (const bool burnIn : {false, true}) {
        const char *mode = burnIn ? "burnt-in clip" : "copied clip";
        const Colours expected = patchesOf(clipOf(twin(), burnIn));
        for (const auto &[proxy, name] : {std::pair{pq(), "PQ"}, std::pair{hlg(), "HLG"}}) {
            const QString clip = clipOf(proxy, burnIn);
            EXPECT_EQ(colourTags(clip).toStdString(), kStandard) << name << ' ' << mode;
            expectTwins(patchesOf(clip), expected, mode);
        }
    }
}

// A proxy made before proxies were mapped holds 8-bit HDR pictures, tagged as
// such: its stream copy stays that (a copy changes no picture), while a
// re-encoded clip is mapped to standard video like a proxy made now.
TEST_F(HdrFilm, AnUnmappedHdrProxyGivesAMappedBurntInClip)
{
    QTemporaryDir old;
    pq(); // made with its source
    const QString source = QDir(folder()).filePath(QStringLiteral("phone-pq.mov"));
    const QString proxy = QDir(old.path()).filePath(QStringLiteral("proxy.mov"));
    output(ffmpeg(), {"-nostdin", "-v", "error", "-y", "-i", source, "-vf", "format=yuv420p", "-c:v", "libx265",
                      "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hvc1", "-c:a", "copy",
                      proxy});
    ASSERT_EQ(colourTags(proxy).toStdString(), "bt2020nc/smpte2084/bt2020");

    EXPECT_EQ(colourTags(clipOf(proxy, false)).toStdString(), "bt2020nc/smpte2084/bt2020");
    const QString burnt = clipOf(proxy, true);
    EXPECT_EQ(colourTags(burnt).toStdString(), kStandard);
    // 8-bit PQ is coarser still: a saturated primary's zero channels are up to 64 levels off.
    expectTwins(patchesOf(burnt), patchesOf(clipOf(twin(), true)), "burnt-in clip of an unmapped proxy", 64);
}
