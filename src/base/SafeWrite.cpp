#include "base/SafeWrite.h"

#include "base/L.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace SafeWrite {

QString reason(int error, const QString &fallback)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // past the file-size limit: no more room, as far as the user can tell
        return L::tr(QStringLiteral("disque plein"), QStringLiteral("disk full"));
    case EACCES:
    case EPERM:
        return L::tr(QStringLiteral("permission refusée"), QStringLiteral("permission denied"));
    case EROFS:
        return L::tr(QStringLiteral("disque en lecture seule"), QStringLiteral("read-only disk"));
    case ENOENT:
    case ENOTDIR:
        return L::tr(QStringLiteral("dossier introuvable"), QStringLiteral("folder not found"));
    case ENAMETOOLONG:
        return L::tr(QStringLiteral("nom de fichier trop long"), QStringLiteral("file name too long"));
    case EIO:
        return L::tr(QStringLiteral("erreur d’entrée-sortie du disque"), QStringLiteral("disk input/output error"));
    default:
        break;
    }
    if (!fallback.isEmpty())
        return fallback;
    return L::tr(QStringLiteral("erreur d’écriture"), QStringLiteral("write error"));
}

File::File(const QString &path, QObject *parent)
    : QIODevice(parent), m_file(path)
{
}

File::~File()
{
    discard();
}

void File::discard()
{
    if (!m_file.isOpen())
        return;
    // A cancelled QSaveFile removes its temporary file at its commit().
    m_file.cancelWriting();
    m_file.commit();
}

void File::fail(int error)
{
    if (!m_error.isEmpty())
        return;
    // errno is lost on some paths; Qt's own error class still tells a full disk.
    if (error == 0 && m_file.error() == QFileDevice::ResourceError)
        error = ENOSPC;
    m_error = reason(error, m_file.errorString());
}

bool File::open(OpenMode)
{
    if (isOpen())
        return !hasFailed();
    errno = 0;
    // Unbuffered: nothing waits in Qt's buffer for a flush whose failure
    // commit() would not report.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(errno);
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 File::writeData(const char *data, qint64 length)
{
    if (hasFailed() || !m_file.isOpen())
        return -1;
    errno = 0;
    const qint64 written = m_file.write(data, length);
    if (written != length) {
        fail(errno);
        return -1;
    }
    return written;
}

bool File::seek(qint64 position)
{
    QIODevice::seek(position);
    return m_file.seek(position);
}

bool File::commit()
{
    if (!m_file.isOpen()) {
        if (m_error.isEmpty())
            fail(EBADF);
        QIODevice::close();
        return false;
    }
    if (!hasFailed()) {
        errno = 0;
        if (!m_file.flush())
            fail(errno);
    }
    // Qt ignores a failed sync; a file system that only finds out then that
    // the data does not fit (quota, network disks) reports it here.
    if (!hasFailed() && ::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        fail(errno);
    if (!hasFailed() && m_file.error() != QFileDevice::NoError)
        fail(0);
    if (hasFailed()) {
        discard();
        QIODevice::close();
        return false;
    }
    errno = 0;
    const bool committed = m_file.commit();
    if (!committed)
        fail(errno);
    QIODevice::close();
    return committed;
}

void File::cancel()
{
    discard();
    QIODevice::close();
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    File file(path);
    if (!file.open())
        return file.error();
    // One write at a time of at most 1 GiB, so that a large document never
    // meets a short write that the system would have been entitled to.
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype n = std::min<qsizetype>(bytes.size() - done, qsizetype(1) << 30);
        if (file.write(bytes.constData() + done, n) != n)
            break;
        done += n;
    }
    if (!file.commit())
        return file.error();
    return {};
}

} // namespace SafeWrite
