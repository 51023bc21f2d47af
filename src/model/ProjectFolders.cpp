#include "model/ProjectFolders.h"

#include "model/Json.h"

#include "base/L.h"
#include "base/SafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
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

// Six letters or digits, as the temporary names of QSaveFile have.
QString temporarySuffix()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

// "project.json.XXXXXX" or "project.backup.json.XXXXXX": what a write or a
// rotation leaves behind when the process dies in its middle.
bool isLeftover(const QString &name)
{
    for (const QString &document : {kDocument, kBackup}) {
        if (name.size() != document.size() + 7 || !name.startsWith(document + QLatin1Char('.')))
            continue;
        const QStringView suffix = QStringView(name).right(6);
        if (std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                return c.unicode() < 128 && c.isLetterOrNumber();
            }))
            return true;
    }
    return false;
}

// The current document becomes the backup. A hard link costs nothing and
// needs no second copy of a large document: it is made under a temporary
// name, then renamed over the backup, so that a backup exists at every
// instant. File systems without links (FAT, exFAT on removable disks) get an
// atomic copy instead.
void rotate(const QString &current, const QString &backup)
{
    const QByteArray from = QFile::encodeName(current);
    const QByteArray to = QFile::encodeName(backup);
    struct stat currentStat {}, backupStat {};
    if (::stat(from.constData(), &currentStat) == 0 && ::stat(to.constData(), &backupStat) == 0
        && currentStat.st_dev == backupStat.st_dev && currentStat.st_ino == backupStat.st_ino)
        return; // the backup is this document already (the last write failed)
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray temporary = QFile::encodeName(backup + QLatin1Char('.') + temporarySuffix());
        if (::link(from.constData(), temporary.constData()) == 0) {
            const bool renamed = ::rename(temporary.constData(), to.constData()) == 0;
            // rename() between two names of one file keeps both: the temporary goes.
            ::unlink(temporary.constData());
            if (renamed)
                return;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    const QByteArray bytes = readAll(current);
    if (!bytes.isEmpty())
        (void)SafeWrite::writeFile(backup, bytes);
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
        ReadResult result;
        if ((result.project = decode(readAll(current), &result.shortened))) {
            result.current = before;
            return result;
        }
        if ((result.project = decode(readAll(backup), &result.shortened))) {
            result.fromBackup = true;
            result.currentUnreadable = entryExists(current);
            return result;
        }
    } catch (const std::exception &) {
        // Out of memory on one document: that folder is skipped, not the launch.
    }
    ReadResult nothing;
    nothing.unreadable = entryExists(current) || entryExists(backup);
    return nothing;
}

WriteResult write(const QString &folder, const QByteArray &bytes, const FileStamp &knownGood)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QString current = dir.filePath(kDocument);
    const FileStamp existing = stamp(current);
    if (existing.isValid()) {
        const bool good = (knownGood.isValid() && existing == knownGood) || decode(readAll(current));
        if (good) {
            rotate(current, dir.filePath(kBackup));
        } else {
            // Newer than the backup, perhaps: kept for mending by hand.
            QString why;
            if (setAside(folder, &why).isEmpty())
                return {false, {}, why};
        }
    }
    const QString failure = SafeWrite::writeFile(current, bytes);
    if (!failure.isEmpty())
        return {false, {}, failure};
    // Known-good only when the file on disk is what was written.
    const FileStamp written = stamp(current);
    if (written.size != bytes.size())
        return {false, {}, SafeWrite::reason(EIO)};
    return {true, written, {}};
}

namespace {

const QString kAsidePrefix = QStringLiteral("project.unreadable-");
const QString kAsideSuffix = QStringLiteral(".json");

// Renames without ever replacing `to`: EEXIST when it is there.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that flag: a second name, then the first goes.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Nor links (FAT): only this process writes the folder (one application
    // per data folder), so a free name stays free until the rename.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

QString setAside(const QString &folder, QString *error)
{
    const QDir dir(folder);
    const QByteArray from = QFile::encodeName(dir.filePath(kDocument));
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ssZ"));
    int failure = 0;
    for (int n = 1; n < 1000; ++n) {
        const QString name = kAsidePrefix + time + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + kAsideSuffix;
        const QString to = dir.filePath(name);
        failure = renameNoReplace(from, QFile::encodeName(to));
        if (failure == 0)
            return to;
        if (failure != EEXIST)
            break;
    }
    if (error)
        *error = L::tr(QStringLiteral("le document illisible « %1 » n’a pas pu être mis de côté (%2) ; "
                                      "il n’est pas remplacé")
                           .arg(dir.filePath(kDocument), SafeWrite::reason(failure)),
                       QStringLiteral("the unreadable document “%1” could not be set aside (%2); "
                                      "it is not replaced")
                           .arg(dir.filePath(kDocument), SafeWrite::reason(failure)));
    return {};
}

void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({kDocument + QStringLiteral(".*"), kBackup + QStringLiteral(".*")},
                                            QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names)
        if (isLeftover(name))
            QFile::remove(dir.filePath(name));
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
