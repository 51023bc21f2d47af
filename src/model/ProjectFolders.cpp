#include "model/ProjectFolders.h"

#include "model/Json.h"

#include "base/L.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectFolders {

namespace {

QByteArray readAll(const QString &path)
{
    return readDocument(path).value_or(QByteArray());
}

// The user-facing reason of a failed write.
QString writeFailure(const QSaveFile &file, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return L::tr(QStringLiteral("disque plein"), QStringLiteral("disk full"));
    case EACCES:
    case EPERM:
        return L::tr(QStringLiteral("permission refusée"), QStringLiteral("permission denied"));
    case EROFS:
        return L::tr(QStringLiteral("disque en lecture seule"), QStringLiteral("read-only disk"));
    default:
        break;
    }
    if (file.error() == QFileDevice::ResourceError)
        return L::tr(QStringLiteral("disque plein"), QStringLiteral("disk full"));
    return file.errorString();
}

// Empty on success, else the reason.
QString writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return writeFailure(file, errno);
    if (file.write(bytes) != bytes.size()) {
        const int error = errno;
        file.cancelWriting(); // the unfinished file is discarded
        return writeFailure(file, error);
    }
    errno = 0;
    if (!file.commit())
        return writeFailure(file, errno);
    return {};
}

// The current document becomes the backup. A hard link costs nothing and
// needs no second copy of a large document; file systems without links
// (FAT, exFAT on removable disks) get an atomic copy instead.
void rotate(const QString &current, const QString &backup)
{
    const QByteArray from = QFile::encodeName(current);
    const QByteArray to = QFile::encodeName(backup);
    ::unlink(to.constData());
    if (::link(from.constData(), to.constData()) == 0)
        return;
    const QByteArray bytes = readAll(current);
    if (!bytes.isEmpty())
        (void)writeAtomically(backup, bytes);
}

} // namespace

std::optional<QByteArray> readDocument(const QString &path)
{
    // Non-blocking, so that opening a named pipe does not wait for a writer;
    // only a regular file of a sane size is read (never a device or a pipe).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxDocumentBytes) {
        try {
            QByteArray buffer(qsizetype(st.st_size), Qt::Uninitialized);
            qsizetype done = 0;
            while (done < buffer.size()) {
                const ssize_t n = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
            }
            buffer.truncate(done); // a file that shrank meanwhile reads as what was there
            bytes = std::move(buffer);
        } catch (const std::bad_alloc &) {
            bytes.reset();
        }
    }
    ::close(fd);
    return bytes;
}

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

FileStamp stamp(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    FileStamp s;
    s.device = qint64(st.st_dev);
    s.inode = qint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

std::optional<Project> decode(const QByteArray &bytes, qsizetype *shortened)
{
    if (bytes.isEmpty())
        return std::nullopt;
    try {
        Project project = Json::readProject(bytes, shortened);
        // The proxy's name becomes a path inside the media folder: only the
        // two names that processing writes are accepted.
        for (const MediaItem &item : std::as_const(project.media)) {
            if (item.proxyFileName != QLatin1String("proxy.mov")
                && item.proxyFileName != QLatin1String("proxy.m4a"))
                return std::nullopt;
        }
        return project;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

namespace {

bool entryExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

ReadResult read(const QString &folder)
{
    const QDir dir(folder);
    const QString current = dir.filePath(kDocument);
    const QString backup = dir.filePath(kBackup);
    try {
        // Stamped before reading: if the file changes in between, the stamp no
        // longer matches at the next write, which then checks the file again.
        const FileStamp before = stamp(current);
        qsizetype shortened = 0;
        if (auto project = decode(readAll(current), &shortened))
            return {std::move(project), false, before, false, shortened};
        if (auto project = decode(readAll(backup), &shortened))
            return {std::move(project), true, {}, false, shortened};
    } catch (const std::exception &) {
        // Out of memory on one document: that folder is skipped, not the launch.
    }
    return {std::nullopt, false, {}, entryExists(current) || entryExists(backup)};
}

WriteResult write(const QString &folder, const QByteArray &bytes, const FileStamp &knownGood)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QString current = dir.filePath(kDocument);
    const FileStamp existing = stamp(current);
    if (existing.isValid()) {
        const bool good = (knownGood.isValid() && existing == knownGood) || decode(readAll(current));
        if (good)
            rotate(current, dir.filePath(kBackup));
    }
    const QString failure = writeAtomically(current, bytes);
    if (!failure.isEmpty())
        return {false, {}, failure};
    return {true, stamp(current), {}};
}

QString movedFolderName(const QString &projectName, int n)
{
    QString base = projectName;
    base.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    if (n >= 2)
        base += QLatin1Char(' ') + QString::number(n);
    return base + QStringLiteral(".plproject");
}

bool isSameOrInside(const QString &folder, const QString &candidate)
{
    auto resolved = [](const QString &path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString f = resolved(folder);
    const QString c = resolved(candidate);
    if (f == QLatin1String("/"))
        return true;
    return c == f || c.startsWith(f + QLatin1Char('/'));
}

} // namespace ProjectFolders
