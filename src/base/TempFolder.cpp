#include "base/TempFolder.h"

#include "base/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QSet<TempFolder *> &live()
{
    static QSet<TempFolder *> folders;
    return folders;
}

QString parentOrTemp(const QString &parent)
{
    return parent.isEmpty() ? QDir::tempPath() : parent;
}

int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The open folder is still there: a sweep that took it (between its making
// and its locking here) leaves it without a name.
bool stillNamed(int fd)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

} // namespace

QString TempFolder::prefix()
{
    return QStringLiteral("Palomet-work-");
}

TempFolder::TempFolder(const QString &parent)
{
    const QByteArray pattern = QFile::encodeName(QDir(parentOrTemp(parent)).filePath(prefix() + QStringLiteral("XXXXXX")));
    int error = 0;
    // A sweep of another start may take a folder in the instant between its
    // making and its locking: then a new one is made.
    for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
        QByteArray path = pattern;
        if (!::mkdtemp(path.data())) {
            error = errno;
            break;
        }
        const int fd = openFolder(path);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // Where the file system takes no lock, no sweep can take one either:
        // the folder is used unlocked.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (taken || !stillNamed(fd)) {
            error = EBUSY;
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_path = QFile::decodeName(path);
    }
    if (m_fd < 0) {
        m_error = SafeWrite::reason(error);
        return;
    }
    live().insert(this);
}

TempFolder::~TempFolder()
{
    remove();
}

QString TempFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

void TempFolder::remove()
{
    if (m_fd < 0)
        return;
    live().remove(this);
    // Removed while still locked: no sweep can take it half-removed.
    QDir(m_path).removeRecursively();
    ::close(m_fd);
    m_fd = -1;
}

void TempFolder::removeAll()
{
    const QSet<TempFolder *> folders = live();
    for (TempFolder *folder : folders)
        folder->remove();
}

int TempFolder::removeLeftovers(const QString &parent)
{
    static const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(prefix())
                                         + QStringLiteral("[A-Za-z0-9]{6}$"));
    const QDir dir(parentOrTemp(parent));
    int removed = 0;
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        if (!name.match(entry).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(entry));
        const int fd = openFolder(path);
        if (fd < 0)
            continue;
        struct stat st = {};
        // Only the user's own folders; a live process holds its lock.
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (QDir(dir.filePath(entry)).removeRecursively())
            ++removed;
        ::close(fd);
    }
    return removed;
}
