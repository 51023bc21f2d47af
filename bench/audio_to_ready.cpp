// A sound-only recording from its import to "ready", against the same
// programs run by hand one after the other, in alternating pairs (job first,
// then by hand first), each figure given as min / median / max.
//
// The recording is the generated two-voice interview (BenchTools) looped to
// 30 minutes, a mono WAV as a recorder writes it; speakers are detected, the
// language is given, and the recogniser is the development engine in its
// scripted mode (as bench/processing_job), so what is timed is the proxy,
// the working audio, speech detection and speaker detection with the job's
// own work between them.
//
// - ready: the job from admission to "ready" against, by hand, the working
//   WAV, the AAC proxy, the speech detector, the recogniser and the speaker
//   program over the working WAV, each run to its end before the next.
// - text: the job from admission to the start of its transcription against
//   the working WAV and the speech detector by hand (what must come first),
//   and against those with the AAC proxy before them (what the text waited
//   for when the proxy came first).
//
// --seconds=N changes the recording's length (default 1800, 60 to 7200);
// --pairs=N the number of pairs (default and least 3).

#include "BenchTools.h"
#include "JobRig.h"
#include "Measure.h"
#include "pipeline/Engines.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Proxy.h"
#include "pipeline/Speakers.h"
#include "pipeline/SpeechDetection.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Transcription.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace AudioToReadyBench {

double g_seconds = 1800;
int g_pairs = 3;

QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

MediaItem itemFor(const QString &source)
{
    MediaItem m;
    m.name = QStringLiteral("interview");
    m.sourcePath = source;
    m.info = QCoro::waitFor(MediaProbe::probe(source)).info;
    m.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("PCM s16le"), QStringLiteral("Track 1")};
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("00:00:00:00");
    m.proxyFileName = QStringLiteral("proxy.m4a");
    m.requestedLanguage = QStringLiteral("en");
    m.speakerCount = 2;
    return m;
}

struct JobTimes {
    double text = -1;  // admission to "transcribing"
    double ready = -1; // admission to "ready"
};

JobTimes jobRun(const MediaItem &source)
{
    QTemporaryDir root;
    JobRig rig(root.path());
    const QUuid project = rig.store.createProject(QStringLiteral("Bench")).id;
    MediaItem item = source;
    item.id = QUuid::createUuid();
    JobTimes times;
    QElapsedTimer clock;
    QObject::connect(&rig.store, &ProjectStore::mediaChanged, &rig.store, [&](const QUuid &p, const QUuid &m) {
        const auto media = rig.store.media(p, m);
        if (!media)
            return;
        const double now = double(clock.nsecsElapsed()) / 1e9;
        if (media->status == MediaStatus::Transcribing && times.text < 0)
            times.text = now;
        if (media->status == MediaStatus::Ready && times.ready < 0)
            times.ready = now;
    });
    clock.start();
    rig.store.addMedia(item, project);
    rig.waitUntilIdle();
    const auto done = rig.store.media(project, item.id);
    if (!done || done->status != MediaStatus::Ready || times.text < 0)
        throw std::runtime_error("the job did not end ready: "
                                 + (done ? done->errorMessage.value_or(QString()) : QString()).toStdString());
    return times;
}

struct HandTimes {
    double wav = 0, proxy = 0, detector = 0, recogniser = 0, speakers = 0;
    double all() const { return wav + proxy + detector + recogniser + speakers; }
};

