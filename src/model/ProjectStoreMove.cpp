// Moving project folders and media items.
#include "model/ProjectStore.h"

#include "model/Background.h"
#include "model/Errors.h"
#include "base/L.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <QCoro/QCoroFuture>

namespace {

// Wraps ProjectFolders::moveFolder in inBackground and hands back its result as a future. The
// lambda captures the strings and flag by value, so the caller's arguments need not outlive this
// call.
QFuture<ProjectFolders::MoveResult> startProjectMove(const QString &source, const QString &parent,
                                                     const QString &name, bool forceCopy)
{
    return inBackground([source, parent, name, forceCopy] {
        return ProjectFolders::moveFolder(source, parent, name, forceCopy);
    });
}

// Same as startProjectMove, for a single media folder: the whole tree at source goes to
// destination through ProjectFolders::moveTree.
QFuture<ProjectFolders::MoveResult> startMediaMove(const QString &source, const QString &destination,
                                                   bool forceCopy)
{
    return inBackground([source, destination, forceCopy] {
        return ProjectFolders::moveTree(source, destination, forceCopy);
    });
}

} // namespace

// Emits busyMessageChanged only on a real change. Setting the same text twice, or clearing a
// message that is already absent, signals nothing.
void ProjectStore::setBusyMessage(const std::optional<QString> &message)
{
    if (m_busyMessage == message)
        return;
    m_busyMessage = message;
    emit busyMessageChanged();
}

// Shared by moveProject and moveMedia when a project involved is already in m_moves. moveMedia
// also gives it when the item itself is in m_movingMedia.
QString ProjectStore::movingRefusal() const
{
    return L::tr(QStringLiteral("Ce projet est en cours de déplacement ; réessayez quand il sera terminé."),
                 QStringLiteral("This project is being moved; try again when it's done."));
}

// Every refusal comes before any state changes. An unknown project returns silently; a project
// already moving, a folder that can't be located, or a parent inside the project's own folder
// throws ToolError. After that, the project stays in m_moves through every await. Whatever the
// move's outcome, the entry is taken out, deferred writes and actions run, and moveEnded is
// emitted before a failure is thrown.
QCoro::Task<void> ProjectStore::moveProject(QUuid project, QString parent)
{
    const int i = indexOf(project);
    if (i < 0)
        co_return;
    if (m_moves.contains(project))
        throw ToolError(movingRefusal());
    // A value copy taken before any suspension. The name and the media list used after the move
    // come from this snapshot, whatever happens to m_projects meanwhile.
    const Project before = m_projects[i];
    QString lost;
    // On failure, lost receives the reason, which is appended to the error message.
    QString source = locateFolder(project, &lost);
    if (source.isEmpty())
        throw ToolError(L::tr(QStringLiteral("Impossible de déplacer le projet : "),
                              QStringLiteral("Could not move the project: "))
                        + lost);
    // Refuses the project's own folder as well as any folder beneath it, before anything is
    // flushed or cancelled.
    if (ProjectFolders::isSameOrInside(source, parent))
        throw ToolError(L::tr(QStringLiteral("Un projet ne peut pas être déplacé dans son propre dossier."),
                              QStringLiteral("A project cannot be moved into its own folder.")));
    flushAll();
    if (m_jobs)
        m_jobs->cancelAll(project);

    // From here until the move ends, writes and folder work of the project
    // wait, so that nothing recreates the old folder or writes into a
    // half-moved one; they run where the folder ends up.
    m_moves.insert(project, MoveState{});
    setBusyMessage(L::tr(QStringLiteral("Déplacement du projet « ") + before.name + QStringLiteral(" »…"),
                         QStringLiteral("Moving project “") + before.name + QStringLiteral("”…")));
    // self becomes null if the store is destroyed while the coroutine is suspended. Each check
    // after an await then ends the coroutine without touching any member.
    QPointer<ProjectStore> self(this);
    if (m_jobs)
        co_await m_jobs->waitUntilIdle(project);
    if (!self)
        co_return;
    co_await writesSettled(project); // the folder moves once its last write is in
    if (!self)
        co_return;
    // Where it is now: the user may have renamed it meanwhile.
    if (const QString now = locateFolder(project); !now.isEmpty())
        source = now;

    // Built outside the co_await expression: g++ 12 mishandles temporaries there.
    QFuture<ProjectFolders::MoveResult> moving = startProjectMove(source, parent, before.name, m_copyMoves);
    // m_copyMoves is passed as forceCopy. The coroutine suspends until the background move
    // returns.
    const ProjectFolders::MoveResult result = co_await moving;
    if (!self)
        co_return;

    // On success, the project's m_readFrom entry is dropped and its location becomes the
    // destination the move reports. Locations are saved at once; folder marks are saved only when
    // markFolder returns true.
    if (result.ok) {
        m_readFrom.remove(project);
        m_locations.insert(project, result.destination);
        saveLocations();
        if (markFolder(project))
            saveFolderMarks();
    }
    // take removes the entry and returns its state in one step. The deferred write and the queued
    // actions therefore run with the project no longer in m_moves, on the new folder after success
    // or the old one after failure.
    const MoveState settled = m_moves.take(project);
    if (settled.writeWaiting)
        writeNow(project);
    for (const auto &action : settled.afterMove)
        action();
    setBusyMessage(std::nullopt);

    // Only a successful move queues work again. That work is limited to items that were unfinished
    // in the snapshot and still exist, in a project that itself still exists.
    if (result.ok) {
        emit projectsChanged();
        // Unfinished items start again with the job that keeps what they
        // already have (a transcript is not redone without its backup).
        if (indexOf(project) >= 0)
            for (const MediaItem &item : before.media)
                if (isUnfinished(item.status) && media(project, item.id))
                    queueJob(project, item.id, resumeMode(item));
    }
    // Emitted on success and failure alike, before a failure is thrown, so listeners always see
    // the move end.
    emit moveEnded(project);
    if (!result.ok)
        throw ToolError(L::tr(QStringLiteral("Impossible de déplacer le projet : "),
                              QStringLiteral("Could not move the project: "))
                        + result.error);
}

