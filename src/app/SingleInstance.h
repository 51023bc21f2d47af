#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One data folder, one running application. The first start on a data root
// holds an advisory lock (flock) on the file ".palomet.lock" in it for the
// life of the process, and listens on a local socket named after the root,
// reachable by the same user only; a second start finds the lock taken and
// asks the first, through that socket, to come forward.
//
// Taking the lock writes nothing once the file exists, so it holds on a full
// disk too; the kernel drops it when its process ends however it ends, so a
// lock left by a crash is never in the way. The file itself is never removed:
// removing it would let a newcomer lock a new file while an older process
// still holds the old one.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &dataRoot, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Held,           // this process has the data root
        HeldByAnother,  // a running process has it
        CannotBeSure,   // no lock can be taken: see failure()
    };
    // Takes the data root for this process and starts listening.
    Claim acquire();
    // Why the lock could not be taken (CannotBeSure), in the interface
    // language (for the window) or in English (for standard error).
    QString failure() const;
    QString failureInEnglish() const;
    // What the user can do about it, in the interface language: one sentence.
    QString advice() const;
    // From a second start: asks the running one to come forward; true when it
    // answered within `timeoutMs`.
    bool askToComeForward(int timeoutMs = 5000) const;

    // The socket's name for a data root (a path in the user's runtime folder).
    static QString serverName(const QString &dataRoot);
    static QString lockPath(const QString &dataRoot);
    // The folder a root names, as the system reaches it (DataRoot::resolve):
    // the lock, its socket and every message take the root from here.
    static QString resolvedRoot(const QString &dataRoot);

signals:
    // A second start asked this one to come forward.
    void comeForwardRequested();

private:
    void listen();
    void fail(int error, const QByteArray &path);
    QString reason(bool french) const;

    QString m_dataRoot;
    int m_fd = -1;
    int m_error = 0; // errno of the step that failed (CannotBeSure)
    bool m_outOfFiles = false; // ENOSPC on a disk with room but no file left
    QLocalServer *m_server = nullptr;
};
