#pragma once

#include "model/JobQueue.h"
#include "pipeline/ToolProcess.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>

class ProjectStore;
#include <optional>

// The one processing queue. Jobs run one at a time, in submission order, on
// the main thread; the work of a job is the job body, which the queue awaits.
//
// A cancelled job stops at its next step: cancel() terminates the programs
// it has started and marks it cancelled, and the body learns it from
// throwIfCancelled() after each await and from newProcess(), which refuses
// to start anything for a cancelled job.
class Pipeline : public QObject, public JobQueue
{
    Q_OBJECT
public:
    using Mode = JobMode;
    struct Job {
        QUuid project;
        QUuid media;
        Mode mode = Mode::Full;
        bool operator==(const Job &) const = default;
    };
    using JobBody = std::function<QCoro::Task<void>(Job)>;

    explicit Pipeline(QObject *parent = nullptr);
    ~Pipeline() override;
    static Pipeline &shared();

    // The work of one job. Its errors never reach the queue.
    void setJobBody(JobBody body);
    // A job asked for while the store moves its project's folder would read
    // the old folder: it is held until the move ends, then admitted (at the
    // end of the queue), whoever asked for it.
    void setStore(ProjectStore *store);

    // Drops the request when the media item already waits (or is held) or runs.
    void enqueue(const QUuid &project, const QUuid &media, JobMode mode) override;
    bool isBusy(const QUuid &media) const override;
    void cancel(const QUuid &media) override;
    void cancelAll(const QUuid &project) override;
    QCoro::Task<void> waitUntilIdle(const QUuid &project) override;
    std::optional<Waiting> waiting(const QUuid &media) const override;

    const QList<Job> &queue() const { return m_queue; }
    // The running job; absent when idle and for an instant between jobs.
    const std::optional<Job> &current() const { return m_current; }
    // True from the first enqueue until the queue has drained.
    bool isActive() const { return m_active; }

    // For the job body: true when `job` is no longer the running job or was
    // cancelled.
    bool isCancelled(const Job &job) const;
    // Throws CancelledError when isCancelled(job).
    void throwIfCancelled(const Job &job) const;
    // A run recorded for `job`, so that cancelling the job reaches it. Throws
    // CancelledError when the job is cancelled: no new program starts then.
    // The queue empties the list when the job ends.
    ToolProcess *newProcess(const Job &job);
    const QList<ToolProcess *> &processes() const { return m_processes; }

signals:
    void queueChanged();
    void currentJobChanged();
    // A program of the running job is about to start (newProcess).
    void processStarting();

private:
    void startIfNeeded();
    void admitHeld(const QUuid &project);
    static QCoro::Task<void> drain(QPointer<Pipeline> self);
    void stopCurrent();
    void releaseProcesses();
    template<typename Pred> void removeWaiting(Pred pred);

    QList<Job> m_queue;
    QList<Job> m_held; // waiting for their project's move to end
    QPointer<ProjectStore> m_store;
    std::optional<Job> m_current;
    bool m_currentCancelled = false;
    QList<ToolProcess *> m_processes;
    bool m_active = false;
    JobBody m_body;
};