// Returns silently when from equals to, when the item is not in from, or when to does not exist.
// It refuses while the item is being processed, or while either project or the item is moving. The
// records move only after the folder move, if any, has succeeded.
QCoro::Task<void> ProjectStore::moveMedia(QUuid mediaId, QUuid from, QUuid to)
{
    if (from == to)
        co_return;
    const std::optional<MediaItem> item = media(from, mediaId);
    if (!item || indexOf(to) < 0)
        co_return;
    if (m_jobs && m_jobs->isBusy(mediaId))
        throw ToolError(L::tr(QStringLiteral("Ce fichier est en cours de traitement ; réessayez quand il sera prêt."),
                              QStringLiteral("This file is being processed; try again when it's ready.")));
    if (m_moves.contains(from) || m_moves.contains(to) || m_movingMedia.contains(mediaId))
        throw ToolError(movingRefusal());
    flushAll();

    const QString failure = L::tr(QStringLiteral("Impossible de déplacer le fichier : "),
                                  QStringLiteral("Could not move the file: "));
    // Both folders where they are now, and none made again where it was.
    QString why;
    const QString target = locateFolder(to, &why);
    if (target.isEmpty())
        throw ToolError(failure + why);
    // The destination is target/kMedia/idText(mediaId). Its parent is created first, so moveTree
    // always has a folder to move into.
    const QString source = mediaDir(from, mediaId);
    const QString destination = QDir(target).filePath(ProjectFolders::kMedia + QLatin1Char('/')
                                                      + ProjectFolders::idText(mediaId));
    if (!ProjectFolders::makeFolder(QFileInfo(destination).absolutePath(), &why))
        throw ToolError(failure + why);
    // When no media folder exists at source, nothing is moved on disk and only the records change.
    if (QFileInfo(source).isDir()) {
        // Off the main thread: between disks the proxy is copied.
        QPointer<ProjectStore> self(this);
        // Marks the item so that a second move of it is refused until this await ends. The mark is
        // removed before a failure is thrown.
        m_movingMedia.insert(mediaId);
        QFuture<ProjectFolders::MoveResult> moving = startMediaMove(source, destination, m_copyMoves);
        const ProjectFolders::MoveResult result = co_await moving;
        if (!self)
            co_return;
        m_movingMedia.remove(mediaId);
        if (!result.ok)
            throw ToolError(failure + result.error);
    }

    // Edits made while the folder moved are kept.
    const MediaItem moved = media(from, mediaId).value_or(*item);
    // The item is appended to to before it is removed from from. Each step is skipped if its
    // project has gone, and each side is touched and gets its own mediaChanged.
    if (const int t = indexOf(to); t >= 0) {
        m_projects[t].media.append(moved);
        touch(to);
        emit mediaChanged(to, mediaId);
    }
    if (const int f = indexOf(from); f >= 0) {
        m_projects[f].media.removeIf([&mediaId](const MediaItem &m) { return m.id == mediaId; });
        touch(from);
        emit mediaChanged(from, mediaId);
    }
    if (m_selectedMedia == mediaId)
        setSelectedMediaID(std::nullopt);
}
