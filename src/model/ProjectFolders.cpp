#include "model/ProjectFolders.h"

#include "model/Errors.h"
#include "model/Json.h"

#include "base/L.h"
#include "base/LanguageScope.h"
#include "base/SafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectFolders {

namespace {

QByteArray readAll(const QString &path, ReadFailure *why = nullptr)
{
    return readDocument(path, why).value_or(QByteArray());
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

std::optional<QByteArray> readDocument(const QString &path, ReadFailure *why)
{
    ReadFailure failure;
    auto fail = [&failure](ReadFailure::Kind kind, int error = 0) {
        failure.kind = kind;
        failure.error = error;
    };
    // Non-blocking, so that opening a named pipe does not wait for a writer;
    // only a regular file of a sane size is read (never a device or a pipe).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::optional<QByteArray> bytes;
    if (fd < 0) {
        fail(errno == ENOENT ? ReadFailure::Kind::Missing : ReadFailure::Kind::CannotOpen, errno);
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            fail(ReadFailure::Kind::CannotOpen, errno);
        } else if (!S_ISREG(st.st_mode)) {
            fail(ReadFailure::Kind::NotAFile);
        } else if (st.st_size > kMaxDocumentBytes) {
            fail(ReadFailure::Kind::TooLarge);
        } else {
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
                fail(ReadFailure::Kind::OutOfMemory);
            }
        }
        ::close(fd);
    }
    if (why)
        *why = failure;
    return bytes;
}

namespace {

QString describe(const ReadFailure &failure, bool french)
{
    using Kind = ReadFailure::Kind;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::Missing:
        return french ? QStringLiteral("fichier absent") : QStringLiteral("file missing");
    case Kind::CannotOpen:
        return (french ? QStringLiteral("ouverture impossible (%1)") : QStringLiteral("cannot be opened (%1)"))
            .arg(SafeWrite::systemReason(failure.error, french));
    case Kind::NotAFile:
        return french ? QStringLiteral("ce n’est pas un fichier ordinaire") : QStringLiteral("not a regular file");
    case Kind::TooLarge:
        return french ? QStringLiteral("fichier plus gros que la limite de 1 Gio")
                      : QStringLiteral("file larger than the 1 GiB limit");
    case Kind::Empty:
        return french ? QStringLiteral("fichier vide") : QStringLiteral("empty file");
    case Kind::OutOfMemory:
        return french ? QStringLiteral("pas assez de mémoire pour le lire") : QStringLiteral("not enough memory to read it");
    case Kind::Form:
        break;
    }
    const QString &detail = french ? failure.frenchDetail : failure.englishDetail;
    QString what = !detail.isEmpty() ? detail
                                     : (french ? QStringLiteral("ce n’est pas un document de projet")
                                               : QStringLiteral("not a project document"));
    if (failure.member.isEmpty())
        return what;
    return french ? QStringLiteral("%1, à « %2 »").arg(what, failure.member)
                  : QStringLiteral("%1, at “%2”").arg(what, failure.member);
}

} // namespace

QString ReadFailure::text() const
{
    return describe(*this, L::isFrench());
}

