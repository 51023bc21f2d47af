#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "base/L.h"
#include "base/SafeWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRequest = QByteArrayLiteral("come-forward\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// mkdir -p that tells why it failed: 0, or the errno of the step that failed.
int makeFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0755) == 0)
        return 0;
    if (errno == EEXIST)
        return 0; // a file of that name shows when the lock file is opened
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return ENOENT;
    if (const int error = makeFolder(path.left(slash)))
        return error;
    if (::mkdir(path.constData(), 0755) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

// The reason in one language: SafeWrite's words, then the system's.
QString because(int error, bool french)
{
    if (error == ENOLCK)
        return french ? QStringLiteral("ce système de fichiers ne permet pas de verrou")
                      : QStringLiteral("this file system does not allow locks");
    return SafeWrite::systemReason(error, french);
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

QString SingleInstance::failure() const
{
    return m_error ? because(m_error, L::isFrench()) : QString();
}

QString SingleInstance::failureInEnglish() const
{
    return m_error ? because(m_error, false) : QString();
}

QString SingleInstance::resolvedRoot(const QString &dataRoot)
{
    QString existing = QDir::cleanPath(QFileInfo(dataRoot).absoluteFilePath());
    QStringList rest;
    QString canonical;
    while (true) {
        canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            break;
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            canonical = QStringLiteral("/");
            break;
        }
        rest.prepend(existing.mid(slash + 1));
        existing = existing.left(slash);
    }
    if (rest.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

QString SingleInstance::lockPath(const QString &dataRoot)
{
    return QDir(resolvedRoot(dataRoot)).filePath(QStringLiteral(".palomet.lock"));
}

QString SingleInstance::serverName(const QString &dataRoot)
{
    const QByteArray hash =
        QCryptographicHash::hash(resolvedRoot(dataRoot).toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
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
        m_error = error;
        return Claim::CannotBeSure;
    }
    // Opening an existing file allocates nothing: a full disk does not stop
    // it. Only a missing file needs room for its name.
    const QByteArray path = QFile::encodeName(lockPath(m_dataRoot));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    int error = errno;
    if (fd < 0 && (error == EROFS || error == EACCES || error == EPERM)) {
        // A read-only disk or file: flock needs no write access.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        m_error = error;
        return Claim::CannotBeSure;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Claim::HeldByAnother;
        m_error = error; // ENOLCK on a network file system without locks
        return Claim::CannotBeSure;
    }
    m_fd = fd;
    listen();
    return Claim::Held;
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
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // One fixed request; anything else is dropped unanswered.
                if (socket->bytesAvailable() < kRequest.size())
                    return;
                const QByteArray request = socket->read(kRequest.size());
                if (request == kRequest) {
                    socket->write(kAnswer);
                    socket->flush();
                    emit comeForwardRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askToComeForward(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(serverName(m_dataRoot));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < kAnswer.size())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.read(kAnswer.size()) == kAnswer;
}
