// The editor opening a document with a great many speakers (100,000, as a
// speaker detection gone wild leaves), on its speakers tab: the project file
// read, the editor screen made, shown up to its first painted frame, the
// side panel scrolled to the end and painted, and closed (goal: under 2 s),
// against the same document with 10 speakers (the anchor), in alternating
// pairs. "ratio" is the large case's time over the anchor's; the large
// case's own seconds are "open_close_s".
//
// --speakers=N changes the large case (default 100,000); --pairs=N the pairs
// (default and least 3).

#include "ScreenBench.h"
#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"
#include "model/ProjectStore.h"
#include "ui/editor/EditorContext.h"
#include "ui/editor/EditorScreen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// One media item whose speakers each speak one short paragraph, the last
// ones none (a detection that found many voices and kept few turns).
Project document(int speakers)
{
    Project p;
    p.name = QStringLiteral("Assemblée");
    p.created = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    p.modified = p.created;
    MediaItem m;
    m.name = QStringLiteral("Assemblée générale.wav");
    m.sourcePath = QStringLiteral("/media/disk/Assemblée générale.wav");
    m.info.container = QStringLiteral("wav");
    m.info.duration = 3600;
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("00:00:00:00");
    m.status = MediaStatus::Ready;
    Transcript t;
    t.language = QStringLiteral("fr");
    for (int i = 0; i < speakers; ++i) {
        const QString id = QStringLiteral("S%1").arg(i + 1);
        m.speakers.append({id, QStringLiteral("Locuteur %1").arg(i + 1), i});
        if (i < 200) {
            Paragraph para;
            para.speakerID = id;
            const double start = i * 10.0;
            para.words = {Word{QStringLiteral("Bonjour"), start, start + 0.5, false, std::nullopt},
                          Word{QStringLiteral("à"), start + 0.6, start + 0.7, false, std::nullopt},
                          Word{QStringLiteral("tous."), start + 0.8, start + 1.2, false, std::nullopt}};
            t.paragraphs.append(para);
        }
    }
    m.transcript = t;
    m.added = p.created;
    p.media << m;
    return p;
}

struct Setup {
    QTemporaryDir dir;
    QString root;
    QUuid project;
    QUuid media;

    explicit Setup(int speakers)
    {
        const Project p = document(speakers);
        project = p.id;
        media = p.media.first().id;
        root = dir.filePath(QStringLiteral("root"));
        const QString folder = root + QStringLiteral("/Projects/") + ProjectFolders::idText(p.id);
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("project.json")));
        file.open(QIODevice::WriteOnly);
        file.write(Json::writeProject(p));
    }
};

// The file read, the screen made on the speakers tab, painted, the panel
// scrolled to its end and painted, closed and gone.
double openAndClose(Setup &setup)
{
    return seconds([&] {
        Settings settings(setup.dir.filePath(QStringLiteral("settings.conf")));
        ProjectStore store(setup.root, settings);
        ToastCenter toasts;
        AppModel model(store, toasts);
        EditorController editor(store, settings);
        SourceAvailability sources{[](const QString &) { return true; }};
        store.setSelectedProjectID(setup.project);
        store.setSelectedMediaID(setup.media);
        ScreenBench::showScrollAndClose(
            new EditorScreen(0, EditorContext{store, model, editor, sources, settings, setup.project, setup.media}),
            QSize(1400, 900));
        editor.close();
        ScreenBench::settle();
    });
}

} // namespace

int main(int argc, char **argv)
{
    return ScreenBench::main(argc, argv,
                             {"BM_EditorWithManySpeakers", "--speakers=", "speakers", 100000, 10, [](int speakers) {
                                  auto setup = std::make_shared<Setup>(speakers);
                                  return std::function<double()>([setup] { return openAndClose(*setup); });
                              }});
}
