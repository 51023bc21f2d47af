// The project screen of a large project: the screen made, shown up to its
// first painted frame, scrolled to the end, and closed, with 5,000 media items
// (goal: under 2 s) against the same with 10 (the anchor), in alternating
// pairs. "ratio" is the large case's time over the anchor's; the large case's
// own seconds are "open_close_s".
//
// --items=N changes the large case (default 5,000); --pairs=N the pairs
// (default and least 3).

#include "Measure.h"
#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "ui/kit/Theme.h"
#include "ui/shell/ProjectScreen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int g_items = 5000;
int g_pairs = 3;

// Items as an import leaves them, in every status, a few with notes.
Project largeProject(int items)
{
    Project p;
    p.name = QStringLiteral("Archives");
    p.created = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    p.modified = p.created;
    const MediaStatus statuses[] = {MediaStatus::Ready, MediaStatus::Queued, MediaStatus::Transcribing,
                                    MediaStatus::Failed};
    for (int i = 0; i < items; ++i) {
        MediaItem m;
        m.name = QStringLiteral("Entretien %1.mov").arg(i);
        m.sourcePath = QStringLiteral("/media/disk/Entretien %1.mov").arg(i);
        m.info.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        m.info.videoCodec = QStringLiteral("h264");
        m.info.duration = 600 + i;
        m.rate = FrameRate{25, 1, false};
        m.startTimecode = QStringLiteral("10:00:00:00");
        m.status = statuses[i % 4];
        m.progress = 0.4;
        if (i % 7 == 0)
            m.details = QStringLiteral("Tournage du printemps\nDisque B");
        m.added = p.created;
        p.media << m;
    }
    return p;
}

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    ToastCenter toasts;
    std::unique_ptr<AppModel> model;
    Pipeline pipeline;
    SourceAvailability sources{[](const QString &) { return true; }};
    QUuid project;

    explicit Setup(int items)
    {
        const Project p = largeProject(items);
        const QString folder = dir.filePath(QStringLiteral("root/Projects/") + ProjectFolders::idText(p.id));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("project.json")));
        file.open(QIODevice::WriteOnly);
        file.write(Json::writeProject(p));
        file.close();
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.conf")));
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), *settings);
        model = std::make_unique<AppModel>(*store, toasts);
        project = p.id;
        store->setSelectedProjectID(project);
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Made, painted, scrolled to the end and painted, closed and gone.
double openAndClose(Setup &setup)
{
    return seconds([&] {
        auto *screen = new ProjectScreen(*setup.store, *setup.model, setup.pipeline, setup.toasts, setup.sources,
                                         setup.project);
        screen->resize(1200, 800);
        screen->show();
        settle();
        benchmark::DoNotOptimize(screen->grab());
        for (QScrollArea *area : screen->findChildren<QScrollArea *>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle();
        benchmark::DoNotOptimize(screen->grab());
        screen->close();
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    });
}

void BM_OpenAndClose(benchmark::State &state)
{
    Setup large(g_items);
    Setup anchor(10);
    std::vector<double> ratios, times;
    for (auto _ : state) {
        for (int i = 0; i < g_pairs; ++i) {
            double big = 0, small = 0;
            if (i % 2 == 0) {
                big = openAndClose(large);
                small = openAndClose(anchor);
            } else {
                small = openAndClose(anchor);
                big = openAndClose(large);
            }
            times.push_back(big);
            ratios.push_back(big / small);
            std::printf("  pair %d: %d items %.3f s, 10 items %.3f s, ratio %.1f\n", i + 1, g_items, big, small,
                        big / small);
            std::fflush(stdout);
        }
    }
    spread(state, "ratio", ratios);
    spread(state, "open_close_s", times);
    const Spread t = Spread::of(times);
    const Spread r = Spread::of(ratios);
    std::printf("%d items: open, paint, scroll to the end and close min/median/max %.3f / %.3f / %.3f s (goal < 2 s); "
                "ratio to 10 items %.1f / %.1f / %.1f, %zu alternating pairs\n",
                g_items, t.min, t.median, t.max, r.min, r.median, r.max, times.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::registerFonts();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--items=", 8) == 0)
            g_items = std::max(1, std::atoi(argv[i] + 8));
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            g_pairs = std::max(3, std::atoi(argv[i] + 8));
    }
    benchmark::RegisterBenchmark("BM_ProjectScreenOpenAndClose", BM_OpenAndClose)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
