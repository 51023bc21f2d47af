/*
 * Resolves a named data folder, preferring the installed copy beside the program and otherwise the
 * source tree's resources; helpDir and licensesDir pass fixed names through that choice.
 */
#include "ui/windows/ResourceFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ResourceFolders {

QString find(const QString &name, const QString &programDir, const QString &sourceResources)
{
    // <prefix>/bin/palomet -> <prefix>/share/palomet/<name>
    const QString installed =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral("../share/palomet/") + name));
    // Anything existing at the installed path wins, and the fallback path is returned without
    // being checked.
    if (QFileInfo::exists(installed))
        return installed;
    return QDir::cleanPath(QDir(sourceResources).filePath(name));
}

QString find(const QString &name)
{
    return find(name, QCoreApplication::applicationDirPath(), QStringLiteral(PALOMET_SOURCE_DIR "/resources"));
}

QString helpDir()
{
    return find(QStringLiteral("Help"));
}

QString licensesDir()
{
    return find(QStringLiteral("Licenses"));
}

} // namespace ResourceFolders