QString ReadFailure::englishText() const
{
    return describe(*this, false);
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

std::optional<Project> decode(const QByteArray &bytes, qsizetype *shortened, ReadFailure *why)
{
    ReadFailure ignored;
    ReadFailure &failure = why ? *why : ignored;
    if (bytes.isEmpty()) {
        if (failure.kind == ReadFailure::Kind::None)
            failure.kind = ReadFailure::Kind::Empty;
        return std::nullopt;
    }
    try {
        Project project = Json::readProject(bytes, shortened);
        // The proxy's name becomes a path inside the media folder: only the
        // two names that processing writes are accepted.
        for (qsizetype i = 0; i < project.media.size(); ++i) {
            const QString &proxy = project.media[i].proxyFileName;
            if (proxy != QLatin1String("proxy.mov") && proxy != QLatin1String("proxy.m4a")) {
                failure.kind = ReadFailure::Kind::Form;
                failure.member = QStringLiteral("media[%1].proxyFileName").arg(i);
                return std::nullopt;
            }
        }
        failure = {};
        return project;
    } catch (const JsonError &e) {
        failure.kind = ReadFailure::Kind::Form;
        failure.member = e.member();
        // The reader words its cause in the interface language; the other
        // wording comes from reading again (only a damaged document pays).
        const bool french = L::isFrench();
        (french ? failure.frenchDetail : failure.englishDetail) = e.detail();
        try {
            const L::Scope other(!french);
            (void)Json::readProject(bytes);
        } catch (const JsonError &again) {
            (french ? failure.englishDetail : failure.frenchDetail) = again.detail();
        } catch (const std::exception &) {
        }
    } catch (const std::bad_alloc &) {
        failure.kind = ReadFailure::Kind::OutOfMemory;
    } catch (const std::exception &) {
        failure.kind = ReadFailure::Kind::Form;
    }
    return std::nullopt;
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
    ReadResult failed;
    try {
        // Stamped before reading: if the file changes in between, the stamp no
        // longer matches at the next write, which then checks the file again.
        const FileStamp before = stamp(current);
        ReadResult result;
        if ((result.project = decode(readAll(current, &result.documentFailure), &result.shortened,
                                     &result.documentFailure))) {
            result.current = before;
            return result;
        }
        if ((result.project = decode(readAll(backup, &result.backupFailure), &result.shortened,
                                     &result.backupFailure))) {
            result.fromBackup = true;
            result.currentUnreadable = entryExists(current);
            result.backupFailure = {};
            return result;
        }
        failed.documentFailure = result.documentFailure;
        failed.backupFailure = result.backupFailure;
        // Read again rather than kept: this is rare, and a document may be large.
        failed.name = readableName(readAll(current));
        if (failed.name.isEmpty())
            failed.name = readableName(readAll(backup));
    } catch (const std::exception &) {
        // Out of memory on one document: that folder is skipped, not the launch.
        failed.documentFailure.kind = ReadFailure::Kind::OutOfMemory;
    }
    failed.unreadable = entryExists(current) || entryExists(backup);
    return failed;
}

QString folderMark(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

WriteResult write(const QString &folder, const QByteArray &bytes, const FileStamp &knownGood)
{
    if (!QFileInfo(folder).isDir())
        return {false, {}, SafeWrite::reason(ENOENT)};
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

namespace {

// A JSON text at `i` (just after its opening quote), escapes decoded; false
// when it does not end before the bytes do.
bool lenientString(const QByteArray &bytes, qsizetype &i, QString &text)
{
    QByteArray run; // raw bytes since the last escape, decoded together
    auto flush = [&] {
        text += QString::fromUtf8(run); // a byte that is not UTF-8 reads as U+FFFD
        run.clear();
    };
    const qsizetype n = bytes.size();
    while (i < n) {
        const char c = bytes[i++];
        if (c == '"') {
            flush();
            return true;
        }
        if (c != '\\') {
            run += c;
            continue;
        }
        if (i >= n)
            return false;
        flush();
        const char e = bytes[i++];
        switch (e) {
        case 'n': text += QLatin1Char('\n'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case 'b': text += QLatin1Char('\b'); break;
        case 'f': text += QLatin1Char('\f'); break;
        case 'u': {
            if (i + 4 > n)
                return false;
            bool ok = false;
            const ushort unit = QByteArray(bytes.constData() + i, 4).toUShort(&ok, 16);
            if (!ok)
                return false;
            text += QChar(unit);
            i += 4;
            break;
        }
        default: text += QLatin1Char(e); break; // \" \\ \/
        }
    }
    return false;
}

} // namespace

namespace {

// The name as documents are written: a member of the top-level object on a
// line of its own, indented by two spaces. Damage elsewhere (a run of zero
// bytes, a quote lost) does not hide it.
std::optional<QString> nameOnItsLine(const QByteArray &bytes)
{
    static const QByteArray key = QByteArrayLiteral("\n  \"name\"");
    const qsizetype at = bytes.lastIndexOf(key);
    if (at < 0)
        return std::nullopt;
    qsizetype i = at + key.size();
    const qsizetype n = bytes.size();
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    if (i >= n || bytes[i] != ':')
        return std::nullopt;
    ++i;
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    if (i >= n || bytes[i] != '"')
        return std::nullopt;
    ++i;
    QString name;
    if (!lenientString(bytes, i, name))
        return std::nullopt;
    return name;
}

} // namespace

QString readableName(const QByteArray &bytes)
{
    if (std::optional<QString> name = nameOnItsLine(bytes)) {
        if (name->size() > 1000)
            *name = name->left(999) + QChar(0x2026);
        return *name;
    }
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const char c = bytes[i++];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            QString key;
            if (!lenientString(bytes, i, key))
                return {};
            qsizetype j = i;
            while (j < n && std::isspace(static_cast<unsigned char>(bytes[j])))
                ++j;
            if (depth != 1 || key != QLatin1String("name") || j >= n || bytes[j] != ':')
                continue;
            ++j;
            while (j < n && std::isspace(static_cast<unsigned char>(bytes[j])))
                ++j;
            if (j >= n || bytes[j] != '"')
                return {};
            i = j + 1;
            QString name;
            if (!lenientString(bytes, i, name))
                return {};
            // At most as long as the reader keeps a name.
            if (name.size() > 1000)
                name = name.left(999) + QChar(0x2026);
            return name;
        }
    }
    return {};
}

QList<SetAsideDocument> setAsideDocuments(const QString &folder)
{
    const QDir dir(folder);
    // The names hold the UTC time: their order is the order they were made in
    // (the "-2" of a second one in the same second sorts after the first).
    const QStringList names = dir.entryList({kAsidePrefix + QLatin1Char('*') + kAsideSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QList<SetAsideDocument> found;
    for (const QString &name : names) {
        SetAsideDocument aside{dir.filePath(name), {}};
        const std::optional<QByteArray> bytes = readDocument(aside.path, &aside.failure);
        if (bytes)
            decode(*bytes, nullptr, &aside.failure); // None when it reads now (mended by hand)
        found << aside;
    }
    return found;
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
