/*
 * Judges whether a media item's proxy can be used and supplies the words shown when it cannot.
 * `of` finds the item's media folder through the project store, builds the proxy path only from a
 * valid file name and hands it to `ofFile`, which checks that the file exists and then asks the
 * frame decoder whether it is whole. A proxy found damaged loses its completion marker, so the
 * next run rebuilds it. The text functions each turn a Kind into the wording for one place (toast,
 * picture, information row, run note). Each passes French and English forms to L::tr and shares
 * the rebuild advice and the lost-folder text, with quoted phrases held together by no-break
 * spaces.
 */
#include "editor/ProxyState.h"

#include "base/L.h"
#include "editor/FrameDecoder.h"
#include "model/ProjectStore.h"
#include "pipeline/Proxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ProxyState {

namespace {
// « » hold their words with no-break spaces, so that no line breaks inside.
QString quoted(const QString &words)
{
    return QStringLiteral("«\u00A0") + words + QStringLiteral("\u00A0»");
}
} // namespace

Kind ofFile(const QString &path)
{
    // A path naming a directory, or nothing, is Missing. Past this point, a file whose wholeness
    // the decoder cannot tell (no value) counts as Damaged, the same as one found cut short.
    if (!QFileInfo(path).isFile())
        return Kind::Missing;
    // A copy or a write cut short, or a file that is no media: not playable.
    return FrameDecoder::wholeness(path).value_or(false) ? Kind::Present : Kind::Damaged;
}

void forgetCompleteMark(const QString &path)
{
    const QFileInfo info(path);
    // Only a file named proxy.* removes the marker beside it, so a damaged file of any other name
    // leaves its folder's marker alone. A marker that is already absent makes the remove fail, and
    // that failure is ignored.
    if (info.fileName().startsWith(QStringLiteral("proxy.")))
        QFile::remove(Proxy::completeMarkerPath(info.absolutePath()));
}

State of(ProjectStore &store, const QUuid &project, const MediaItem &item)
{
    // The default kind is Missing with an empty path, so the early return for an invalid file name
    // reports Missing without ever forming a path.
    State state;
    const QString dir = store.locateMediaDir(project, item.id);
    // The folder is filled before the directory check, so that a FolderLost state still has a
    // folder for folderLostText to name.
    state.folder = store.projectFolder(project); // where it was last, or where it was found now
    if (dir.isEmpty()) {
        state.kind = Kind::FolderLost;
        return state;
    }
    if (!Proxy::isValidFileName(item.proxyFileName))
        return state; // a name from a document edited by hand never reaches a path
    state.path = QDir(dir).filePath(item.proxyFileName);
    state.kind = ofFile(state.path);
    if (state.kind == Kind::Damaged)
        forgetCompleteMark(state.path);
    return state;
}

QString rebuildAdvice()
{
    return L::tr(QStringLiteral("Pour le refaire à partir du fichier source (qui doit être accessible), ouvrez les "
                                "propriétés du fichier (Infos ▸ Propriétés…) et lancez %1 ou %2.")
                     .arg(quoted(QStringLiteral("Détecter les locuteurs")), quoted(QStringLiteral("Retranscrire…"))),
                 QStringLiteral("To build it again from the source file (which must be reachable), open the file's "
                                "properties (Info ▸ Properties…) and run “Detect speakers” or “Retranscribe…”."));
}

QString missingText()
{
    return L::tr(QStringLiteral("Le proxy de ce fichier est introuvable."), QStringLiteral("This file's proxy is missing."));
}

QString folderLostText(const QString &folder)
{
    // The inner arg fills %1 with a quoted %1 and %2 with the quoted menu name, leaving « %1 » in
    // the French text. The outer arg then puts the folder there, in native form: C:/Projets/A
    // shows as C:\Projets\A on Windows.
    return L::tr(QStringLiteral("Le dossier du projet %1 a été déplacé, renommé ou supprimé : le proxy de ce "
                                "fichier est introuvable. Rouvrez le projet avec %2.")
                     .arg(quoted(QStringLiteral("%1")), quoted(QStringLiteral("Ouvrir un projet…"))),
                 QStringLiteral("The project's folder “%1” was moved, renamed or deleted: this file's proxy can't be "
                                "found. Open the project again with “Open Project…”."))
        .arg(QDir::toNativeSeparators(folder));
}

