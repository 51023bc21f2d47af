/*
 * Runs file-existence checks on a shared pool of at most four background threads and keeps their
 * answers in a cache on the application object's thread. refresh() marks a path as running, counts
 * the check in a shared Running block and hands a copy of the check function to the pool. The
 * worker counts itself out, then posts finished() to the application object, which updates the
 * cache and emits changed() only when the answer differs. The destructor waits on that count, so
 * no check outlives the instance that started it.
 */
#include "app/SourceAvailability.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QWaitCondition>

namespace {

// Deliberately never deleted: a pool's destructor waits for its threads,
// and a check stuck on a dead mount would then hang the quit.
QThreadPool *checkPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        // Idle threads end after ten seconds.
        p->setExpiryTimeout(10000);
        return p;
    }();
    return pool;
}

} // namespace

struct SourceAvailability::Running {
    QMutex mutex;
    QWaitCondition none;
    int count = 0;
};

SourceAvailability &SourceAvailability::shared()
{
    static SourceAvailability *instance = new SourceAvailability();
    return *instance;
}

SourceAvailability::SourceAvailability(Check check, QObject *parent)
    : QObject(parent),
      m_check(check ? std::move(check) : Check([](const QString &path) { return QFileInfo::exists(path); })),
      m_checks(std::make_shared<Running>())
{
}

SourceAvailability::~SourceAvailability()
{
    QMutexLocker lock(&m_checks->mutex);
    while (m_checks->count > 0)
        m_checks->none.wait(&m_checks->mutex);
}

std::optional<bool> SourceAvailability::exists(const QString &path) const
{
    const auto it = m_known.constFind(path);
    if (it == m_known.constEnd())
        return std::nullopt;
    return *it;
}

bool SourceAvailability::isMissing(const QString &path) const
{
    return exists(path) == false;
}

void SourceAvailability::refresh(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Empty paths are skipped; a path already in m_running waits for its current check instead
        // of starting a second one.
        if (path.isEmpty() || m_running.contains(path))
            continue;
        m_running.insert(path);
        QPointer<SourceAvailability> self(this);
        // The worker holds its own share of Running, so the counter stays valid even if this
        // object is destroyed first.
        std::shared_ptr<Running> running = m_checks;
        {
            QMutexLocker lock(&running->mutex);
            ++running->count;
        }
        // The check is copied into the task, so the worker never reads m_check from the owner.
        checkPool()->start([self = std::move(self), check = m_check, running, path]() mutable {
            bool found = false;
            {
                // The check and what it holds go before the owner may.
                const Check mine = std::exchange(check, Check());
                found = mine(path);
            }
            {
                QMutexLocker lock(&running->mutex);
                if (--running->count == 0)
                    running->none.wakeAll();
            }
            // Handed to the main thread, where the object may be gone by then.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [self = std::move(self), path, found] {
                    if (self)
                        self->finished(path, found);
                }, Qt::QueuedConnection);
        });
    }
}

void SourceAvailability::finished(const QString &path, bool found)
{
    m_running.remove(path);
    const auto it = m_known.constFind(path);
    // A first answer always counts as a change; e.g. true then true emits once, and a later false
    // emits again.
    const bool changedAnswer = it == m_known.constEnd() || *it != found;
    m_known.insert(path, found);
    if (changedAnswer)
        emit changed(path);
}
