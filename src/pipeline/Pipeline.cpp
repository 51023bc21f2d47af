#include "pipeline/Pipeline.h"

#include "model/ProjectStore.h"
#include "pipeline/NextSignal.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

Pipeline::Pipeline(QObject *parent) : QObject(parent) {}

Pipeline::~Pipeline() = default;

Pipeline &Pipeline::shared()
{
    // Owned by the application, so that programs still running at quit are
    // ended with it.
    static Pipeline *instance = new Pipeline(QCoreApplication::instance());
    return *instance;
}

void Pipeline::setJobBody(JobBody body)
{
    m_body = std::move(body);
}

void Pipeline::setStore(ProjectStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (store)
        connect(store, &ProjectStore::moveEnded, this, &Pipeline::admitHeld);
}

void Pipeline::admitHeld(const QUuid &project)
{
    QList<Job> ready;
    m_held.removeIf([&](const Job &job) {
        if (job.project != project)
            return false;
        ready.append(job);
        return true;
    });
    for (const Job &job : std::as_const(ready))
        enqueue(job.project, job.media, job.mode);
}

void Pipeline::enqueue(const QUuid &project, const QUuid &media, JobMode mode)
{
    if (isBusy(media))
        return;
    if (m_store) {
        // A run asked for on a finished item (a retranscription, a speaker
        // detection, a failed item processed again) is stored as asked at
        // once, so that a restart before its turn takes it up like any
        // other; its old error is no longer what will happen. An unfinished
        // item already says which run it waits for, unless it was only
        // marked queued (by an import, a retry).
        const std::optional<MediaItem> item = m_store->media(project, media);
        const bool markedOnly = item && item->status == MediaStatus::Queued && !item->runKind;
        const bool asked = item
                           && (mode == JobMode::Full ? item->status == MediaStatus::Failed || markedOnly
                                                     : !isUnfinished(item->status) || markedOnly);
        if (asked)
            m_store->mutateMedia(project, media, false, [mode](MediaItem &m) {
                m.status = MediaStatus::Queued;
                m.progress = 0;
                m.runKind = mode;
                m.errorMessage.reset();
            });
    }
    if (m_store && m_store->isMoving(project)) {
        m_held.append(Job{project, media, mode});
        emit queueChanged();
        return;
    }
    m_queue.append(Job{project, media, mode});
    emit queueChanged();
    startIfNeeded();
}

bool Pipeline::isBusy(const QUuid &media) const
{
    if (m_current && m_current->media == media)
        return true;
    const auto sameMedia = [&](const Job &job) { return job.media == media; };
    return std::any_of(m_queue.cbegin(), m_queue.cend(), sameMedia)
        || std::any_of(m_held.cbegin(), m_held.cend(), sameMedia);
}

std::optional<JobQueue::Waiting> Pipeline::waiting(const QUuid &media) const
{
    if (m_current && m_current->media == media)
        return std::nullopt;
    const auto sameMedia = [&](const Job &job) { return job.media == media; };
    const auto queued = std::find_if(m_queue.cbegin(), m_queue.cend(), sameMedia);
    if (queued != m_queue.cend())
        return Waiting{queued->mode, m_current.has_value() || queued != m_queue.cbegin()};
    const auto held = std::find_if(m_held.cbegin(), m_held.cend(), sameMedia);
    if (held != m_held.cend())
        return Waiting{held->mode, true}; // until its project's move ends
    return std::nullopt;
}

template<typename Pred> void Pipeline::removeWaiting(Pred pred)
{
    const qsizetype removed = m_queue.removeIf(pred) + m_held.removeIf(pred);
    if (removed > 0)
        emit queueChanged();
}

void Pipeline::cancel(const QUuid &media)
{
    removeWaiting([&](const Job &job) { return job.media == media; });
    if (m_current && m_current->media == media)
        stopCurrent();
}

void Pipeline::cancelAll(const QUuid &project)
{
    removeWaiting([&](const Job &job) { return job.project == project; });
    if (m_current && m_current->project == project)
        stopCurrent();
}

void Pipeline::stopCurrent()
{
    m_currentCancelled = true;
    const QList<ToolProcess *> runs = m_processes;
    for (ToolProcess *run : runs)
        run->cancel();
}

QCoro::Task<void> Pipeline::waitUntilIdle(const QUuid &project)
{
    QPointer<Pipeline> self(this);
    while (self && self->m_current && self->m_current->project == project)
        co_await nextSignal(self.data(), &Pipeline::currentJobChanged);
}

bool Pipeline::isCancelled(const Job &job) const
{
    return !m_current || !(*m_current == job) || m_currentCancelled;
}

void Pipeline::throwIfCancelled(const Job &job) const
{
    if (isCancelled(job))
        throw CancelledError();
}

ToolProcess *Pipeline::newProcess(const Job &job)
{
    throwIfCancelled(job);
    auto *run = new ToolProcess(this);
    m_processes.append(run);
    emit processStarting();
    return run;
}

void Pipeline::releaseProcesses()
{
    // Deleted later: the last run's own signal may still be on the stack.
    for (ToolProcess *run : std::as_const(m_processes)) {
        if (run->isRunning()) {
            // The job is over; nothing it started may go on writing.
            run->cancel();
            connect(run, &ToolProcess::ended, run, &QObject::deleteLater);
        } else {
            run->deleteLater();
        }
    }
    m_processes.clear();
}

void Pipeline::startIfNeeded()
{
    if (m_active)
        return;
    m_active = true;
    // Started from the event loop, never inside the caller's own change.
    QTimer::singleShot(0, this, [this] { drain(QPointer<Pipeline>(this)); });
}

QCoro::Task<void> Pipeline::drain(QPointer<Pipeline> self)
{
    while (self && !self->m_queue.isEmpty()) {
        const Job job = self->m_queue.takeFirst();
        self->m_current = job;
        self->m_currentCancelled = false;
        emit self->queueChanged();
        emit self->currentJobChanged();
        const JobBody body = self->m_body; // kept alive for the whole job
        if (body) {
            try {
                co_await body(job);
            } catch (const CancelledError &) {
            } catch (const std::exception &error) {
                qWarning("Processing job ended with an error: %s", error.what());
            } catch (...) {
                qWarning("Processing job ended with an unknown error");
            }
        }
        if (!self)
            co_return;
        self->releaseProcesses();
        self->m_current.reset();
        self->m_currentCancelled = false;
        emit self->currentJobChanged();
    }
    if (self)
        self->m_active = false;
}
