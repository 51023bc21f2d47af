// The proxy stage on a 1080p25 source against the same ffmpeg command run by
// hand, in alternating pairs. The stage should add nothing measurable: the
// ratio of its wall time to the bare run's should stay at or under 1.05.
// Also reports the stage's speed as a multiple of real time and the memory
// peak.
//
// --seconds=N changes the source's length (default 20, at most 120);
// --pairs=N the number of pairs (default and least 3).

#include "RatioReporter.h"
#include "StageRun.h"
#include "pipeline/Proxy.h"
#include "pipeline/ToolProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <sys/resource.h>

namespace ProxyStageBench {

double g_seconds = 20;
int g_pairs = 3;

QString sourcePath()
{
    // Kept between runs: making it costs more than one stage.
    static const QString path =
        QDir::temp().filePath(QStringLiteral("palomet-bench-1080p25-%1s.mov").arg(qRound(g_seconds)));
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part.mov");
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=%1").arg(g_seconds), "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=300:sample_rate=48000:duration=%1").arg(g_seconds), "-c:v", "libx264", "-preset", "ultrafast",
             "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-timecode", "10:00:00:00", partial});
    if (!p.waitForFinished(-1) || p.exitCode() != 0 || !QFile::rename(partial, path))
        throw std::runtime_error("cannot make the benchmark source");
    return path;
}

MediaItem item()
{
    MediaItem m;
    m.sourcePath = sourcePath();
    m.info.container = QStringLiteral("QuickTime / MOV");
    m.info.videoCodec = QStringLiteral("h264");
    m.info.height = 1080;
    m.info.duration = g_seconds;
    m.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC (m4a)"), QStringLiteral("Track 1")};
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("10:00:00:00");
    m.proxyFileName = QStringLiteral("proxy.mov");
    return m;
}

void runStage(const MediaItem &m, const QString &dir)
{
    int updates = 0;
    Proxy::Callbacks callbacks;
    callbacks.progress = [&](double) { ++updates; };
    runToEnd([&] { return Proxy::makeProxy(m, dir, QDir(dir).filePath(QStringLiteral("audio16k.wav")), callbacks); });
}

void byHand(const MediaItem &m, const QString &dir)
{
    const QString ffmpeg = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    // The stage's two commands: the working WAV, then the proxy.
    const QList<QStringList> commands{
        Proxy::wavArguments(m, QDir(dir).filePath(QStringLiteral("partial-audio16k.wav"))),
        Proxy::proxyArguments(m, QDir(dir).filePath(QStringLiteral("partial-proxy.mov")))};
    for (const QStringList &args : commands) {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(ffmpeg, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            throw std::runtime_error("ffmpeg failed");
    }
}

void BM_StageAgainstByHand(benchmark::State &state)
{
    const MediaItem m = item();
    for (auto _ : state) {
        const auto stage = [&] {
            QTemporaryDir dir;
            return seconds([&] { runStage(m, dir.path()); });
        };
        const auto bare = [&] {
            QTemporaryDir dir;
            return seconds([&] { byHand(m, dir.path()); });
        };
        const Pairs pairs = alternate(g_pairs, stage, bare);
        state.SetIterationTime(std::accumulate(pairs.stage.begin(), pairs.stage.end(), 0.0));
        report(state, pairs,
               QStringLiteral("%1 s of 1080p25, proxy stage / bare ffmpeg").arg(g_seconds).toStdString(), 1.05);
        state.counters["x_realtime"] = g_seconds / Spread::of(pairs.stage).median;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// The source is made by item(), before anything is measured.
void registerBenchmarks(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::clamp(std::atof(argv[i] + 10), 1.0, 120.0);
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            g_pairs = std::max(3, std::atoi(argv[i] + 8));
    }
    benchmark::RegisterBenchmark("proxy_stage/BM_StageAgainstByHand", BM_StageAgainstByHand)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
}

} // namespace ProxyStageBench