QString message(const State &state)
{
    // Missing leaves the switch and takes the shared return below. Damaged and Missing add the
    // rebuild advice after a space, while FolderLost gets no advice, since its text points to Open
    // Project instead.
    switch (state.kind) {
    case Kind::Present:
        return {};
    case Kind::FolderLost:
        return folderLostText(state.folder);
    case Kind::Damaged:
        return L::tr(QStringLiteral("Le proxy de ce fichier est endommagé."), QStringLiteral("This file's proxy is damaged."))
               + QLatin1Char(' ') + rebuildAdvice();
    case Kind::Missing:
        break;
    }
    return missingText() + QLatin1Char(' ') + rebuildAdvice();
}

QString pictureText(Kind kind)
{
    // Missing and FolderLost share one wording over the picture. Unlike the toast, the advice
    // follows a line break, so it starts on its own line.
    switch (kind) {
    case Kind::Present:
        return {};
    case Kind::Missing:
    case Kind::FolderLost:
        return L::tr(QStringLiteral("Le proxy de ce fichier est introuvable : son image et son son ne peuvent pas être lus."),
                     QStringLiteral("This file's proxy is missing: its picture and sound cannot be played."))
               + QLatin1Char('\n') + rebuildAdvice();
    case Kind::Damaged:
        break;
    }
    return L::tr(QStringLiteral("Le proxy de ce fichier est endommagé : son image et son son ne peuvent pas être lus."),
                 QStringLiteral("This file's proxy is damaged: its picture and sound cannot be played."))
           + QLatin1Char('\n') + rebuildAdvice();
}

QString rowText(Kind kind)
{
    // FolderLost leaves the switch and takes the return below. The two other texts name only the
    // Detect speakers run.
    switch (kind) {
    case Kind::Present:
        return {};
    case Kind::Missing:
        return L::tr(QStringLiteral("Introuvable — à refaire à partir du fichier source (Propriétés… ▸ %1)")
                         .arg(quoted(QStringLiteral("Détecter les locuteurs"))),
                     QStringLiteral("Missing — build it again from the source file (Properties… ▸ “Detect speakers”)"));
    case Kind::Damaged:
        return L::tr(QStringLiteral("Endommagé — à refaire à partir du fichier source (Propriétés… ▸ %1)")
                         .arg(quoted(QStringLiteral("Détecter les locuteurs"))),
                     QStringLiteral("Damaged — build it again from the source file (Properties… ▸ “Detect speakers”)"));
    case Kind::FolderLost:
        break;
    }
    return L::tr(QStringLiteral("Introuvable — le dossier du projet a été déplacé ; rouvrez-le avec %1")
                     .arg(quoted(QStringLiteral("Ouvrir un projet…"))),
                 QStringLiteral("Missing — the project's folder was moved; open it again with “Open Project…”"));
}

QString runsNote(Kind kind)
{
    // Present breaks to the final return, so among these text functions this is the only one that
    // gives a non-empty text for a present proxy.
    switch (kind) {
    case Kind::Present:
        break;
    case Kind::Missing:
        return L::tr(QStringLiteral("Le proxy local de ce fichier est introuvable : la retranscription et la "
                                    "détection des locuteurs le refont d'abord à partir du fichier source, qui doit "
                                    "être accessible."),
                     QStringLiteral("This file's local proxy is missing: retranscription and speaker detection first "
                                    "build it again from the source file, which must be reachable."));
    case Kind::Damaged:
        return L::tr(QStringLiteral("Le proxy local de ce fichier est endommagé : la retranscription et la "
                                    "détection des locuteurs le refont d'abord à partir du fichier source, qui doit "
                                    "être accessible."),
                     QStringLiteral("This file's local proxy is damaged: retranscription and speaker detection first "
                                    "build it again from the source file, which must be reachable."));
    case Kind::FolderLost:
        return L::tr(QStringLiteral("Le dossier du projet a été déplacé, renommé ou supprimé : le proxy local est "
                                    "introuvable. Rouvrez le projet avec %1.")
                         .arg(quoted(QStringLiteral("Ouvrir un projet…"))),
                     QStringLiteral("The project's folder was moved, renamed or deleted: the local proxy can't be "
                                    "found. Open the project again with “Open Project…”."));
    }
    return L::tr(QStringLiteral("La retranscription et la détection des locuteurs utilisent le proxy "
                                "local : le disque source n'est pas nécessaire."),
                 QStringLiteral("Retranscription and speaker detection use the local proxy: the "
                                "source drive isn't needed."));
}

} // namespace ProxyState
