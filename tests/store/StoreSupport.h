#pragma once

#include "LanguageGuard.h"
#include "SampleMedia.h"
#include "WaitFor.h"
#include "base/Settings.h"
#include "model/Errors.h"
#include "model/JobQueue.h"
#include "model/Json.h"
#include "model/ProjectStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <memory>

// A queue that records what the store asks of it. waitUntilIdle() can be
// held open to stand for a cancelled job that has not stopped yet.
class FakeJobQueue : public QObject, public JobQueue
{
    Q_OBJECT
public:
    struct Job {
        QUuid project;
        QUuid media;
        JobMode mode;
        bool operator==(const Job &) const = default;
    };
    QList<Job> enqueued;
    QList<QUuid> cancelledMedia;
    QList<QUuid> cancelledProjects;
    QSet<QUuid> busy;
    bool holdIdle = false;

    void enqueue(const QUuid &project, const QUuid &media, JobMode mode) override
    {
        enqueued << Job{project, media, mode};
    }
    bool isBusy(const QUuid &media) const override
    {
        ++busyAsked;
        return busy.contains(media);
    }
    mutable int busyAsked = 0;
    void cancel(const QUuid &media) override { cancelledMedia << media; }
    void cancelAll(const QUuid &project) override { cancelledProjects << project; }
    QCoro::Task<void> waitUntilIdle(const QUuid &) override
    {
        if (holdIdle)
            co_await qCoro(this, &FakeJobQueue::idle);
    }
    void release()
    {
        holdIdle = false;
        emit idle();
    }

signals:
    void idle();
};

// Lets the store's writes end and their outcome (saved, saveFailed,
// lastSaved) reach the store.
inline void settleSaves()
{
    ProjectStore::waitForSaves();
    QCoreApplication::processEvents();
}

// Returns once a coalesced save asked for before the call has come due: a
// timer of the store's quiet time (0.4 s) started later fires after it.
inline void passTheQuietTime()
{
    bool passed = false;
    QTimer::singleShot(400, QCoreApplication::instance(), [&passed] { passed = true; });
    while (!passed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Both see the files as the store's writes under way leave them.
inline QByteArray readFile(const QString &path)
{
    ProjectStore::waitForSaves();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    ProjectStore::waitForSaves();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline Project sampleProject(const QString &name, const QDateTime &modified = nowSeconds())
{
    Project p;
    p.name = name;
    p.created = modified;
    p.modified = modified;
    return p;
}

// Writes a project document into a folder, as a previous run would have.
inline void placeProject(const QString &folder, const Project &p)
{
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("project.json")), Json::writeProject(p)));
}

namespace detail {
inline QCoro::Task<void> settle(QCoro::Task<void> task, QString &error, bool &done)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        const auto *tool = dynamic_cast<const ToolError *>(&e);
        error = tool ? tool->message() : QString::fromUtf8(e.what());
    }
    done = true;
}
} // namespace detail

// Runs a store task to its end (the event loop turning meanwhile); its error
// text, or an empty text. QCoro::waitFor would hang on an error.
inline QString finish(QCoro::Task<void> task)
{
    QString error;
    bool done = false;
    auto settling = detail::settle(std::move(task), error, done);
    EXPECT_TRUE(waitFor([&done] { return done; }, 180000));
    return error;
}

// A data root and settings file of its own for every test.
struct StoreTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.conf")));
    FakeJobQueue jobs;

    QString dataRoot() const { return dir.filePath(QStringLiteral("data")); }
    QString projectsRoot() const { return QDir(dataRoot()).filePath(QStringLiteral("Projects")); }
    QString standardFolder(const QUuid &id) const
    {
        return QDir(projectsRoot()).filePath(ProjectFolders::idText(id));
    }
    std::unique_ptr<ProjectStore> makeStore()
    {
        auto store = std::make_unique<ProjectStore>(dataRoot(), *settings);
        store->setJobQueue(&jobs);
        return store;
    }
};
