#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One data folder, one running application. The first start on a data root
// holds a lock file in it (a lock left by a process that died is taken over)
// and listens on a local socket named after the root, reachable by the same
// user only; a second start finds the lock taken and asks the first, through
// that socket, to come forward.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &dataRoot, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the data root for this process and starts listening. False only
    // when another running process holds it; a root where no lock can be made
    // (read-only) is not refused for that.
    bool acquire();
    // From a second start: asks the running one to come forward; true when it
    // answered within `timeoutMs`.
    bool askToComeForward(int timeoutMs = 5000) const;

    // The socket's name for a data root (a path in the user's runtime folder).
    static QString serverName(const QString &dataRoot);
    static QString lockPath(const QString &dataRoot);

signals:
    // A second start asked this one to come forward.
    void comeForwardRequested();

private:
    void listen();

    QString m_dataRoot;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
