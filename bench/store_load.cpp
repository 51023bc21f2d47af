// Start-up load of a projects folder (50 projects x 10 media items x 9,000
// words) against bare QJsonDocument parsing of the same files, and one
// project's save against its bare serialisation.
// Goals: load / parse <= 1.5, save / serialise <= 2.
#include "base/Settings.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"
#include "model/ProjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kProjects = 50;
constexpr int kMedia = 10;
constexpr int kWords = 9000;
constexpr int kWordsPerParagraph = 60;

MediaItem makeMedia(int seed)
{
    MediaItem m;
    m.name = QStringLiteral("Entretien %1.mov").arg(seed);
    m.sourcePath = QStringLiteral("/media/disk/Entretien %1.mov").arg(seed);
    m.info.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    m.info.videoCodec = QStringLiteral("h264");
    m.info.duration = kWords * 0.4;
    m.info.audioStreams = {AudioStreamInfo{0, QStringLiteral("aac"), 2, 48000, QStringLiteral("fra")}};
    m.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC"), QStringLiteral("Piste 1")};
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("10:00:00:00");
    m.status = MediaStatus::Ready;
    m.progress = 1;
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Locuteur 1"), 0},
                  Speaker{QStringLiteral("S2"), QStringLiteral("Locuteur 2"), 1}};
    Transcript t;
    t.language = QStringLiteral("fr");
    static const QStringList vocabulary = {
        QStringLiteral("alors"), QStringLiteral("on"), QStringLiteral("était"), QStringLiteral("à"),
        QStringLiteral("Lyon,"), QStringLiteral("avec"), QStringLiteral("ma"), QStringLiteral("grand-mère"),
        QStringLiteral("qui"), QStringLiteral("racontait"), QStringLiteral("l'été"), QStringLiteral("1962."),
    };
    double time = 0;
    for (int w = 0; w < kWords; ++w) {
        if (w % kWordsPerParagraph == 0) {
            Paragraph p;
            p.speakerID = (w / kWordsPerParagraph) % 2 ? QStringLiteral("S2") : QStringLiteral("S1");
            t.paragraphs << p;
        }
        Word word{vocabulary[(w + seed) % vocabulary.size()], time, time + 0.31, w % 97 == 0, std::nullopt};
        if (w % 41 == 0)
            word.uncertain = true;
        t.paragraphs.last().words << word;
        time += 0.4;
    }
    m.transcript = t;
    return m;
}

// The data root, made once for the whole run.
struct Corpus {
    QTemporaryDir dir;
    QStringList documents;
    qint64 bytes = 0;

    Corpus()
    {
        const QDir projects(QDir(dir.path()).filePath(QStringLiteral("Projects")));
        QDir().mkpath(projects.path());
        for (int i = 0; i < kProjects; ++i) {
            Project p;
            p.name = QStringLiteral("Projet %1").arg(i);
            for (int m = 0; m < kMedia; ++m)
                p.media << makeMedia(i * kMedia + m);
            const QString folder = projects.filePath(ProjectFolders::idText(p.id));
            QDir().mkpath(folder);
            const QString path = QDir(folder).filePath(QStringLiteral("project.json"));
            QFile file(path);
            const QByteArray bytes = Json::writeProject(p);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::abort();
            documents << path;
            this->bytes += bytes.size();
        }
    }
    static Corpus &shared()
    {
        static Corpus corpus;
        return corpus;
    }
};

void StoreLoad(benchmark::State &state)
{
    Corpus &corpus = Corpus::shared();
    Settings settings(QDir(corpus.dir.path()).filePath(QStringLiteral("settings.conf")));
    for (auto _ : state) {
        auto store = std::make_unique<ProjectStore>(corpus.dir.path(), settings);
        state.PauseTiming(); // the store's destruction is not start-up
        if (store->projects().size() != kProjects)
            state.SkipWithError("projects missing");
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}

void BareParse(benchmark::State &state)
{
    Corpus &corpus = Corpus::shared();
    for (auto _ : state) {
        for (const QString &path : std::as_const(corpus.documents)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
            benchmark::DoNotOptimize(doc.isObject());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}

struct OneProject {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};
    ProjectStore store{dir.path(), settings};
    QUuid id;
    OneProject()
    {
        id = store.createProject(QStringLiteral("Un projet")).id;
        for (int m = 0; m < kMedia; ++m)
            store.addMedia(makeMedia(m), id);
    }
};

void ProjectSave(benchmark::State &state)
{
    static OneProject one;
    int round = 0;
    for (auto _ : state)
        one.store.mutateMedia(one.id, one.store.project(one.id)->media.first().id, false,
                              [&round](MediaItem &m) { m.details = QString::number(++round); });
}

void BareSerialise(benchmark::State &state)
{
    Project p;
    for (int m = 0; m < kMedia; ++m)
        p.media << makeMedia(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::writeProject(p));
}

// What the disk alone costs: the same document written atomically (QSaveFile
// forces it to disk before renaming), without the store around it.
void BareWrite(benchmark::State &state)
{
    Project p;
    for (int m = 0; m < kMedia; ++m)
        p.media << makeMedia(m);
    const QByteArray bytes = Json::writeProject(p);
    QTemporaryDir dir;
    for (auto _ : state) {
        QSaveFile file(dir.filePath(QStringLiteral("project.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
}

// Keeps the mean wall time of each benchmark to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred && run.iterations > 0)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void printRatio(const char *label, const std::string &a, const std::string &b, double goal) const
    {
        const auto x = times.find(a), y = times.find(b);
        if (x == times.end() || y == times.end() || y->second <= 0)
            return;
        const double ratio = x->second / y->second;
        std::printf("%-28s %.2f (goal <= %.1f) %s\n", label, ratio, goal, ratio <= goal ? "ok" : "OVER");
    }
};

} // namespace

BENCHMARK(StoreLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BareParse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ProjectSave)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BareSerialise)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BareWrite)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("load / bare parse:", "StoreLoad", "BareParse", 1.5);
    reporter.printRatio("save / bare serialisation:", "ProjectSave", "BareSerialise", 2.0);
    const auto &t = reporter.times;
    if (t.count("ProjectSave") && t.count("BareSerialise") && t.count("BareWrite"))
        std::printf("save / (serialise + atomic write): %.2f\n",
                    t.at("ProjectSave") / (t.at("BareSerialise") + t.at("BareWrite")));
    benchmark::Shutdown();
    return 0;
}
