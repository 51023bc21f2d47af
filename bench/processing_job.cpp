// A full processing job on a generated two-voice recording, with the engines
// the application finds (the recogniser's stand-in in its scripted mode; the
// real speech detector when set-up installed it). The runner reports every
// program it starts, by the absolute path the application uses, with its
// start and end, so the job's own work (store writes, WAV writing, parsing,
// paragraphs) is the wall time that no program covers; a program's own
// start-up counts as the program's. Goal: at most 5 % on top of the programs.
// Run with 0 and with 10 items already transcribed in the project (three
// hours of words each, translated), whose document every save of the job
// rewrites; each case runs at least three times and gives min / median / max
// of the job's own share. "main_stall_s" adds up the times the main thread
// was held for more than 20 ms.
//
// --seconds=N changes the recording's length (default 120, at most 600);
// --runs=N the runs per case (default and least 3).
#include "BenchProjects.h"
#include "BenchTools.h"
#include "JobRig.h"
#include "RatioReporter.h"

#include "base/Settings.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"
#include "pipeline/ToolProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ProcessingJobBench {

double g_seconds = 120;
int g_runs = 3;

QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

struct ProgramRun {
    QString name;
    qint64 start = 0, end = 0;
};

// Every program the runner started, as it reported it.
QList<ProgramRun> &programRuns()
{
    static QList<ProgramRun> runs;
    return runs;
}

struct Interval {
    qint64 start = 0, end = 0;
};

struct ProgramTime {
    double covered = 0;            // seconds when at least one program ran
    double sum = 0;                // the runs' wall times added up
    QMap<QString, double> byName;  // seconds per program
};

ProgramTime programTime()
{
    QList<Interval> runs;
    ProgramTime out;
    for (const ProgramRun &run : std::as_const(programRuns())) {
        runs.append({run.start, run.end});
        out.byName[QFileInfo(run.name).fileName()] += double(run.end - run.start) / 1e9;
    }
    std::sort(runs.begin(), runs.end(), [](const Interval &a, const Interval &b) { return a.start < b.start; });
    double sum = 0, covered = 0;
    qint64 reach = 0;
    for (const Interval &r : runs) {
        sum += double(r.end - r.start);
        const qint64 begin = std::max(r.start, reach);
        if (r.end > begin)
            covered += double(r.end - begin);
        reach = std::max(reach, r.end);
    }
    out.covered = covered / 1e9;
    out.sum = sum / 1e9;
    return out;
}

void BM_FullJob(benchmark::State &state)
{
    const QString source = BenchTools::interview(work().path(), qRound(g_seconds));
    qputenv("PL_STANDIN_SCRIPT", QFile::encodeName(BenchTools::standinScript(work().path())));
    ToolProcess::setRunObserver([](const QString &program, qint64 start, qint64 end) {
        programRuns().append({program, start, end});
    });
    const SourceInfo info = QCoro::waitFor(MediaProbe::probe(source)).info;
    std::vector<double> ownPct;
    for (auto _ : state) {
        programRuns().clear();
        QTemporaryDir root;
        // The project with its transcribed items, as a previous run left it.
        const Project existing = BenchProjects::project("Bench", int(state.range(0)));
        {
            const QString folder = QDir(root.path()).filePath("Projects/" + ProjectFolders::idText(existing.id));
            QDir().mkpath(folder);
            QFile file(QDir(folder).filePath("project.json"));
            file.open(QIODevice::WriteOnly);
            file.write(Json::writeProject(existing));
        }
        JobRig rig(root.path());
        ProjectStore &store = rig.store;
        const QUuid project = existing.id;
        MediaItem item;
        item.name = "interview";
        item.sourcePath = source;
        item.info = info;
        item.audio = AudioChoice{0, std::nullopt, 1, "pcm_s16le", "Stream 1"};
        item.speakerCount = 2;
        item.proxyFileName = "proxy.m4a";

        int saves = 0;
        QObject::connect(&store, &ProjectStore::saved, &store, [&saves] { ++saves; });
        // A 10 ms heartbeat: any lateness beyond 20 ms is time the main
        // thread (the interface) was held.
        double stalled = 0;
        QElapsedTimer beat;
        QTimer heart;
        heart.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heart, &QTimer::timeout, &heart, [&] {
            const double late = double(beat.nsecsElapsed()) / 1e9 - 0.010;
            if (late > 0.020)
                stalled += late;
            beat.restart();
        });
        beat.start();
        heart.start(10);
        QElapsedTimer timer;
        timer.start();
        store.addMedia(item, project);
        rig.waitUntilIdle();
        const double total = double(timer.nsecsElapsed()) / 1e9;
        const ProgramTime programs = programTime();
        const double covered = programs.covered;
        const auto done = store.media(project, item.id);
        if (!done || done->status != MediaStatus::Ready) {
            state.SkipWithError("the job did not end ready");
            break;
        }
        state.SetIterationTime(total);
        state.counters["programs_s"] = covered;
        state.counters["programs_sum_s"] = programs.sum;
        for (auto it = programs.byName.cbegin(); it != programs.byName.cend(); ++it)
            state.counters[it.key().left(12).toStdString() + "_s"] = it.value();
        state.counters["own_s"] = total - covered;
        ownPct.push_back(100.0 * (total - covered) / std::max(covered, 1e-9));
        state.counters["own_pct"] = ownPct.back();
        state.counters["saves"] = saves;
        state.counters["main_stall_s"] = stalled;
        state.counters["peak_MB"] = BenchProjects::peakMB();
        std::printf("  run %zu: job %.2f s, programs %.2f s, own %.3f %%\n", ownPct.size(), total, covered,
                    ownPct.back());
        std::fflush(stdout);
    }
    ToolProcess::setRunObserver({});
    const Spread own = Spread::of(ownPct);
    state.counters["own_pct_min"] = own.min;
    state.counters["own_pct_median"] = own.median;
    state.counters["own_pct_max"] = own.max;
    std::printf("%.0f s recording, %d transcribed items beside it: the job's own share min/median/max "
                "%.3f / %.3f / %.3f %% of the programs' time (goal <= 5 %%), %zu runs\n",
                g_seconds, int(state.range(0)), own.min, own.median, own.max, ownPct.size());
    std::fflush(stdout);
}

void registerBenchmarks(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::clamp(std::atof(argv[i] + 10), 10.0, 600.0);
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            g_runs = std::max(3, std::atoi(argv[i] + 7));
    }
    benchmark::RegisterBenchmark("processing_job/BM_FullJob", BM_FullJob)
        ->Arg(0)
        ->Arg(10)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(g_runs);
}

} // namespace ProcessingJobBench
