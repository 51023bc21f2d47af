// Moving, deleting and measuring project folders.
#include "model/ProjectFolders.h"

#include "base/L.h"
#include "base/SafeWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ProjectFolders {

namespace {

// Hidden and system entries are included, so copies, inventories and sizes also take in dotfiles,
// sockets and pipes; . and .. are left out.
constexpr QDir::Filters kEverything =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString systemError(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

void removeTree(const QString &path)
{
    std::error_code ec;
    // Errors are ignored: the removal is best effort and leaves behind whatever it cannot delete.
    fs::remove_all(toPath(path), ec);
}

// The permission bits as they are (a read-only proxy stays read-only).
void copyMode(const QString &from, const QString &to)
{
    struct stat st {};
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits;
    // when stat fails, nothing is changed.
    if (::stat(QFile::encodeName(from).constData(), &st) == 0)
        ::chmod(QFile::encodeName(to).constData(), st.st_mode & 07777);
}

// Copies one file and forces it to disk, so that deleting the original
// afterwards cannot lose the only complete copy.
bool copyFile(const QString &from, const QString &to, QString &error)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    // NewOnly fails on an existing target, so a copy never overwrites anything.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = out.errorString();
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            error = in.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            error = out.errorString();
            return false;
        }
        copied += n;
    }
    // The data is flushed and then synced; a failure reports errno's text.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        error = systemError(errno);
        return false;
    }
    out.close();
    // The byte count is checked against the source's size, so a source that changed size during
    // the copy fails it.
    if (copied != in.size()) {
        error = QStringLiteral("short copy of ") + QFileInfo(from).fileName();
        return false;
    }
    copyMode(from, to);
    return true;
}

bool copyTree(const QString &from, const QString &to, QString &error)
{
    const QFileInfoList entries = QDir(from).entryInfoList(kEverything, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        // A link is copied as a link, not followed; this is tested before isDir, which follows
        // links.
        if (entry.isSymLink()) {
            std::error_code ec;
            fs::copy_symlink(toPath(entry.filePath()), toPath(target), ec);
            if (ec) {
                error = QString::fromStdString(ec.message());
                return false;
            }
        } else if (entry.isDir()) {
            if (!QDir().mkdir(target)) {
                error = systemError(errno);
                return false;
            }
            if (!copyTree(entry.filePath(), target, error))
                return false;
            // The mode is set after the contents, so a read-only folder can still be filled first.
            copyMode(entry.filePath(), target);
        } else if (entry.isFile()) {
            if (!copyFile(entry.filePath(), target, error))
                return false;
        } // sockets and pipes have no content to keep
    }
    return true;
}

// Relative path, kind and size of everything below a folder, sorted.
QStringList inventory(const QString &root)
{
    QStringList out;
    const QDir base(root);
    QDirIterator it(root, kEverything, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink() && !info.isDir() && !info.isFile())
            continue;
        // Each line holds the relative path and then l, d or the byte size, so two trees match
        // only when their names, kinds and file sizes all match.
        const QString kind = info.isSymLink() ? QStringLiteral("l")
                             : info.isDir()   ? QStringLiteral("d")
                                              : QString::number(info.size());
        out << base.relativeFilePath(info.filePath()) + QLatin1Char('\t') + kind;
    }
    // Sorted so that the order of the directory walk does not affect the comparison.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

namespace {

// Moves `source` onto `claimed`, an empty folder made for it: a rename on one
// file system; otherwise copy, check the copy, and only then delete.
MoveResult moveOnto(const QString &source, const QString &claimed, bool forceCopy)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(claimed);
    // forceCopy takes the copy path, exactly as a rename across file systems would.
    int error = EXDEV;
    if (!forceCopy) {
        if (::rename(from.constData(), to.constData()) == 0)
            return {true, claimed, {}};
        error = errno;
    }
    // Any other rename failure removes the claimed folder and leaves the source untouched.
    if (error != EXDEV) {
        ::rmdir(to.constData());
        return {false, {}, systemError(error)};
    }
    QString copyError;
    const bool copied = copyTree(source, claimed, copyError);
    // A failed or differing copy is deleted and the source is kept.
    if (!copied || inventory(source) != inventory(claimed)) {
        removeTree(claimed);
        return {false, {}, copied ? QStringLiteral("the copy differs from the original") : copyError};
    }
    // The source is deleted only after its copy has passed the check.
    removeTree(source);
    return {true, claimed, {}};
}

bool makeFolder(const QString &path, int &error)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

MoveResult moveFolder(const QString &source, const QString &parent, const QString &projectName,
                      bool forceCopy)
{
    if (!QFileInfo(source).isDir())
        return {false, {}, systemError(ENOENT)};
    // mkdir fails on any existing entry, so it both tests and claims a name;
    // rename() then replaces the claimed empty folder in one step.
    for (int n = 1;; ++n) {
        // Names are tried in order 1, 2, 3… until mkdir claims one; an error other than EEXIST
        // ends the search.
        const QString candidate = QDir(parent).filePath(movedFolderName(projectName, n));
        int error = 0;
        if (makeFolder(candidate, error))
            return moveOnto(source, candidate, forceCopy);
        if (error != EEXIST)
            return {false, {}, systemError(error)};
    }
}

MoveResult moveTree(const QString &source, const QString &destination, bool forceCopy)
{
    if (!QFileInfo(source).isDir())
        return {false, {}, systemError(ENOENT)};
    int error = 0;
    // The destination must not exist yet: mkdir fails with EEXIST on any existing entry.
    if (!makeFolder(destination, error))
        return {false, {}, systemError(error)};
    return moveOnto(source, destination, forceCopy);
}

bool makeFolder(const QString &path, QString *why)
{
    // Unlike the private makeFolder, an existing folder counts as success; an existing file is
    // still an error.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || (errno == EEXIST && QFileInfo(path).isDir()))
        return true;
    const int error = errno;
    if (why)
        *why = L::tr(QStringLiteral("%1 (« %2 »)"), QStringLiteral("%1 (“%2”)"))
                   .arg(SafeWrite::reasonAt(error, path, L::isFrench()), QDir::toNativeSeparators(path));
    return false;
}

QString makeMediaFolder(const QString &projectFolder, const QUuid &media, QString *why)
{
    const QString parent = QDir(projectFolder).filePath(kMedia);
    const QString folder = QDir(parent).filePath(idText(media));
    // The media folder's parent is made first; on failure the result is empty and why holds the
    // reason.
    return makeFolder(parent, why) && makeFolder(folder, why) ? folder : QString();
}

void removeFolder(const QString &path)
{
    removeTree(path);
}

void deleteOwned(const QString &folder, const QList<QUuid> &media)
{
    const QDir dir(folder);
    const QDir mediaDir(dir.filePath(kMedia));
    // Only the listed media folders are removed; rmdir leaves a folder that still holds anything
    // else.
    for (const QUuid &id : media)
        removeTree(mediaDir.filePath(idText(id)));
    ::rmdir(QFile::encodeName(mediaDir.path()).constData()); // only when empty
    QFile::remove(dir.filePath(kDocument));
    QFile::remove(dir.filePath(kBackup));
    ::rmdir(QFile::encodeName(dir.path()).constData()); // only when empty
}

qint64 folderSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, kEverything, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        struct stat st {};
        // lstat counts a link itself, not its target; blocks times 512 measures the disk space
        // used rather than the byte length.
        if (::lstat(path.constData(), &st) == 0)
            total += qint64(st.st_blocks) * 512;
    }
    return total;
}

} // namespace ProjectFolders
