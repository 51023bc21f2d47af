#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// Whether source files are still where they were imported from. Looking at
// a file on a network mount that went away can block for a long time, so
// the screens never look on their own: they ask for a refresh (on store
// changes, on a timer) and read the last answer, which the checks running
// in the background post back to the main thread.
class SourceAvailability : public QObject
{
    Q_OBJECT
public:
    // Tests pass their own check; the default asks the file system.
    using Check = std::function<bool(const QString &path)>;

    static SourceAvailability &shared();
    explicit SourceAvailability(Check check = {}, QObject *parent = nullptr);
    // Waits for its checks still running: a check may read what the owner
    // destroys next. The shared instance is never destroyed, so a dead mount
    // never holds the quit.
    ~SourceAvailability() override;

    // The last known answer; nothing until a check has finished.
    std::optional<bool> exists(const QString &path) const;
    // Known to be missing (an unknown path is not reported missing).
    bool isMissing(const QString &path) const;

    // Checks each path again in the background. A path whose check is still
    // running is not checked twice, so a dead mount holds one thread at most
    // per path.
    void refresh(const QStringList &paths);
    bool isChecking(const QString &path) const { return m_running.contains(path); }

signals:
    // A path's answer changed.
    void changed(const QString &path);

private:
    void finished(const QString &path, bool exists);

    struct Running;

    Check m_check;
    QHash<QString, bool> m_known;
    QSet<QString> m_running;
    std::shared_ptr<Running> m_checks; // counts the checks still in the pool
};