HandTimes byHand(const MediaItem &source, const ActiveModel &model)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("audio16k.wav"));
    const QString ffmpeg = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    const Engines::Detector detector = Engines::speechDetector();
    const QString whisper = Engines::whisper(model.path).path;
    const QString speakers = Tools::find(QStringLiteral("diar/sherpa-onnx-offline-speaker-diarization"),
                                         QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization"));
    const QString segmentation =
        Tools::find(QStringLiteral("diar/segmentation.onnx"), QStringLiteral("sherpa/diar/segmentation.onnx"));
    const QString embedding =
        Tools::find(QStringLiteral("diar/embedding.onnx"), QStringLiteral("sherpa/diar/embedding.onnx"));
    const double length = std::max(source.info.duration, 0.1);
    HandTimes t;
    t.wav = seconds([&] { BenchTools::run(ffmpeg, Proxy::wavArguments(source, wav)); });
    t.proxy = seconds(
        [&] { BenchTools::run(ffmpeg, Proxy::proxyArguments(source, dir.filePath(QStringLiteral("proxy.m4a")))); });
    t.detector =
        seconds([&] { BenchTools::run(detector.program.path, SpeechDetection::detectorArguments(wav, detector.model)); });
    const QList<Transcription::Piece> pieces{{wav, QualityControl::SpeechMap({{0.0, length}})}};
    t.recogniser = seconds([&] {
        BenchTools::run(whisper, Transcription::transcribeArguments(
                                     model, source.requestedLanguage,
                                     Transcription::threadCount(Tools::performanceCores()), pieces));
    });
    t.speakers = seconds([&] {
        BenchTools::run(speakers, Speakers::arguments(segmentation, embedding,
                                                      Speakers::threadCount(Tools::performanceCores()),
                                                      source.speakerCount, wav));
    });
    return t;
}

void report(benchmark::State &state, const char *name, const std::vector<double> &values)
{
    spread(state, name, values);
    const Spread s = Spread::of(values);
    std::printf("%s: min %.3f  median %.3f  max %.3f  (%zu)\n", name, s.min, s.median, s.max, values.size());
    std::fflush(stdout);
}

void BM_AudioToReady(benchmark::State &state)
{
    const QString source = BenchTools::interview(work().path(), qRound(g_seconds));
    qputenv("PL_STANDIN_SCRIPT", QFile::encodeName(BenchTools::standinScript(work().path())));
    const MediaItem item = itemFor(source);
    Settings settings(work().filePath(QStringLiteral("settings.ini")));
    const ActiveModel model = *JobRig::options(settings).model(std::nullopt);
    std::vector<double> jobReady, jobText, handAll, handText, handTextProxyFirst, handProxy;
    std::vector<double> ratioReady, ratioText, ratioTextProxyFirst;
    for (auto _ : state) {
        for (int i = 0; i < g_pairs; ++i) {
            JobTimes job;
            HandTimes hand;
            if (i % 2 == 0) {
                job = jobRun(item);
                hand = byHand(item, model);
            } else {
                hand = byHand(item, model);
                job = jobRun(item);
            }
            jobReady.push_back(job.ready);
            jobText.push_back(job.text);
            handAll.push_back(hand.all());
            handText.push_back(hand.wav + hand.detector);
            handTextProxyFirst.push_back(hand.wav + hand.proxy + hand.detector);
            handProxy.push_back(hand.proxy);
            ratioReady.push_back(job.ready / hand.all());
            ratioText.push_back(job.text / handText.back());
            ratioTextProxyFirst.push_back(job.text / handTextProxyFirst.back());
            std::printf("  pair %d: job ready %.2f s (text from %.2f s); by hand %.2f s (wav %.2f, proxy %.2f, "
                        "detector %.2f, recogniser %.2f, speakers %.2f)\n",
                        i + 1, job.ready, job.text, hand.all(), hand.wav, hand.proxy, hand.detector, hand.recogniser,
                        hand.speakers);
            std::fflush(stdout);
        }
        state.SetIterationTime(Spread::of(jobReady).median);
    }
    std::printf("%.0f s of sound, %d alternating pairs\n", g_seconds, g_pairs);
    report(state, "job_ready_s", jobReady);
    report(state, "by_hand_ready_s", handAll);
    report(state, "ratio_ready", ratioReady);
    report(state, "job_text_s", jobText);
    report(state, "by_hand_text_s", handText);
    report(state, "ratio_text", ratioText);
    report(state, "by_hand_text_proxy_first_s", handTextProxyFirst);
    report(state, "ratio_text_to_proxy_first", ratioTextProxyFirst);
    report(state, "by_hand_proxy_s", handProxy);
}

void registerBenchmarks(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::clamp(std::atof(argv[i] + 10), 60.0, 7200.0);
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            g_pairs = std::max(3, std::atoi(argv[i] + 8));
    }
    benchmark::RegisterBenchmark("audio_to_ready/BM_AudioToReady", BM_AudioToReady)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
}

} // namespace AudioToReadyBench
