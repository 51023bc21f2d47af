// The proxy stage on a 60 s 1080p25 source against the same ffmpeg command
// run by hand. The stage should add nothing measurable: its wall time over
// the bare run's should stay at or under 1.05. Also reports the stage's speed
// as a multiple of real time.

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

#include <cstdio>
#include <stdexcept>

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

void BM_ProxyStage(benchmark::State &state)
{
    const MediaItem m = item();
    for (auto _ : state) {
        QTemporaryDir dir;
        runStage(m, dir.path());
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SameCommandByHand(benchmark::State &state)
{
    const MediaItem m = item();
    const QString ffmpeg = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QStringList args = Proxy::arguments(m, dir.filePath(QStringLiteral("partial-proxy.mov")),
                                                  dir.filePath(QStringLiteral("audio16k.wav")));
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(ffmpeg, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError("ffmpeg failed");
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ProxyStage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SameCommandByHand)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sourcePath();
    RatioReporter reporter("BM_ProxyStage", "BM_SameCommandByHand", [](double stage, double hand) {
        std::printf("stage %.2f s, by hand %.2f s, ratio %.3f (goal <= 1.05), stage speed %.2fx real time\n", stage,
                    hand, stage / hand, kSeconds / stage);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
