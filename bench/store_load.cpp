// Start-up load of a projects folder of 50, 200 and 500 projects (each three
// items of 9,000 words with a translation, about 5.5 MB of JSON) against a
// bare parallel QJsonDocument parse of the same files on all cores. Each side
// runs in a fresh process, in alternating pairs, so that neither inherits the
// other's memory and a busy machine weighs on both alike; the ratio of each
// pair is reported as min/median/max, with the peak and the resident memory
// after the load. "headers" is what a lighter resident form would keep: the
// same documents read, every transcript dropped once read.
// Then one project's save: what the main thread pays, and the whole write on
// the save thread.
// Goals: load / bare parallel parse <= 1.2 at 500 projects, and linear.
#include "BenchProjects.h"
#include "Measure.h"

#include "base/Settings.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"
#include "model/ProjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace StoreLoadBench {

constexpr int kItems = 3;

// A data root of `count` projects, made once per count for the whole run.
struct Corpus {
    QTemporaryDir dir;
    qint64 bytes = 0;

    explicit Corpus(int count)
    {
        const QDir projects(QDir(dir.path()).filePath(QStringLiteral("Projects")));
        QDir().mkpath(projects.path());
        const Project base = BenchProjects::project(QStringLiteral("Projet"), kItems);
        const QByteArray baseBytes = Json::writeProject(base);
        const QByteArray baseId = ProjectFolders::idText(base.id).toLatin1();
        for (int i = 0; i < count; ++i) {
            const QUuid id = QUuid::createUuid();
            QByteArray bytes = baseBytes;
            bytes.replace(baseId, ProjectFolders::idText(id).toLatin1());
            const QString folder = projects.filePath(ProjectFolders::idText(id));
            QDir().mkpath(folder);
            QFile file(QDir(folder).filePath(QStringLiteral("project.json")));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::abort();
            this->bytes += bytes.size();
        }
    }
    static Corpus &of(int count)
    {
        static std::map<int, std::unique_ptr<Corpus>> corpora;
        auto &corpus = corpora[count];
        if (!corpus)
            corpus = std::make_unique<Corpus>(count);
        return *corpus;
    }
};

// --- The child side: one measured load, printed as "seconds peakMB count" ---

QStringList documents(const QString &root)
{
    QStringList paths;
    const QDir projects(QDir(root).filePath(QStringLiteral("Projects")));
    for (const QString &entry : projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        paths << QDir(projects.filePath(entry)).filePath(QStringLiteral("project.json"));
    return paths;
}

// `work` on every document, spread over every core.
template <class F>
int onAllCores(const QStringList &paths, F work)
{
    std::atomic<int> next{0}, done{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < paths.size(); i = next++) {
                QFile file(paths[i]);
                if (file.open(QIODevice::ReadOnly) && work(file.readAll()))
                    ++done;
            }
        });
    for (auto &thread : threads)
        thread.join();
    return done;
}

// Resident memory of this process now, in MB.
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

int child(const QString &mode, const QString &root)
{
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    static QList<Project> kept; // the headers' resident form, kept to the end
    if (mode == QLatin1String("store")) {
        QTemporaryDir settingsDir;
        Settings settings(settingsDir.filePath(QStringLiteral("settings.conf")));
        auto *store = new ProjectStore(root, settings); // left alive: its end is not the load
        count = int(store->projects().size());
    } else if (mode == QLatin1String("parse")) {
        count = onAllCores(documents(root), [](const QByteArray &bytes) {
            return QJsonDocument::fromJson(bytes).isObject();
        });
    } else if (mode == QLatin1String("headers")) {
        std::mutex lock;
        count = onAllCores(documents(root), [&](const QByteArray &bytes) {
            Project p = Json::readProject(bytes);
            for (MediaItem &m : p.media)
                m.transcript.reset();
            const std::lock_guard<std::mutex> hold(lock);
            kept << std::move(p);
            return true;
        });
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%.6f %.1f %d %.1f\n", seconds, BenchProjects::peakMB(), count, residentMB());
    std::fflush(stdout);
    std::_Exit(0);
}

struct ChildRun {
    double seconds = 0;
    double peakMB = 0;
    int count = 0;
    double residentMB = 0;
};

ChildRun runChild(const char *mode, const QString &root)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(mode), root});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {};
    const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return {};
    return {fields[0].toDouble(), fields[1].toDouble(), fields[2].toInt(), fields[3].toDouble()};
}

