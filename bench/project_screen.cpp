// The project screen of a large project: the screen made, shown up to its
// first painted frame, scrolled to the end, and closed, with 5,000 media items
// (goal: under 2 s) against the same with 10 (the anchor), in alternating
// pairs. "ratio" is the large case's time over the anchor's; the large case's
// own seconds are "open_close_s".
//
// --items=N changes the large case (default 5,000); --pairs=N the pairs
// (default and least 3).

#include "ScreenBench.h"
#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "ui/shell/ProjectScreen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace ProjectScreenBench {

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

// Made, painted, scrolled to the end and painted, closed and gone.
double openAndClose(Setup &setup)
{
    return seconds([&] {
        ScreenBench::showScrollAndClose(new ProjectScreen(*setup.store, *setup.model, setup.pipeline, setup.toasts,
                                                          setup.sources, setup.project),
                                        QSize(1200, 800));
        ScreenBench::settle();
    });
}

void registerBenchmarks(int argc, char **argv)
{
    ScreenBench::registerCase(argc, argv,
                              {"project_screen/BM_ProjectScreenOpenAndClose", "--items=", "items", 5000, 10,
                               [](int items) {
                                   auto setup = std::make_shared<Setup>(items);
                                   return std::function<double()>([setup] { return openAndClose(*setup); });
                               }});
}

} // namespace ProjectScreenBench
