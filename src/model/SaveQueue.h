#pragma once

#include <QHash>
#include <QMutex>
#include <QThreadPool>
#include <QUuid>
#include <QWaitCondition>

#include <functional>

// The project documents' writes, one after another on a thread of their own,
// so that a large project's save never holds the interface. Writes keep the
// order in which they were submitted. One queue serves every store.
class SaveQueue
{
public:
    static SaveQueue &shared();

    SaveQueue();
    ~SaveQueue();
    SaveQueue(const SaveQueue &) = delete;
    SaveQueue &operator=(const SaveQueue &) = delete;

    // `work` must not throw and must not touch main-thread state.
    void submit(const QUuid &project, std::function<void()> work);
    // Returns once no write of the project is queued or running.
    void waitIdle(const QUuid &project);
    // Returns once no write at all is queued or running.
    void waitIdle();

private:
    void done(const QUuid &project);

    QThreadPool m_pool;
    QMutex m_mutex;
    QWaitCondition m_idle;
    QHash<QUuid, int> m_pending;
    int m_total = 0;
};
