// The transcription stage around the real whisper-cli (as scripts/setup
// builds it) on a speech WAV with upstream's test model, against the bare
// command with the same arguments, in alternating pairs. The program's time
// is the floor; the stage (runner, progress saved into the project as the job
// saves it, JSON results read back) should stay at or under 1.05 times it.
//
// --seconds=N changes the recording's length (default 60, at most 120);
// --pairs=N the number of pairs (default and least 3).

#include "BenchTools.h"
#include "RatioReporter.h"
#include "StageRun.h"
#include "base/Settings.h"
#include "model/ProjectStore.h"
#include "pipeline/Engines.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Transcription.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace TranscribeStageBench {

double g_seconds = 60;

QString enginesDir()
{
    return Engines::Places::standard().enginesDir;
}

QString program()
{
    return QDir(enginesDir()).filePath(QStringLiteral("bin/whisper-cli"));
}

QString model()
{
    return QDir(enginesDir()).filePath(QStringLiteral("test-models/for-tests-ggml-tiny.bin"));
}

// espeak-ng speech repeated to the wanted length, 16 kHz mono; kept between runs.
QString speechWav()
{
    const QString path =
        QDir::temp().filePath(QStringLiteral("palomet-bench-speech-%1s.wav").arg(qRound(g_seconds)));
    return BenchTools::kept(path, [](const QString &partial) {
        const QString voice = partial + QStringLiteral(".voice.wav");
        BenchTools::run(QStringLiteral("espeak-ng"),
                        {"-v", "en-us", "-w", voice,
                         "Thank you for coming. Could you tell me how the factory changed during the years you "
                         "worked there?"});
        BenchTools::run(QStringLiteral("ffmpeg"),
                        {"-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "-1", "-i", voice, "-t",
                         QString::number(g_seconds), "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", partial});
        QFile::remove(voice);
    });
}

QList<Transcription::Piece> pieces(const QString &dir)
{
    QDir().mkpath(dir);
    const QString wav = QDir(dir).filePath(QStringLiteral("audio16k.wav"));
    QFile::remove(wav);
    QFile::copy(speechWav(), wav);
    return {{wav, QualityControl::SpeechMap({{0.0, g_seconds}})}};
}

const ActiveModel kModel{model(), QStringLiteral("tiny")};
int g_pairs = 3;

// Stage and bare command alternately, each on its own copy of the WAV. The
// stage saves its progress into a project as the job does: shown at once,
// written coalesced; the saves still pending when the program ends count.
void BM_TranscribeStageAgainstBare(benchmark::State &state)
{
    if (!QFileInfo(program()).isExecutable() || !QFile::exists(model())) {
        state.SkipWithError("whisper.cpp was not built (scripts/build-engines): nothing to measure");
        return;
    }
    QTemporaryDir root;
    Settings settings(root.filePath(QStringLiteral("settings.ini")));
    ProjectStore store(root.path(), settings);
    const QUuid project = store.createProject(QStringLiteral("Bench")).id;
    MediaItem item;
    store.addMedia(item, project);
    const QList<Transcription::Piece> stageInput = pieces(root.filePath(QStringLiteral("stage")));
    const QList<Transcription::Piece> bareInput = pieces(root.filePath(QStringLiteral("bare")));
    const QStringList bareArgs =
        Transcription::transcribeArguments(kModel, QStringLiteral("en"),
                                           Transcription::threadCount(Tools::performanceCores()), bareInput);
    int updates = 0;
    const auto stage = [&] {
        return seconds([&] {
            ToolProcess process;
            const auto progress = [&](double p) {
                ++updates;
                store.mutateMedia(project, item.id, true, [p](MediaItem &m) { m.progress = p; });
            };
            runToEnd([&]() -> QCoro::Task<void> {
                co_await Transcription::transcribe(process, program(), stageInput, kModel, QStringLiteral("en"),
                                                   progress);
            });
            store.flushAll();
            ProjectStore::waitForSaves();
        });
    };
    const auto bare = [&] {
        QFile::remove(bareInput.first().wav + QStringLiteral(".json"));
        return seconds([&] { BenchTools::run(program(), bareArgs); });
    };
    for (auto _ : state) {
        try {
            const Pairs pairs = alternate(g_pairs, stage, bare);
            state.SetIterationTime(std::accumulate(pairs.stage.begin(), pairs.stage.end(), 0.0));
            report(state, pairs, QStringLiteral("%1 s of speech, transcription stage / bare whisper-cli")
                                     .arg(g_seconds).toStdString(), 1.05);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
    }
    state.counters["progress_values"] = updates;
}

// The speech WAV is made by pieces(), before anything is measured.
void registerBenchmarks(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::clamp(std::atof(argv[i] + 10), 1.0, 120.0);
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            g_pairs = std::max(3, std::atoi(argv[i] + 8));
    }
    benchmark::RegisterBenchmark("transcribe_stage/BM_TranscribeStageAgainstBare", BM_TranscribeStageAgainstBare)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
}

} // namespace TranscribeStageBench
