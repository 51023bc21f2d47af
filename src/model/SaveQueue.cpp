/*
 * Runs submitted writes on a one-thread pool, while one mutex guards a per-project count and an
 * overall count of writes queued or running. submit counts a write before queueing it, and the
 * task uncounts it through done once its work returns, waking every waiter to recheck its own
 * condition.
 */
#include "model/SaveQueue.h"

SaveQueue &SaveQueue::shared()
{
    static SaveQueue queue;
    return queue;
}

SaveQueue::SaveQueue()
{
    m_pool.setMaxThreadCount(1); // one at a time: a project's writes stay in order
    m_pool.setObjectName(QStringLiteral("Palomet saves"));
}

SaveQueue::~SaveQueue()
{
    m_pool.waitForDone();
}

void SaveQueue::submit(const QUuid &project, std::function<void()> work)
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_pending[project];
        ++m_total;
    }
    m_pool.start([this, project, work = std::move(work)] {
        work();
        done(project);
    });
}

void SaveQueue::done(const QUuid &project)
{
    QMutexLocker lock(&m_mutex);
    // A project's entry is removed when it reaches zero, so `contains()` in waitIdle means at
    // least one of its writes is still pending.
    if (--m_pending[project] == 0)
        m_pending.remove(project);
    --m_total;
    m_idle.wakeAll();
}

void SaveQueue::waitIdle(const QUuid &project)
{
    QMutexLocker lock(&m_mutex);
    while (m_pending.contains(project))
        m_idle.wait(&m_mutex);
}

void SaveQueue::waitIdle()
{
    QMutexLocker lock(&m_mutex);
    while (m_total > 0)
        m_idle.wait(&m_mutex);
}
