// How soon a new video's text starts, what its proxy costs, and what the
// speech-map step adds, each against the same commands run by hand, in
// alternating pairs (stage first, then by hand first), reported min / median
// / max. Sources are made at the first run and kept in the temporary folder.
//
// - TimeToText: a 30 s 1080p25 video with a spoken dialogue, processed by
//   the job up to the start of its transcription (then cancelled), against
//   the commands that must come before it by hand (the working WAV's ffmpeg
//   run and the speech detector). Goal: a few seconds, not the proxy's time.
// - ProxyCpu: the proxy stage's CPU seconds per second of video against its
//   command by hand; the export's settings (the fallback, what the proxy
//   used to cost) are measured once beside them. Goal: <= 0.4 CPU-s/s.
// - SpeechMapStep: speech detection and the speech-only WAV with its
//   pieces, against the detector by hand on the same 10-minute WAV. Goal:
//   <= 1.02.
// - SpeechWavPeak/<minutes>: the memory peak of writing the speech-only WAV
//   and pieces of a recording of that length (flat), beside the former
//   whole-file way (grows with the length).

#include "BenchTools.h"
#include "Measure.h"
#include "StageRun.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"
#include "pipeline/Engines.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"
#include "pipeline/Proxy.h"
#include "pipeline/SpeechDetection.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Wav.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include <sys/resource.h>

namespace TimeToTextBench {

constexpr int kPairs = 3;

using BenchTools::kept;
using BenchTools::run;

QString work()
{
    static const QString dir = [] {
        const QString d = QDir::temp().filePath(QStringLiteral("palomet-bench-time-to-text"));
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

// The project's two-voice interview (scripts/make-interview), its sound
// looped to `seconds`.
QString dialogue(int seconds)
{
    const QDir dir(work());
    const QString interview = kept(dir.filePath("interview.mov"), [](const QString &partial) {
        run("bash", {QStringLiteral(PALOMET_SOURCE_DIR "/scripts/make-interview"), partial});
    });
    return kept(dir.filePath(QStringLiteral("dialogue-%1.wav").arg(seconds)), [&](const QString &partial) {
        run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "-1", "-i", interview, "-map",
                       "0:a", "-t", QString::number(seconds), "-ac", "1", "-ar", "22050", "-c:a", "pcm_s16le",
                       partial});
    });
}

// An interview-like 1080p25 picture (a still background, a moving inset,
// light sensor noise) with the dialogue, H.264 as cameras write it.
QString video(int seconds)
{
    const QString path = QDir(work()).filePath(QStringLiteral("interview-1080p25-%1s.mov").arg(seconds));
    return kept(path, [&](const QString &partial) {
        run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("smptehdbars=size=1920x1080:rate=25:duration=%1").arg(seconds), "-f", "lavfi",
                       "-i", QStringLiteral("testsrc2=size=480x360:rate=25:duration=%1").arg(seconds), "-i",
                       dialogue(seconds), "-filter_complex",
                       "[0:v][1:v]overlay=x='720+100*sin(t)':y=360,noise=alls=4:allf=t[v]", "-map", "[v]", "-map",
                       "2:a", "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a",
                       "aac", "-ac", "2", "-timecode", "10:00:00:00", partial});
    });
}

MediaItem itemFor(const QString &source)
{
    MediaItem m;
    m.name = QFileInfo(source).completeBaseName();
    m.sourcePath = source;
    m.info = QCoro::waitFor(MediaProbe::probe(source)).info;
    m.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC"), QStringLiteral("Track 1")};
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("10:00:00:00");
    m.proxyFileName = m.info.videoCodec ? QStringLiteral("proxy.mov") : QStringLiteral("proxy.m4a");
    m.requestedLanguage = QStringLiteral("en");
    m.speakerCount = 1;
    return m;
}

// CPU seconds of the children waited for during `work`.
double childCpu(const std::function<void()> &work)
{
    auto total = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double before = total();
    work();
    return total() - before;
}

void report(benchmark::State &state, const char *name, const std::vector<double> &values)
{
    spread(state, name, values);
    const Spread s = Spread::of(values);
    std::printf("%s: min %.3f  median %.3f  max %.3f  (%zu)\n", name, s.min, s.median, s.max, values.size());
}

// Runs the pair in alternating order: stage first on even pairs.
template<typename Stage, typename Hand> void pairs(int count, Stage stage, Hand hand)
{
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            stage();
            hand();
        } else {
            hand();
            stage();
        }
    }
}

