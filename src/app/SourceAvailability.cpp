#include "app/SourceAvailability.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {

// Deliberately never deleted: a pool's destructor waits for its threads,
// and a check stuck on a dead mount would then hang the quit.
QThreadPool *checkPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(10000);
        return p;
    }();
    return pool;
}

} // namespace

SourceAvailability &SourceAvailability::shared()
{
    static SourceAvailability *instance = new SourceAvailability();
    return *instance;
}

SourceAvailability::SourceAvailability(Check check, QObject *parent)
    : QObject(parent),
      m_check(check ? std::move(check) : Check([](const QString &path) { return QFileInfo::exists(path); }))
{
}

SourceAvailability::~SourceAvailability() = default;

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
        if (path.isEmpty() || m_running.contains(path))
            continue;
        m_running.insert(path);
        QPointer<SourceAvailability> self(this);
        const Check check = m_check;
        checkPool()->start([self = std::move(self), check, path]() mutable {
            const bool found = check(path);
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
    const bool changedAnswer = it == m_known.constEnd() || *it != found;
    m_known.insert(path, found);
    if (changedAnswer)
        emit changed(path);
}