void LoadVsParallelParse(benchmark::State &state)
{
    const int count = int(state.range(0));
    Corpus &corpus = Corpus::of(count);
    std::vector<double> ratios;
    double store = 0, parse = 0;
    ChildRun storeMem, parseMem;
    for (auto _ : state) {
        // Alternating pairs: which side goes first changes every pair.
        const bool parseFirst = ratios.size() % 2 == 0;
        const ChildRun first = runChild(parseFirst ? "parse" : "store", corpus.dir.path());
        const ChildRun second = runChild(parseFirst ? "store" : "parse", corpus.dir.path());
        const ChildRun &bare = parseFirst ? first : second;
        const ChildRun &loaded = parseFirst ? second : first;
        if (loaded.count != count || bare.count != count) {
            state.SkipWithError("projects missing");
            return;
        }
        state.SetIterationTime(loaded.seconds);
        store += loaded.seconds;
        parse += bare.seconds;
        ratios.push_back(loaded.seconds / bare.seconds);
        storeMem.peakMB = std::max(storeMem.peakMB, loaded.peakMB);
        storeMem.residentMB = std::max(storeMem.residentMB, loaded.residentMB);
        parseMem.peakMB = std::max(parseMem.peakMB, bare.peakMB);
    }
    const double n = double(state.iterations());
    state.counters["parse_s"] = parse / n;
    spread(state, "ratio", ratios);
    state.counters["store_peak_MB"] = storeMem.peakMB;
    state.counters["store_resident_MB"] = storeMem.residentMB;
    state.counters["parse_peak_MB"] = parseMem.peakMB;
    state.counters["MB_per_s"] = double(corpus.bytes) / 1e6 / (store / n);
    state.SetBytesProcessed(int64_t(state.iterations()) * corpus.bytes);
}

// What a resident form without transcripts would cost to read and keep.
void HeadersOnly(benchmark::State &state)
{
    const int count = int(state.range(0));
    Corpus &corpus = Corpus::of(count);
    ChildRun mem;
    for (auto _ : state) {
        const ChildRun run = runChild("headers", corpus.dir.path());
        if (run.count != count) {
            state.SkipWithError("projects missing");
            return;
        }
        state.SetIterationTime(run.seconds);
        mem.peakMB = std::max(mem.peakMB, run.peakMB);
        mem.residentMB = std::max(mem.residentMB, run.residentMB);
    }
    state.counters["peak_MB"] = mem.peakMB;
    state.counters["resident_MB"] = mem.residentMB;
    state.counters["document_MB"] = double(corpus.bytes) / 1e6;
}

// --- Saves ------------------------------------------------------------------

struct OneProject {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};
    ProjectStore store{dir.path(), settings};
    QUuid id;
    OneProject()
    {
        id = store.createProject(QStringLiteral("Un projet")).id;
        for (int m = 0; m < kItems; ++m)
            store.addMedia(BenchProjects::transcribedItem(m), id);
        ProjectStore::waitForSaves();
    }
    void change(int round)
    {
        store.mutateMedia(id, store.project(id)->media.first().id, false,
                          [round](MediaItem &m) { m.details = QString::number(round); });
    }
};

// What an edit's save holds the interface for: the snapshot and the hand-over.
void SaveOnTheMainThread(benchmark::State &state)
{
    static OneProject one;
    int round = 0;
    for (auto _ : state) {
        one.change(++round);
        state.PauseTiming();
        ProjectStore::waitForSaves();
        state.ResumeTiming();
    }
}

// The whole save: encoding and the atomic write on the save thread.
void SaveWritten(benchmark::State &state)
{
    static OneProject one;
    int round = 0;
    for (auto _ : state) {
        one.change(++round);
        ProjectStore::waitForSaves();
    }
}

void BareSerialise(benchmark::State &state)
{
    const Project p = BenchProjects::project(QStringLiteral("Un projet"), kItems);
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::writeProject(p));
}

// The measured load of a child process this program starts of itself
// ("--child MODE ROOT"); -1 when not asked for one.
int childMain(int argc, char **argv)
{
    if (argc != 4 || std::strcmp(argv[1], "--child") != 0)
        return -1;
    QCoreApplication app(argc, argv);
    return child(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
}

void registerBenchmarks(int, char **)
{
    benchmark::RegisterBenchmark("store_load/LoadVsParallelParse", LoadVsParallelParse)
        ->Arg(50)
        ->Arg(200)
        ->Arg(500)
        ->Iterations(6)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("store_load/HeadersOnly", HeadersOnly)
        ->Arg(500)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("store_load/SaveOnTheMainThread", SaveOnTheMainThread)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1);
    benchmark::RegisterBenchmark("store_load/SaveWritten", SaveWritten)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2)
        ->UseRealTime();
    benchmark::RegisterBenchmark("store_load/BareSerialise", BareSerialise)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2)
        ->UseRealTime();
}

} // namespace StoreLoadBench
