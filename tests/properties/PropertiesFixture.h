/*
 * A gtest fixture that builds, in a temporary folder, a project store wired to a queue that only
 * records requests, plus an editor controller, a toast center and the settings. SetUp creates
 * "Archives" (other) and then "Interviews" (project), and adds one ready 29.97 fps non-drop item
 * with a French transcript to project. makeModel and stored() read the same store, so a test edits
 * through a model and then checks what was written.
 */
#pragma once

#include "Await.h"
#include "LanguageGuard.h"
#include "WaitFor.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "importer/PropertiesModel.h"
#include "model/JobQueue.h"
#include "model/ProjectStore.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A queue that records requests; items in `busy` are being processed.
class PropertiesQueue : public JobQueue
{
public:
    // One recorded enqueue call; the defaulted == lets a test compare the whole list at once.
    struct Entry {
        QUuid project;
        QUuid media;
        JobMode mode;
        bool operator==(const Entry &) const = default;
    };
    QList<Entry> entries;
    // Media ids that isBusy reports as busy; a test inserts one to make the store refuse a move or
    // to disable actions.
    QSet<QUuid> busy;
    void enqueue(const QUuid &project, const QUuid &media, JobMode mode) override
    {
        entries.append({project, media, mode});
    }
    bool isBusy(const QUuid &media) const override { return busy.contains(media); }
    void cancel(const QUuid &) override {}
    void cancelAll(const QUuid &) override {}
    // Nothing ever runs, so there is never anything to wait for.
    QCoro::Task<void> waitUntilIdle(const QUuid &) override { co_return; }
};

// Two projects; the first holds one 29.97 fps item with a transcript.
struct PropertiesFixture : ::testing::Test {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<ProjectStore> store;
    PropertiesQueue queue;
    ToastCenter toasts;
    std::unique_ptr<EditorController> editor;
    // The services lambda returns this list each time it is called, so a test that clears it
    // before makeModel changes what the next model sees.
    QStringList installed{QStringLiteral("ggml-base.bin"), QStringLiteral("ggml-large-v3-turbo-q5_0.bin")};
    QUuid project;
    QUuid other;
    QUuid media;

    void SetUp() override
    {
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), settings);
        store->setJobQueue(&queue);
        editor = std::make_unique<EditorController>(*store, settings);
        other = store->createProject(QStringLiteral("Archives")).id;
        project = store->createProject(QStringLiteral("Interviews")).id;
        MediaItem item;
        item.name = QStringLiteral("interview.mov");
        item.sourcePath = QStringLiteral("/media/card/interview.mov");
        item.rate = FrameRate{30000, 1001, false};
        item.startTimecode = QStringLiteral("00:01:00:00");
        // The source's timecode is drop frame and differs from the stored start, which the
        // source-timecode tests rely on.
        item.info.sourceTimecode = QStringLiteral("10:00:00;00");
        item.status = MediaStatus::Ready;
        item.whisperModel = QStringLiteral("ggml-base.bin");
        Transcript t;
        t.language = QStringLiteral("fr");
        item.transcript = t;
        media = item.id;
        store->addMedia(item, project);
        // Drops anything recorded while the item was added, so a test sees only its own requests.
        queue.entries.clear();
    }

    std::unique_ptr<PropertiesModel> makeModel()
    {
        auto model = std::make_unique<PropertiesModel>(
            project, media,
            PropertiesModel::Services{*store, queue, *editor, toasts, settings, [this] { return installed; }});
        model->load();
        return model;
    }

    // Dereferences without checking; call it only while the item is still in the store.
    MediaItem stored() const { return *store->media(project, media); }
};
