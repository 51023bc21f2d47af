// The proxy stage on a 60 s 1080p25 source against the same ffmpeg command
// run by hand, in alternating pairs. The stage should add nothing measurable:
// the median of its wall time over the bare run's should stay at or under
// 1.05. Also reports the stage's speed as a multiple of real time and the
// memory peak.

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
#include <functional>
#include <stdexcept>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr double kSeconds = 60;

QString sourcePath()
{
    // Kept between runs: making it costs more than one stage.
    static const QString path = QDir::temp().filePath(QStringLiteral("palomet-bench-1080p25-60s.mov"));
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part.mov");
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=25:duration=60", "-f", "lavfi", "-i",
             "sine=frequency=300:sample_rate=48000:duration=60", "-c:v", "libx264", "-preset", "ultrafast",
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
    m.info.duration = kSeconds;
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

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Pairs of runs, the stage and the same command by hand, in alternating
// order so that neither always meets the machine in the same state; the
// figure is the median of the pairs' ratios.
void BM_StageAgainstByHand(benchmark::State &state)
{
    const MediaItem m = item();
    std::vector<double> ratios, stages, hands;
    for (auto _ : state) {
        QTemporaryDir a, b;
        double stage = 0, hand = 0;
        if (ratios.size() % 2 == 0) {
            stage = secondsOf([&] { runStage(m, a.path()); });
            hand = secondsOf([&] { byHand(m, b.path()); });
        } else {
            hand = secondsOf([&] { byHand(m, b.path()); });
            stage = secondsOf([&] { runStage(m, a.path()); });
        }
        state.SetIterationTime(stage);
        stages.push_back(stage);
        hands.push_back(hand);
        ratios.push_back(stage / hand);
    }
    state.counters["stage_s"] = median(stages);
    state.counters["by_hand_s"] = median(hands);
    state.counters["ratio"] = median(ratios);
    state.counters["x_realtime"] = kSeconds / median(stages);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    std::printf("ratio %.3f (goal <= 1.05), median of %zu alternating pairs\n", median(ratios), ratios.size());
}

BENCHMARK(BM_StageAgainstByHand)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sourcePath();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
