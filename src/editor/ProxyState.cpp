#include "editor/ProxyState.h"

#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Proxy.h"

#include <QDir>
#include <QFileInfo>

namespace ProxyState {

State of(ProjectStore &store, const QUuid &project, const MediaItem &item)
{
    State state;
    const QString dir = store.locateMediaDir(project, item.id);
    state.folder = store.projectFolder(project); // where it was last, or where it was found now
    if (dir.isEmpty()) {
        state.kind = Kind::FolderLost;
        return state;
    }
    if (!Proxy::isValidFileName(item.proxyFileName))
        return state; // a name from a document edited by hand never reaches a path
    state.path = QDir(dir).filePath(item.proxyFileName);
    state.kind = QFileInfo(state.path).isFile() ? Kind::Present : Kind::Missing;
    return state;
}

QString rebuildAdvice()
{
    return L::tr(QStringLiteral("Pour le refaire à partir du fichier source (qui doit être accessible), ouvrez les "
                                "propriétés du fichier (Infos ▸ Propriétés…) et lancez « Détecter les locuteurs » "
                                "ou « Retranscrire… »."),
                 QStringLiteral("To build it again from the source file (which must be reachable), open the file's "
                                "properties (Info ▸ Properties…) and run “Detect speakers” or “Retranscribe…”."));
}

QString missingText()
{
    return L::tr(QStringLiteral("Le proxy de ce fichier est introuvable."), QStringLiteral("This file's proxy is missing."));
}

QString folderLostText(const QString &folder)
{
    return L::tr(QStringLiteral("Le dossier du projet « %1 » a été déplacé, renommé ou supprimé : le proxy de ce "
                                "fichier est introuvable. Rouvrez le projet avec « Ouvrir un projet… »."),
                 QStringLiteral("The project's folder “%1” was moved, renamed or deleted: this file's proxy can't be "
                                "found. Open the project again with “Open Project…”."))
        .arg(QDir::toNativeSeparators(folder));
}

QString message(const State &state)
{
    switch (state.kind) {
    case Kind::Present:
        return {};
    case Kind::FolderLost:
        return folderLostText(state.folder);
    case Kind::Missing:
        break;
    }
    return missingText() + QLatin1Char(' ') + rebuildAdvice();
}

} // namespace ProxyState
