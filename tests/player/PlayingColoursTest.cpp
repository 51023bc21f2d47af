/*
 * Builds a 1280×720 film of five flat colour patches with ffmpeg, turns it into the application's
 * proxy, and shows it in a PlayerController painted by a PlayerSurface. The test samples each
 * patch's centre from the grabbed window three times: paused on the surface's own BGRX decode,
 * while the engine's pictures play, and paused again. The playing sample must match the first
 * within kColourSlack per channel, and the final sample must match it exactly. patchesProxy
 * returns an empty path when ffmpeg is absent, and the test then skips.
 */
#include "NumberedProxy.h"

#include "editor/PlayerController.h"
#include "ui/editor/PlayerSurface.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

#include <gtest/gtest.h>

// A high-definition film (BT.709, as every proxy is) of flat patches, in the
// player's picture as the window paints it: playing, the engine's pictures
// show the same colours as the paused picture, within 3 levels.
namespace {

struct Patch {
    const char *name;
    const char *colour; // as drawn into the film
    // Both sampling and drawing scale these shares. For red at 0.2, 0.3, the box's left edge is
    // 256 − 128 = 128 and its top is 216 − 100 = 116, so the 256×200 box is centred on the sampled
    // pixel at any window size.
    double x, y;        // its centre, as shares of the picture
};

const Patch kColourPatches[] = {
    {"red", "0xC62423", 0.2, 0.3},
    {"blue", "0x2736B9", 0.5, 0.3},
    {"skin", "0xDCA683", 0.8, 0.3},
    {"green", "0x30B040", 0.35, 0.75},
    {"grey", "0x808080", 0.65, 0.75},
};
// Largest allowed difference in any one 0–255 channel.
constexpr int kColourSlack = 3;
constexpr int kColourWaitMs = 10 * numberedproxy::kWaitMs;

// The application's proxy of a 1280×720 BT.709 film of the patches.
QString patchesProxy(const QString &folder)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    QString graph = QStringLiteral("color=c=black:s=1280x720:r=25:d=4");
    for (const Patch &p : kColourPatches)
        graph += QStringLiteral(",drawbox=x=%1:y=%2:w=256:h=200:color=%3:t=fill")
                     .arg(int(p.x * 1280) - 128)
                     .arg(int(p.y * 720) - 100)
                     .arg(QLatin1String(p.colour));
    // Encodes with the BT.709 matrix in limited range and 4:2:0, so any decoder that converts with
    // another matrix shifts the patches beyond the slack.
    graph += QStringLiteral(",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p");
    const QString source = QDir(folder).filePath(QStringLiteral("patches.mov"));
    const QStringList args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-f", "lavfi", "-i",
                           "sine=f=440:r=48000:d=4", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "8",
                           "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac",
                           "-timecode", "10:00:00:00", source};
    // Throws rather than returning empty, so a failing ffmpeg fails the test instead of skipping
    // it.
    if (QProcess::execute(ffmpeg, args) != 0)
        throw std::runtime_error("ffmpeg could not make the film of patches");
    // Four seconds at 25 frames per second, matching the film's d=4 and r=25.
    return numberedproxy::proxyOf(source, FrameRate{25, 1, false}, numberedproxy::kStart, 4);
}

std::map<std::string, QColor> patchColours(const QImage &picture)
{
    std::map<std::string, QColor> colours;
    for (const Patch &p : kColourPatches)
        colours[p.name] = picture.pixelColor(int(p.x * picture.width()), int(p.y * picture.height()));
    return colours;
}

} // namespace

TEST(PlayingColours, PlayingAndPausedPicturesShowTheSameColours)
{
    QTemporaryDir folder;
    const QString proxy = patchesProxy(folder.path());
    if (proxy.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    PlayerController player;
    player.setFrameRate(FrameRate{25, 1, false});
    PlayerSurface surface(&player);
    surface.resize(640, 360);
    surface.show();
    player.load(QUrl::fromLocalFile(proxy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, kColourWaitMs));
    // The paused picture is our own decode (BGRX); the engine's is not.
    const auto ours = [&] { return surface.frame().pixelFormat() == QVideoFrameFormat::Format_BGRX8888; };
    player.seek(1.0);
    // Waiting for pictureTime 1.0 and the BGRX format makes sure the grab shows our decode of the
    // seek target.
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.frame().isValid() && ours() && player.pictureTime() == 1.0; },
                                kColourWaitMs));
    const auto paused = patchColours(surface.grab().toImage());

    player.play();
    // !ours() holds only once an engine picture replaces the paused decode, so the grab shows the
    // engine's colours.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && surface.frame().isValid() && !ours(); },
                                kColourWaitMs));
    const auto playing = patchColours(surface.grab().toImage());
    player.pause();
    for (const Patch &p : kColourPatches) {
        const QColor a = paused.at(p.name);
        const QColor b = playing.at(p.name);
        EXPECT_LE(std::abs(a.red() - b.red()), kColourSlack) << p.name;
        EXPECT_LE(std::abs(a.green() - b.green()), kColourSlack) << p.name;
        EXPECT_LE(std::abs(a.blue() - b.blue()), kColourSlack)
            << p.name << ": paused " << a.name().toStdString() << ", playing " << b.name().toStdString();
    }
    // Paused again, the colours are the paused picture's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ours(); }, kColourWaitMs));
    const auto again = patchColours(surface.grab().toImage());
    // The patches are flat, so whichever frame the pause lands on, our decode gives the same
    // pixels; hence an exact comparison.
    for (const Patch &p : kColourPatches)
        EXPECT_EQ(again.at(p.name), paused.at(p.name)) << p.name;
}
