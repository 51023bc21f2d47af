// The editor on a document with a great many speakers (100,000, as a
// speaker detection gone wild leaves), on its speakers tab, scrolled by the
// wheel to the very last speaker: real wheel events to the window, a page
// per notch (Ctrl), each notch handled before the next (a queued event
// posted before it must have come through, or the run stops and says so).
// The figure is the time per notch (goal: under 1/60 s, a frame), against
// the same journey through 1,000 speakers (the anchor) in alternating pairs:
// "ratio" near 1 means the wheel costs the same whatever the length of the
// list. The editor's opening and closing are left out of the figure.
//
// --speakers=N changes the large case (default 100,000); --pairs=N the pairs
// (default and least 3).

#include "Measure.h"
#include "RatioReporter.h"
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
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The entry by which the platform plugin hands Qt a turn of the wheel (QtGui exports it).
class QWindowSystemInterface
{
public:
    static bool handleWheelEvent(QWindow *window, const QPointF &local, const QPointF &global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

namespace EditorSpeakersBench {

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

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Seconds per notch of the wheel, a page a notch, from the top of the
// speakers panel to its last speaker.
double wheelToTheEnd(Setup &setup)
{
    Settings settings(setup.dir.filePath(QStringLiteral("settings.conf")));
    ProjectStore store(setup.root, settings);
    ToastCenter toasts;
    AppModel model(store, toasts);
    EditorController editor(store, settings);
    SourceAvailability sources{[](const QString &) { return true; }};
    store.setSelectedProjectID(setup.project);
    store.setSelectedMediaID(setup.media);
    auto *screen = new EditorScreen(0, EditorContext{store, model, editor, sources, settings, setup.project, setup.media});
    screen->resize(1400, 900);
    screen->show();
    settle();
    QScrollArea *area = nullptr;
    for (QScrollArea *candidate : screen->findChildren<QScrollArea *>())
        if (candidate->widget() && QByteArray(candidate->widget()->metaObject()->className()) == "SpeakersTab")
            area = candidate;
    if (!area) {
        std::fprintf(stderr, "no speakers panel\n");
        std::exit(1);
    }
    QScrollBar *bar = area->verticalScrollBar();
    const QPoint at = area->viewport()->mapTo(screen, area->viewport()->rect().center());
    int notches = 0;
    bool answered = true;
    const double total = seconds([&] {
        while (bar->value() < bar->maximum() && answered) {
            bool delivered = false;
            QMetaObject::invokeMethod(screen, [&delivered] { delivered = true; }, Qt::QueuedConnection);
            QWindowSystemInterface::handleWheelEvent(screen->windowHandle(), QPointF(at),
                                                     QPointF(screen->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                                                     Qt::ControlModifier, Qt::NoScrollPhase,
                                                     Qt::MouseEventNotSynthesized);
            QCoreApplication::processEvents();
            answered = delivered;
            ++notches;
        }
        settle();
    });
    if (!answered) {
        std::fprintf(stderr, "the window did not answer at notch %d\n", notches);
        std::exit(1);
    }
    screen->close();
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor.close();
    settle();
    return total / std::max(1, notches);
}

void registerBenchmarks(int argc, char **argv)
{
    int speakers = 100000;
    const int anchor = 1000;
    int pairs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--speakers=", 11) == 0)
            speakers = std::max(1, std::atoi(argv[i] + 11));
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            pairs = std::max(3, std::atoi(argv[i] + 8));
    }
    benchmark::RegisterBenchmark("editor_speakers/BM_WheelToTheLastOfManySpeakers",
                                 [=](benchmark::State &state) {
                                     Setup large(speakers);
                                     Setup small(anchor);
                                     const PairNames names{std::to_string(speakers) + " speakers",
                                                           std::to_string(anchor) + " speakers", 2};
                                     Pairs measured;
                                     for (auto _ : state)
                                         measured = alternate(
                                             pairs, [&] { return wheelToTheEnd(large); },
                                             [&] { return wheelToTheEnd(small); }, names);
                                     reportAgainstAnchor(state, measured, names, "wheel notch to the last speaker",
                                                         "wheel_notch_s", 1.0 / 60);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

} // namespace EditorSpeakersBench
