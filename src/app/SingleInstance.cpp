/*
 * Guards a data root with an exclusive flock on its lock file and, once the lock is held, serves a
 * local socket that answers one fixed request. acquire() creates the folder, opens the lock file
 * (read-only when writing is refused), takes the lock without blocking and only then calls
 * listen(). Its failures go through fail(), which records the errno and the out-of-files flag that
 * failure(), failureInEnglish() and advice() read later. A second process calls askToComeForward()
 * on the same server name, derived from the resolved root, and the first emits
 * comeForwardRequested on a matching request.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "base/DataRoot.h"
#include "base/L.h"
#include "base/SafeWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both sides compare whole byte strings, the trailing newline included, so each end reads exactly
// this many bytes.
const QByteArray kRequest = QByteArrayLiteral("come-forward\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// mkdir -p that tells why it failed: 0, or the errno of the step that failed.
int makeFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0755) == 0)
        return 0;
    // EEXIST counts as success whether or not the path is a folder; a non-folder makes the later
    // open fail with its own errno.
    if (errno == EEXIST)
        return 0; // a file of that name shows when the lock file is opened
    if (errno != ENOENT)
        return errno;
    // On ENOENT the parent is made first, recursively, then this level is tried again; e.g. for
    // /a/b/c with only /a present, /a/b is made, then /a/b/c.
    const qsizetype slash = path.lastIndexOf('/');
    // No slash, or only the leading one, leaves no parent to make, so the ENOENT stands.
    if (slash <= 0)
        return ENOENT;
    if (const int error = makeFolder(path.left(slash)))
        return error;
    // EEXIST here also covers the folder appearing between the two attempts.
    if (::mkdir(path.constData(), 0755) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

} // namespace

SingleInstance::SingleInstance(const QString &dataRoot, QObject *parent)
    : QObject(parent), m_dataRoot(dataRoot)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with it
}

QString SingleInstance::reason(bool french) const
{
    // No recorded error gives an empty reason; the out-of-files case takes precedence over the
    // plain errno text.
    if (!m_error)
        return {};
    return m_outOfFiles ? SafeWrite::outOfFilesReason(french) : SafeWrite::systemReason(m_error, french);
}

QString SingleInstance::failure() const
{
    return reason(L::isFrench());
}

QString SingleInstance::failureInEnglish() const
{
    return reason(false);
}

QString SingleInstance::advice() const
{
    if (m_outOfFiles)
        return L::tr(QStringLiteral("Supprimez sur ce disque des fichiers dont vous n’avez plus besoin, puis relancez "
                                    "Palomet."),
                     QStringLiteral("Delete files you no longer need from this disk, then start Palomet again."));
    // Errors are grouped by what the user can do: free space, make the disk writable, check
    // rights, or keep the folder on a local disk; any other errno gets the general sentence.
    switch (m_error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return L::tr(QStringLiteral("Libérez de la place sur ce disque, puis relancez Palomet."),
                     QStringLiteral("Free some space on this disk, then start Palomet again."));
    case EROFS:
        return L::tr(QStringLiteral("Rendez ce disque accessible en écriture, puis relancez Palomet."),
                     QStringLiteral("Make this disk writable, then start Palomet again."));
    case EACCES:
    case EPERM:
        return L::tr(QStringLiteral("Vérifiez que vous avez le droit d’écrire dans ce dossier, puis relancez Palomet."),
                     QStringLiteral("Make sure that you may write to this folder, then start Palomet again."));
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS:
        return L::tr(QStringLiteral("Placez le dossier de données sur un disque de cet ordinateur, puis relancez "
                                    "Palomet."),
                     QStringLiteral("Keep the data folder on a disk of this computer, then start Palomet again."));
    default:
        return L::tr(QStringLiteral("Vérifiez le dossier, puis relancez Palomet."),
                     QStringLiteral("Check the folder, then start Palomet again."));
    }
}

QString SingleInstance::resolvedRoot(const QString &dataRoot)
{
    return DataRoot::resolve(dataRoot);
}

QString SingleInstance::lockPath(const QString &dataRoot)
{
    return QDir(resolvedRoot(dataRoot)).filePath(QStringLiteral(".palomet.lock"));
}

QString SingleInstance::serverName(const QString &dataRoot)
{
    // The first 20 hex digits of a SHA-256 of the resolved root keep the name short and fixed in
    // length while different roots get different names.
    const QByteArray hash =
        QCryptographicHash::hash(resolvedRoot(dataRoot).toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    // Falls back to the temp folder when no runtime folder is known; the user id in the name keeps
    // users apart there.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("palomet-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash)));
}

SingleInstance::Claim SingleInstance::acquire()
{
    // The folder the store uses, and the lock file in it.
    const QByteArray root = QFile::encodeName(resolvedRoot(m_dataRoot));
    if (const int error = makeFolder(root)) {
        fail(error, root);
        return Claim::CannotBeSure;
    }
    // Opening an existing file allocates nothing: a full disk does not stop
    // it. Only a missing file needs room for its name.
    const QByteArray path = QFile::encodeName(lockPath(m_dataRoot));
    // O_CLOEXEC keeps child processes from inheriting the descriptor, and so the lock; O_CREAT
    // makes the file on first start.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    // Saved from the first open, so when the read-only retry also fails, the first cause is the
    // one reported.
    int error = errno;
    if (fd < 0 && (error == EROFS || error == EACCES || error == EPERM)) {
        // A read-only disk or file: flock needs no write access.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        fail(error, path);
        return Claim::CannotBeSure;
    }
    // LOCK_NB turns a held lock into EWOULDBLOCK instead of waiting; an interrupted call is simply
    // retried.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        error = errno;
        ::close(fd);
        // The descriptor is closed on every failure, so m_fd stays -1 and the destructor has
        // nothing to release.
        if (error == EWOULDBLOCK)
            return Claim::HeldByAnother;
        fail(error, path); // ENOLCK on a network file system without locks
        return Claim::CannotBeSure;
    }
    // Kept open for the life of the object: that open descriptor is what holds the lock.
    m_fd = fd;
    listen();
    return Claim::Held;
}

void SingleInstance::fail(int error, const QByteArray &path)
{
    m_error = error;
    // Decided once: the window and the line on standard error tell the same.
    m_outOfFiles = SafeWrite::outOfFiles(error, QFile::decodeName(path));
}

void SingleInstance::listen()
{
    const QString name = serverName(m_dataRoot);
    // We hold the lock: a socket file of that name is a dead process's.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name))
        return; // the second start then says so without bringing us forward
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // Each socket deletes itself once disconnected, so the server keeps no list of
            // clients.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // One fixed request; anything else is dropped unanswered.
                if (socket->bytesAvailable() < kRequest.size())
                    return;
                // Only the request's length is read; a wrong request is still disconnected, just
                // without the answer or the signal.
                const QByteArray request = socket->read(kRequest.size());
                if (request == kRequest) {
                    socket->write(kAnswer);
                    // Pushes the answer out before the disconnect below, so the asking side can
                    // read it.
                    socket->flush();
                    emit comeForwardRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

// Each wait has its own timeoutMs, so the whole exchange can take several timeouts in total.
bool SingleInstance::askToComeForward(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(serverName(m_dataRoot));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Loops because the answer may arrive in pieces; no server, an unwritten request or a silent
    // peer each give false.
    while (socket.bytesAvailable() < kAnswer.size())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.read(kAnswer.size()) == kAnswer;
}
