#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QByteArray kRequest = QByteArrayLiteral("come-forward\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// One spelling of a root, however it was written (symbolic links, "..").
QString canonicalRoot(const QString &dataRoot)
{
    const QFileInfo info(dataRoot);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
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
}

QString SingleInstance::lockPath(const QString &dataRoot)
{
    return QDir(dataRoot).filePath(QStringLiteral(".palomet.lock"));
}

QString SingleInstance::serverName(const QString &dataRoot)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalRoot(dataRoot).toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("palomet-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash)));
}

bool SingleInstance::acquire()
{
    QDir().mkpath(m_dataRoot);
    m_lock = std::make_unique<QLockFile>(lockPath(m_dataRoot));
    // Held for the life of the process: never stale while we run.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        // No lock can be made here (a read-only root): nothing to share it with.
        m_lock.reset();
        return true;
    }
    listen();
    return true;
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
