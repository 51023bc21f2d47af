// Reading and writing a large project document (20 media items of 10,000
// words), against a bare QJsonDocument parse or print of the same bytes.
#include "model/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int mediaCount = 20;
constexpr int wordsPerMedia = 10000;
constexpr int wordsPerParagraph = 60;

MediaItem generatedMedia(int index)
{
    static const QStringList vocabulary = {
        QStringLiteral("alors"), QStringLiteral("c’était"), QStringLiteral("très"), QStringLiteral("important,"),
        QStringLiteral("pour"), QStringLiteral("nous"), QStringLiteral("à"), QStringLiteral("l’époque."),
        QStringLiteral("Euh"), QStringLiteral("enfin"), QStringLiteral("voilà"), QStringLiteral("réfléchir"),
    };
    MediaItem m;
    m.name = QStringLiteral("Entretien %1.mov").arg(index);
    m.sourcePath = QStringLiteral("/media/archive/Entretien %1.mov").arg(index);
    m.info = SourceInfo{QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"), QStringLiteral("hevc"), QStringLiteral("Main"),
                        1920, 1080, false, {AudioStreamInfo{0, QStringLiteral("aac"), 2, 48000, std::nullopt}},
                        3600.5, FrameRate{25, 1, false}, QStringLiteral("10:00:00:00"), 24000000};
    m.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC"), QStringLiteral("Piste 1")};
    m.startTimecode = QStringLiteral("10:00:00:00");
    m.status = MediaStatus::Ready;
    m.progress = 1;
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Locuteur 1"), 0},
                  Speaker{QStringLiteral("S2"), QStringLiteral("Locuteur 2"), 1}};
    Transcript t;
    t.language = QStringLiteral("fr");
    double time = 0;
    for (int w = 0; w < wordsPerMedia; ++w) {
        if (w % wordsPerParagraph == 0) {
            Paragraph p;
            p.speakerID = (w / wordsPerParagraph) % 2 ? QStringLiteral("S2") : QStringLiteral("S1");
            t.paragraphs.append(p);
        }
        const double start = time + 0.013 * (w % 7);
        time += 0.31 + 0.001 * (w % 13);
        Word word{vocabulary[(w * 7 + index) % vocabulary.size()], start, time, w % 50 == 0, std::nullopt};
        if (w % 23 == 0)
            word.uncertain = true;
        t.paragraphs.last().words.append(word);
    }
    m.transcript = t;
    m.qc = QCReport{true, 3600.5, 3100.25, 120, std::nullopt, std::nullopt, {}, 435};
    return m;
}

const Project &generatedProject()
{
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

void report(benchmark::State &state, double ours, double bare)
{
    const double n = double(state.iterations());
    state.counters["ms_per_document"] = 1000 * ours / n;
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["ratio"] = ours / bare;
}

void readDocument(benchmark::State &state)
{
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
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, ours, bare);
}

void writeDocument(benchmark::State &state)
{
    const Project &project = generatedProject();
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

} // namespace

BENCHMARK(readDocument)->UseManualTime()->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(writeDocument)->UseManualTime()->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
