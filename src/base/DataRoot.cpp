#include "base/DataRoot.h"

#include "base/Settings.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system follows in one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

// Puts the parts of `path` in front of those still to read.
void pushParts(QList<QByteArray> &pending, const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        if (!it->isEmpty() && *it != ".")
            pending.prepend(*it);
}

QByteArray parentOf(const QByteArray &folder)
{
    const qsizetype slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

} // namespace

QString DataRoot::given()
{
    if (qEnvironmentVariableIsSet("PL_ROOT"))
        return qEnvironmentVariable("PL_ROOT");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Palomet");
}

QString DataRoot::path()
{
    return resolve(given());
}

QString DataRoot::resolve(const QString &path)
{
    const QByteArray typed = QFile::encodeName(path);
    QByteArray at = "/";
    QList<QByteArray> pending;
    pushParts(pending, typed);
    if (!typed.startsWith('/')) {
        // The working folder as the system holds it: links already followed.
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd))
            pushParts(pending, QByteArray(cwd));
        else
            pushParts(pending, QFile::encodeName(QDir::currentPath()));
    }
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part == "..") {
            // What was reached holds no link: its parent is plain text.
            at = parentOf(at);
            continue;
        }
        const QByteArray next = at == "/" ? "/" + part : at + '/' + part;
        struct stat info {};
        if (::lstat(next.constData(), &info) != 0) {
            at = next; // to be made, as "mkdir -p" makes it
            continue;
        }
        const bool link = S_ISLNK(info.st_mode);
        if ((link && links >= kMaxLinks) || (!link && !pending.isEmpty() && !S_ISDIR(info.st_mode))) {
            // Links that loop, or a file where a folder should be: the
            // system goes no further, and neither does the name.
            at = next;
            for (const QByteArray &rest : std::as_const(pending))
                at += '/' + rest;
            break;
        }
        if (link) {
            // Followed also when its target is not made yet: that folder is
            // then made, as the plain path to it would be.
            QByteArray target(PATH_MAX, '\0');
            const ssize_t size = ::readlink(next.constData(), target.data(), target.size());
            if (size > 0) {
                target.truncate(size);
                ++links;
                if (target.startsWith('/'))
                    at = "/";
                pushParts(pending, target);
                continue;
            }
        }
        at = next;
    }
    return QFile::decodeName(at);
}

void DataRoot::keepRememberedLocations(Settings &settings, const QString &given)
{
    const QString written = QDir::cleanPath(QDir(given).absolutePath());
    const QString root = resolve(given);
    if (written == root || resolve(written) != root)
        return; // the same text, or another folder
    const QString from = QDir(written).filePath(QStringLiteral("Projects"));
    const QString to = QDir(root).filePath(QStringLiteral("Projects"));
    if (settings.contains(Settings::projectLocationsKey(to)) || settings.projectLocations(from).isEmpty())
        return;
    settings.setProjectLocations(to, settings.projectLocations(from));
}
