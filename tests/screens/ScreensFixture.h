#pragma once

#include "LanguageGuard.h"
#include "WaitFor.h"
#include "app/AppModel.h"
#include "base/Settings.h"
#include "app/SourceAvailability.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "ui/shell/WindowRegistry.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Source files that tests declare missing; checked from the pool's threads.
struct MissingFiles {
    QMutex mutex;
    QSet<QString> paths;
    void set(const QSet<QString> &p)
    {
        QMutexLocker lock(&mutex);
        paths = p;
    }
    bool exists(const QString &path)
    {
        QMutexLocker lock(&mutex);
        return !paths.contains(path);
    }
};

// Holds the queue's current job until it sends opened().
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// A store on a temporary data root (no job queue of its own, so nothing is
// queued behind the tests' back), the application state, a queue, source
// checks answered from `missing`, and a window registry of its own.
struct ScreensFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<ToastCenter> toasts;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<Pipeline> pipeline;
    std::shared_ptr<MissingFiles> missing = std::make_shared<MissingFiles>();
    std::unique_ptr<SourceAvailability> sources;
    std::unique_ptr<WindowRegistry> windows;
    std::unique_ptr<LanguageGuard> language;

    void SetUp() override
    {
        language = std::make_unique<LanguageGuard>(QStringLiteral("en"));
        // A fresh data root each time, so that a test may start over.
        const QString round = QString::number(m_round++);
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings") + round + QStringLiteral(".conf")));
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root") + round), *settings);
        toasts = std::make_unique<ToastCenter>();
        model = std::make_unique<AppModel>(*store, *toasts);
        pipeline = std::make_unique<Pipeline>();
        auto files = missing;
        sources = std::make_unique<SourceAvailability>([files](const QString &path) { return files->exists(path); });
        windows = std::make_unique<WindowRegistry>();
    }

    void TearDown() override
    {
        windows.reset();
        sources.reset();
        model.reset();
        store.reset();
        pipeline.reset();
        language.reset();
    }

    static MediaItem media(const QString &name, MediaStatus status, bool video = true)
    {
        MediaItem m;
        m.name = name;
        m.sourcePath = QStringLiteral("/media/disk/") + name;
        m.info.container = video ? QStringLiteral("QuickTime / MOV") : QStringLiteral("WAV / WAVE (Waveform Audio)");
        if (video)
            m.info.videoCodec = QStringLiteral("h264");
        m.info.duration = 4000;
        m.rate = FrameRate{25, 1, false};
        m.startTimecode = QStringLiteral("10:00:00:00");
        m.status = status;
        return m;
    }

    static Transcript transcript(const QString &language = QStringLiteral("fr"))
    {
        Transcript t;
        t.language = language;
        Paragraph p;
        p.speakerID = QStringLiteral("S1");
        p.words = {Word{QStringLiteral("Bonjour"), 0, 0.5, false, std::nullopt}};
        t.paragraphs = {p};
        return t;
    }

    // A project holding these media items (in this order).
    Project project(const QString &name, const QList<MediaItem> &items = {})
    {
        const Project p = store->createProject(name);
        for (const MediaItem &m : items)
            store->addMedia(m, p.id);
        return *store->project(p.id);
    }

    int m_round = 0;
};
