// Reading and writing a large project document (20 media items of 10,000
// words), against a bare QJsonDocument parse or print of the same bytes.
#include "BenchProjects.h"

#include "model/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <chrono>

namespace ProjectJsonBench {

// Twenty items of 10,000 words each set the document's size for both benchmarks.
constexpr int mediaCount = 20;
constexpr int wordsPerMedia = 10000;

MediaItem generatedMedia(int index)
{
    MediaItem m = BenchProjects::transcribedItem(index, wordsPerMedia, false);
    // Each item gets the same QC report, so the document carries one per item beside its
    // transcript.
    m.qc = QCReport{true, 3600.5, 3100.25, 120, std::nullopt, std::nullopt, {}, 435, {}, {}, {}};
    return m;
}

const Project &generatedProject()
{
    // Built once on first use, then shared by both benchmarks, so making the project never falls
    // inside a timed span.
    static const Project project = [] {
        Project p;
        p.name = QStringLiteral("Banc d’essai");
        for (int i = 0; i < mediaCount; ++i)
            p.media.append(generatedMedia(i));
        return p;
    }();
    return project;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Reports per-iteration averages in milliseconds and the ratio of totals: for example, 3 s of ours
// and 1.5 s bare over 100 iterations gives 30 ms, 15 ms and a ratio of 2.
void report(benchmark::State &state, double ours, double bare)
{
    const double n = double(state.iterations());
    state.counters["ms_per_document"] = 1000 * ours / n;
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["ratio"] = ours / bare;
}

void readDocument(benchmark::State &state)
{
    // The bytes are written once, before the loop, and both sides parse these same bytes.
    const QByteArray bytes = Json::writeProject(generatedProject());
    state.counters["megabytes"] = bytes.size() / 1e6;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Project project = Json::readProject(bytes);
        benchmark::DoNotOptimize(project);
        const auto t1 = Clock::now();
        project = {};
        {
            // Released inside the timing, as readProject releases its own parse.
            QJsonDocument document = QJsonDocument::fromJson(bytes);
            benchmark::DoNotOptimize(document);
        }
        const auto t2 = Clock::now();
        ours += seconds(t0, t1);
        bare += seconds(t1, t2);
        // Only our side becomes the iteration time under manual timing; the bare time feeds only
        // the counters.
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, ours, bare);
}

void writeDocument(benchmark::State &state)
{
    const Project &project = generatedProject();
    // Parsed once from our own output, so the bare print serialises the same content that
    // writeProject does.
    const QJsonDocument document = QJsonDocument::fromJson(Json::writeProject(project));
    double ours = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QByteArray written = Json::writeProject(project);
        benchmark::DoNotOptimize(written);
        const auto t1 = Clock::now();
        QByteArray printed = document.toJson();
        benchmark::DoNotOptimize(printed);
        const auto t2 = Clock::now();
        ours += seconds(t0, t1);
        bare += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, ours, bare);
}

void registerBenchmarks(int, char **)
{
    // With manual time, Google Benchmark keeps iterating until at least 2 s of reported time have
    // built up.
    benchmark::RegisterBenchmark("project_json/readDocument", readDocument)
        ->UseManualTime()
        ->MinTime(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("project_json/writeDocument", writeDocument)
        ->UseManualTime()
        ->MinTime(2)
        ->Unit(benchmark::kMillisecond);
}

} // namespace ProjectJsonBench