// --- time to text ---------------------------------------------------------

bool waitFor(const std::function<bool()> &done, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Seconds from the job's admission to the start of its transcription.
double jobTimeToText(const MediaItem &source)
{
    QTemporaryDir root;
    Settings settings(root.filePath("settings.ini"));
    ProjectStore store(root.path(), settings);
    Pipeline pipeline;
    ToastCenter toasts;
    store.setJobQueue(&pipeline);
    pipeline.setStore(&store);
    ProcessingJob::Options options;
    options.settings = &settings;
    auto *job = new ProcessingJob(pipeline, store, toasts, options, &pipeline);
    pipeline.setJobBody([job](Pipeline::Job j) { return job->process(j); });
    const QUuid project = store.createProject(QStringLiteral("Bench")).id;
    MediaItem item = source;
    item.id = QUuid::createUuid();
    QElapsedTimer clock;
    double reached = -1;
    QObject::connect(&store, &ProjectStore::mediaChanged, &store, [&](const QUuid &p, const QUuid &m) {
        const auto media = store.media(p, m);
        if (media && media->status == MediaStatus::Transcribing && reached < 0) {
            reached = double(clock.nsecsElapsed()) / 1e9;
            pipeline.cancel(m); // what follows is not measured here
        }
    });
    clock.start();
    store.addMedia(item, project);
    if (!waitFor([&] { return !pipeline.isActive(); }, 3600 * 1000) || reached < 0)
        throw std::runtime_error("the job did not reach its transcription");
    return reached;
}

// The same commands by hand: the working WAV, then the speech detector.
double byHandTimeToText(const MediaItem &source)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath("audio16k.wav");
    const Engines::Detector detector = Engines::speechDetector();
    return seconds([&] {
        run(Tools::find("ffmpeg", "bin/ffmpeg"), Proxy::wavArguments(source, wav));
        run(detector.program.path, SpeechDetection::detectorArguments(wav, detector.model));
    });
}

void BM_TimeToText(benchmark::State &state)
{
    const MediaItem source = itemFor(video(30));
    std::vector<double> job, hand, ratio;
    for (auto _ : state) {
        pairs(
            kPairs, [&] { job.push_back(jobTimeToText(source)); },
            [&] { hand.push_back(byHandTimeToText(source)); });
        state.SetIterationTime(Spread::of(job).median);
    }
    for (size_t i = 0; i < job.size(); ++i)
        ratio.push_back(job[i] / hand[i]);
    report(state, "time_to_text_s", job);
    report(state, "by_hand_s", hand);
    report(state, "ratio", ratio);
}

// --- proxy CPU -------------------------------------------------------------

void BM_ProxyCpu(benchmark::State &state)
{
    const MediaItem source = itemFor(video(30));
    const double length = source.info.duration;
    const QString ffmpeg = Tools::find("ffmpeg", "bin/ffmpeg");
    std::vector<double> stage, hand, ratio;
    for (auto _ : state) {
        pairs(
            kPairs,
            [&] {
                QTemporaryDir dir;
                Proxy::Callbacks callbacks;
                callbacks.progress = [](double) {};
                stage.push_back(childCpu([&] { runToEnd([&] { return Proxy::buildProxy(source, dir.path(), callbacks); }); })
                                / length);
            },
            [&] {
                QTemporaryDir dir;
                hand.push_back(childCpu([&] { run(ffmpeg, Proxy::proxyArguments(source, dir.filePath("partial-proxy.mov"))); })
                               / length);
            });
        QTemporaryDir dir;
        const double fallback =
            childCpu([&] {
                run(ffmpeg, Proxy::proxyArguments(source, dir.filePath("partial-proxy.mov"), Proxy::Encoding::Fallback));
            })
            / length;
        state.counters["export_settings_cpu_per_s"] = fallback;
        std::printf("export settings (-preset fast -crf 26): %.3f CPU-s per second of video\n", fallback);
        state.SetIterationTime(Spread::of(stage).median * length);
    }
    for (size_t i = 0; i < stage.size(); ++i)
        ratio.push_back(stage[i] / hand[i]);
    report(state, "stage_cpu_per_s", stage);
    report(state, "by_hand_cpu_per_s", hand);
    report(state, "ratio", ratio);
}

// --- speech map step -------------------------------------------------------

