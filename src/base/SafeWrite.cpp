#include "base/SafeWrite.h"

#include "base/L.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace SafeWrite {

QString knownReason(int error, bool french)
{
    const auto tr = [french](const char *fr, const char *en) {
        return QString::fromUtf8(french ? fr : en);
    };
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // past the file-size limit: no more room, as far as the user can tell
        return tr("disque plein", "disk full");
    case EACCES:
    case EPERM:
        return tr("permission refusée", "permission denied");
    case EROFS:
        return tr("disque en lecture seule", "read-only disk");
    case ENOENT:
    case ENOTDIR:
        return tr("dossier introuvable", "folder not found");
    case ENAMETOOLONG:
        return tr("nom de fichier trop long", "file name too long");
    case EIO:
        return tr("erreur d’entrée-sortie du disque", "disk input/output error");
    case EISDIR:
        return tr("un dossier se trouve à la place d’un fichier", "a folder stands where a file should be");
    case EEXIST:
        return tr("un fichier porte déjà ce nom", "a file of that name already exists");
    case EMFILE:
    case ENFILE:
        return tr("trop de fichiers ouverts", "too many open files");
    case ENOMEM:
        return tr("mémoire insuffisante", "out of memory");
    case EBUSY:
    case ETXTBSY:
        return tr("fichier ou disque occupé", "file or disk busy");
    case ENXIO:
    case ENODEV:
        return tr("périphérique introuvable", "device not found");
    case ENOLCK:
        return tr("ce système de fichiers ne permet pas de verrou", "this file system does not allow locks");
    case EOPNOTSUPP:
    case ENOSYS:
        return tr("opération que ce système de fichiers ne permet pas", "operation this file system does not allow");
    case ELOOP:
        return tr("les liens symboliques de ce chemin forment une boucle",
                  "the symbolic links of this path form a loop");
    default:
        return {};
    }
}

QString systemReason(int error, bool french)
{
    const QString known = knownReason(error, french);
    if (!known.isEmpty())
        return known;
    if (!french) {
        if (const char *text = ::strerrordesc_np(error))
            return QString::fromUtf8(text); // English whatever the locale
        return QStringLiteral("system error %1").arg(error);
    }
    // The system's French text where its French messages are installed;
    // else its code name, which says the same in any language.
    static const locale_t frenchMessages = ::newlocale(LC_MESSAGES_MASK, "fr_FR.UTF-8", locale_t(nullptr));
    if (frenchMessages) {
        const char *english = ::strerrordesc_np(error);
        const char *text = ::strerror_l(error, frenchMessages);
        if (text && english && std::strcmp(text, english) != 0)
            return QString::fromUtf8(text);
    }
    const char *name = ::strerrorname_np(error);
    return QStringLiteral("erreur du système %1")
        .arg(name ? QString::fromLatin1(name) : QString::number(error));
}

bool outOfFiles(int error, const QString &path)
{
    if (error != ENOSPC)
        return false;
    // The nearest folder that exists holds the disk's counts.
    QByteArray at = QFile::encodeName(path);
    struct statvfs disk {};
    while (::statvfs(at.constData(), &disk) != 0) {
        const qsizetype slash = at.lastIndexOf('/');
        if (slash < 0)
            return false;
        at = slash == 0 ? QByteArray("/") : at.left(slash);
    }
    // Blocks left, no file left. A disk without a count of files (f_files 0)
    // never runs out of them.
    return disk.f_files > 0 && disk.f_favail == 0 && disk.f_bavail > 0;
}

QString outOfFilesReason(bool french)
{
    return QString::fromUtf8(french ? "le disque a atteint son nombre maximal de fichiers"
                                    : "the disk holds as many files as it can");
}

QString reasonAt(int error, const QString &path, bool french)
{
    return outOfFiles(error, path) ? outOfFilesReason(french) : systemReason(error, french);
}

QString reason(int error, const QString &fallback)
{
    const QString known = knownReason(error, L::isFrench());
    if (!known.isEmpty())
        return known;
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

namespace {

// The new name lives in the folder: synced, it survives a power cut as the
// data does. The file is in place either way, so a folder that cannot be
// synced (some network disks) fails nothing.
void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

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
    else
        syncFolderOf(m_file.fileName());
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
