// The transcription stage around the real whisper-cli (as scripts/setup
// builds it) on a 10-minute speech WAV with upstream's test model, against
// the bare command with the same arguments. The program's time is the floor;
// the stage (runner, progress lines saved into the project at once, JSON
// results read back) should stay at or under 1.05 times it.
//
// --seconds=N changes the recording's length (default 600).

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

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

double g_seconds = 600;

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

void run(const QString &exe, const QStringList &args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(exe, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("cannot run " + exe).toStdString());
}

// espeak-ng speech repeated to the wanted length, 16 kHz mono; kept between runs.
QString speechWav()
{
    const QString path =
        QDir::temp().filePath(QStringLiteral("palomet-bench-speech-%1s.wav").arg(qRound(g_seconds)));
    if (QFile::exists(path))
        return path;
    const QString voice = path + QStringLiteral(".voice.wav");
    run(QStringLiteral("espeak-ng"),
        {"-v", "en-us", "-w", voice,
         "Thank you for coming. Could you tell me how the factory changed during the years you worked there?"});
    const QString partial = path + QStringLiteral(".part.wav");
    run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "-1", "-i", voice,
                                   "-t", QString::number(g_seconds), "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le",
                                   partial});
    QFile::remove(voice);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot make the benchmark recording");
    return path;
}

QList<Transcription::Piece> pieces(const QString &dir)
{
    const QString wav = QDir(dir).filePath(QStringLiteral("audio16k.wav"));
    QFile::remove(wav);
    QFile::copy(speechWav(), wav);
    return {{wav, QualityControl::SpeechMap({{0.0, g_seconds}})}};
}

const ActiveModel kModel{model(), QStringLiteral("tiny")};

void BM_TranscribeStage(benchmark::State &state)
{
    QTemporaryDir root;
    Settings settings(root.filePath(QStringLiteral("settings.ini")));
    ProjectStore store(root.path(), settings);
    const QUuid project = store.createProject(QStringLiteral("Bench")).id;
    MediaItem item;
    store.addMedia(item, project);
    const QList<Transcription::Piece> input = pieces(root.path());
    int updates = 0;
    for (auto _ : state) {
        ToolProcess process;
        // As the job does: every progress value saved at once.
        const auto progress = [&](double p) {
            ++updates;
            store.mutateMedia(project, item.id, false, [p](MediaItem &m) { m.progress = p; });
        };
        try {
            runToEnd([&]() -> QCoro::Task<void> {
                co_await Transcription::transcribe(process, program(), input, kModel, QStringLiteral("en"), progress);
            });
        } catch (const std::exception &) {
            state.SkipWithError("the stage failed");
        }
    }
    state.counters["progress_saves"] = updates;
}

void BM_BareCommand(benchmark::State &state)
{
    QTemporaryDir root;
    const QList<Transcription::Piece> input = pieces(root.path());
    const QStringList args =
        Transcription::transcribeArguments(kModel, QStringLiteral("en"),
                                           Transcription::threadCount(Tools::performanceCores()), input);
    for (auto _ : state) {
        QFile::remove(input.first().wav + QStringLiteral(".json"));
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program(), args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError("whisper-cli failed");
    }
}

BENCHMARK(BM_TranscribeStage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_BareCommand)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::max(1.0, std::atof(argv[i] + 10));
    }
    benchmark::Initialize(&argc, argv);
    if (!QFileInfo(program()).isExecutable() || !QFile::exists(model())) {
        std::fprintf(stderr, "whisper.cpp was not built (scripts/build-engines): nothing to measure\n");
        return 0;
    }
    speechWav();
    RatioReporter reporter("BM_TranscribeStage", "BM_BareCommand", [](double stage, double bare) {
        std::printf("%.0f s of speech: stage %.2f s, bare whisper-cli %.2f s, ratio %.3f (goal <= 1.05)\n",
                    g_seconds, stage, bare, stage / bare);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