QString workingWav(int minutes)
{
    return kept(QDir(work()).filePath(QStringLiteral("audio16k-%1min.wav").arg(minutes)), [&](const QString &partial) {
        run("sox", {dialogue(60), "-r", "16000", "-c", "1", "-b", "16", partial, "repeat", QString::number(minutes - 1)});
    });
}

void BM_SpeechMapStep(benchmark::State &state)
{
    const QString wav = workingWav(10);
    const double length = SpeechDetection::wavSeconds(wav);
    const Engines::Detector detector = Engines::speechDetector();
    std::vector<double> stage, hand, ratio, writing;
    for (auto _ : state) {
        pairs(
            kPairs,
            [&] {
                QTemporaryDir dir;
                stage.push_back(seconds([&] {
                    runToEnd([&]() -> QCoro::Task<void> {
                        ToolProcess process;
                        const auto regions = co_await SpeechDetection::detectSpeech(
                            process, detector.program.path, detector.model, wav, length);
                        const auto groups = QualityControl::pieces(regions, 10.0);
                        QStringList paths;
                        for (qsizetype i = 0; i < groups.size(); ++i)
                            paths.append(dir.filePath(QStringLiteral("piece%1.wav").arg(i)));
                        writing.push_back(seconds([&] {
                            QualityControl::writeSpeechWavs(wav, regions, dir.filePath("speech16k.wav"), groups, paths);
                        }));
                    });
                }));
            },
            [&] {
                hand.push_back(seconds(
                    [&] { run(detector.program.path, SpeechDetection::detectorArguments(wav, detector.model)); }));
            });
        state.SetIterationTime(Spread::of(stage).median);
    }
    for (size_t i = 0; i < stage.size(); ++i)
        ratio.push_back(stage[i] / hand[i]);
    std::printf("detector: %s\n", qPrintable(detector.program.label));
    report(state, "stage_s", stage);
    report(state, "by_hand_s", hand);
    report(state, "ratio", ratio);
    // The step's own work: the speech-only WAV and its pieces.
    report(state, "own_write_s", writing);
}

// --- peak memory against length -------------------------------------------

qint64 statusKb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak resident memory above the current one while `work` runs, in MB.
double peakMb(const std::function<void()> &work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5"); // resets the peak
        clear.close();
    }
    const qint64 base = statusKb("VmRSS:");
    work();
    return double(statusKb("VmHWM:") - base) / 1024.0;
}

void BM_SpeechWavPeak(benchmark::State &state)
{
    const int minutes = int(state.range(0));
    const QString wav = workingWav(minutes);
    const double length = SpeechDetection::wavSeconds(wav);
    // Speech of 2.5 s every 4 s.
    QList<QualityControl::Region> regions;
    for (double t = 0.5; t + 2.5 < length; t += 4)
        regions.append({t, t + 2.5});
    const auto groups = QualityControl::pieces(regions, 10.0);
    for (auto _ : state) {
        QTemporaryDir dir;
        QStringList paths;
        for (qsizetype i = 0; i < groups.size(); ++i)
            paths.append(dir.filePath(QStringLiteral("piece%1.wav").arg(i)));
        const double streamed = peakMb(
            [&] { QualityControl::writeSpeechWavs(wav, regions, dir.filePath("speech16k.wav"), groups, paths); });
        const double whole = peakMb([&] {
            const std::vector<qint16> samples = Wav::read16(wav);
            QualityControl::writeSpeechWav(samples, regions, dir.filePath("speech16k.wav"));
            for (qsizetype i = 0; i < groups.size(); ++i)
                QualityControl::writeSpeechWav(samples, groups[i], paths[i]);
        });
        state.counters["streamed_peak_MB"] = streamed;
        state.counters["whole_file_peak_MB"] = whole;
        std::printf("%d min: streamed peak %.1f MB, whole-file peak %.1f MB\n", minutes, streamed, whole);
    }
}

void registerBenchmarks(int, char **)
{
    benchmark::RegisterBenchmark("time_to_text/BM_TimeToText", BM_TimeToText)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("time_to_text/BM_ProxyCpu", BM_ProxyCpu)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("time_to_text/BM_SpeechMapStep", BM_SpeechMapStep)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("time_to_text/BM_SpeechWavPeak", BM_SpeechWavPeak)
        ->Arg(10)
        ->Arg(60)
        ->Arg(120)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
}

} // namespace TimeToTextBench
