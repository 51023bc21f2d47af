#include "model/ProjectFolders.h"

#include "model/Json.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace ProjectFolders {

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false; // the unfinished file is discarded
    return file.commit();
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
        writeAtomically(backup, bytes);
}

} // namespace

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

std::optional<Project> decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    try {
        Project project = Json::readProject(bytes);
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

ReadResult read(const QString &folder)
{
    const QDir dir(folder);
    const QString current = dir.filePath(kDocument);
    // Stamped before reading: if the file changes in between, the stamp no
    // longer matches at the next write, which then checks the file again.
    const FileStamp before = stamp(current);
    if (auto project = decode(readAll(current)))
        return {std::move(project), false, before};
    if (auto project = decode(readAll(dir.filePath(kBackup))))
        return {std::move(project), true, {}};
    return {};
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
    if (!writeAtomically(current, bytes))
        return {};
    return {true, stamp(current)};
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
