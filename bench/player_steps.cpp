// Frame steps on the paused player, as the transcriber holds an arrow key
// down, on the application's own proxy of a 720p25 film with sound, through
// the real engine and the side panel's picture.
//
// BM_HeldSteps: 25 steps 30 ms apart; the time from the last key to the last
// picture on show, against the same picture decoded by hand (one decoder,
// read on from 25 frames before), in alternating pairs; and the longest
// stall of the event loop during the steps. Goals on a quiet machine: the
// picture within 0.3 s of the last key, no stall over 100 ms.
//
// BM_StepsMemory: 2,000 steps (runs of 50 forward and back, and jumps), each
// waited for; the resident memory after the first 200, after all of them,
// and 5 s later. Goal: flat (a few MB at most, whatever the count).
//
// --pairs=N: the pairs of BM_HeldSteps (default and least 5).

#include "Measure.h"
#include "RatioReporter.h"
#include "StageRun.h"

#include "editor/FrameDecoder.h"
#include "editor/PlayerController.h"
#include "editor/QtMediaBackend.h"
#include "model/FrameTimes.h"
#include "pipeline/Proxy.h"
#include "ui/editor/PictureView.h"
#include "ui/editor/PlayerSurface.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace PlayerStepsBench {

int g_pairs = 5;
constexpr double kSeconds = 30;
const FrameRate kRate{25, 1, false};

void runEvents(const std::function<bool()> &until)
{
    QElapsedTimer limit;
    limit.start();
    while (!until()) {
        if (limit.elapsed() > 300000)
            throw std::runtime_error("the player did not answer within 5 minutes");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The application's proxy of a 720p25 film with sound, kept between runs.
QString proxyPath()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    const QDir dir(QDir::temp().filePath(QStringLiteral("palomet-bench-steps")));
    QDir().mkpath(dir.path());
    path = dir.filePath(QStringLiteral("proxy.mov"));
    if (QFile::exists(path))
        return path;
    const QString source = dir.filePath(QStringLiteral("source.mov"));
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(kSeconds), "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=300:sample_rate=48000:duration=%1").arg(kSeconds), "-c:v", "libx264",
             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", source});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error("cannot make the benchmark's film");
    MediaItem item;
    item.sourcePath = source;
    item.info.container = QStringLiteral("QuickTime / MOV");
    item.info.videoCodec = QStringLiteral("h264");
    item.info.height = 720;
    item.info.duration = kSeconds;
    item.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC"), QStringLiteral("Track 1")};
    item.rate = kRate;
    item.startTimecode = QStringLiteral("10:00:00:00");
    item.proxyFileName = QStringLiteral("proxy.mov");
    runToEnd([&] { return Proxy::buildProxy(item, dir.path(), {}); });
    return path;
}

// The player and its picture as the side panel has them.
struct Rig {
    PlayerController player;
    PictureView view{&player};

    Rig()
    {
        player.setFrameRate(kRate);
        view.resize(420, 236);
        view.show();
        player.load(QUrl::fromLocalFile(proxyPath()));
        runEvents([&] { return player.duration() > 0 && player.pictureAspect() > 0 && view.surface()->frame().isValid(); });
    }

    qint64 onShow() const { return FrameTimes::frameAt(kRate, player.pictureTime()); }
};

// The longest gap between two turns of the event loop while it runs.
struct StallMeter {
    QTimer timer;
    QElapsedTimer since;
    double longest = 0;
    StallMeter()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, since.nsecsElapsed() / 1e9);
            since.restart();
        });
        since.start();
        timer.start();
    }
};

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

void BM_HeldSteps(benchmark::State &state)
{
    Rig rig;
    FrameDecoder bare;
    if (!bare.open(proxyPath()))
        throw std::runtime_error("the decoder cannot open the proxy");
    std::vector<double> stalls;
    qint64 from = 100;
    for (auto _ : state) {
        const auto held = [&] {
            rig.player.seek(FrameTimes::startOf(kRate, from));
            runEvents([&] { return rig.onShow() == from; });
            const qint64 target = from + 25;
            StallMeter meter;
            int sent = 0;
            QElapsedTimer sinceLast;
            QTimer keys;
            keys.setInterval(30);
            QObject::connect(&keys, &QTimer::timeout, [&] {
                rig.player.step(+1, 25);
                if (++sent == 25) {
                    keys.stop();
                    sinceLast.start();
                }
            });
            keys.start();
            runEvents([&] { return sent == 25 && rig.onShow() == target; });
            const double took = sinceLast.nsecsElapsed() / 1e9;
            stalls.push_back(meter.longest);
            from = target + 50 < qint64(kSeconds * 25) - 30 ? target + 50 : 100;
            return took;
        };
        const auto byHand = [&] {
            const qint64 target = from + 25;
            bare.decode(from, kRate);
            return seconds([&] { benchmark::DoNotOptimize(bare.decode(target, kRate)); });
        };
        const Pairs pairs = alternate(g_pairs, held, byHand, {"held steps", "one decode", 1});
        state.SetIterationTime(Spread::of(pairs.stage).median);
        reportAgainstAnchor(state, pairs, {"25 held steps", "one decode by hand", 1},
                            "last key to last picture", "picture_s", 0.3);
        spread(state, "stall_s", stalls);
        const Spread s = Spread::of(stalls);
        std::printf("25 held steps: longest event-loop stall min/median/max %.3f / %.3f / %.3f s (goal < 0.1 s)\n",
                    s.min, s.median, s.max);
    }
}

void BM_StepsMemory(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state) {
        long after200 = 0;
        qint64 at = 100;
        rig.player.seek(FrameTimes::startOf(kRate, at));
        runEvents([&] { return rig.onShow() == at; });
        const long before = residentKb();
        for (int i = 0; i < 2000; ++i) {
            // Runs of 50 forward then back, and every 400 steps a jump.
            const int run = (i / 50) % 2 == 0 ? +1 : -1;
            if (i % 400 == 399)
                rig.player.seek(FrameTimes::startOf(kRate, at = (at + 237) % 600 + 60));
            else
                rig.player.step(run, 25), at += run;
            runEvents([&] { return rig.onShow() == at; });
            if (i == 199)
                after200 = residentKb();
        }
        const long after = residentKb();
        QElapsedTimer rest;
        rest.start();
        runEvents([&] { return rest.elapsed() > 5000; });
        const long later = residentKb();
        state.counters["rss_start_MB"] = before / 1024.0;
        state.counters["rss_200_MB"] = after200 / 1024.0;
        state.counters["rss_2000_MB"] = after / 1024.0;
        state.counters["rss_later_MB"] = later / 1024.0;
        std::printf("2,000 steps: resident %.1f MB at the start, %.1f after 200, %.1f after 2,000, %.1f 5 s later; "
                    "growth from 200 to 2,000: %.1f MB (goal: a few MB at most)\n",
                    before / 1024.0, after200 / 1024.0, after / 1024.0, later / 1024.0, (after - after200) / 1024.0);
    }
}

// The proxy is made by the first Rig, before anything is measured.
void registerBenchmarks(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            g_pairs = std::max(5, std::atoi(argv[i] + 8));
    benchmark::RegisterBenchmark("player_steps/BM_HeldSteps", BM_HeldSteps)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("player_steps/BM_StepsMemory", BM_StepsMemory)->Unit(benchmark::kSecond)->Iterations(1);
}

} // namespace PlayerStepsBench
