// Changes to projects, media items and the selection.
#include "model/ProjectStore.h"

#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/FileManager.h"
#include "base/L.h"
#include "model/SaveQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <chrono>

void ProjectStore::touch(const QUuid &project)
{
    const int i = indexOf(project);
    if (i < 0)
        return;
    m_projects[i].modified = nowSeconds();
    save(project, false);
}

void ProjectStore::mutateMedia(const QUuid &project, const QUuid &media, bool debounce,
                               const std::function<void(MediaItem &)> &change)
{
    const int i = indexOf(project);
    if (i < 0)
        return;
    Project &p = m_projects[i];
    for (MediaItem &item : p.media)
        if (item.id == media) {
            change(item);
            break;
        }
    p.modified = nowSeconds();
    save(project, debounce);
    emit mediaChanged(project, media);
}

Project ProjectStore::createProject(const QString &name)
{
    Project p;
    p.name = name.isEmpty() ? L::tr(QStringLiteral("Nouveau projet"), QStringLiteral("New project")) : name;
    p.modified = p.created;
    m_projects.prepend(p);
    // Its folder is made here, once: a save never makes a project folder.
    if (QDir().mkpath(projectFolder(p.id))) {
        if (markFolder(p.id))
            saveFolderMarks();
    } else {
        m_toMake.insert(p.id); // the first write tries again and says why
    }
    save(p.id, false);
    emit projectsChanged();
    setSelectedProjectID(p.id);
    setSelectedMediaID(std::nullopt);
    return p;
}

void ProjectStore::renameProject(const QUuid &project, const QString &name)
{
    const int i = indexOf(project);
    if (i < 0)
        return;
    m_projects[i].name = name;
    touch(project);
    emit projectsChanged();
}

QCoro::Task<void> ProjectStore::deleteProject(QUuid project)
{
    QPointer<ProjectStore> self(this);
    while (m_moves.contains(project)) {
        co_await qCoro(this, &ProjectStore::moveEnded);
        if (!self)
            co_return;
    }
    const int i = indexOf(project);
    if (i < 0)
        co_return;
    if (m_jobs)
        m_jobs->cancelAll(project);

    const QString folder = locateFolder(project); // empty when nowhere to be found
    QList<QUuid> owned;
    for (const Project &p : std::as_const(m_projects))
        if (p.id == project)
            for (const MediaItem &item : p.media)
                owned << item.id;

    // Forgotten at once: a coalesced write coming due, or a change sent by
    // the cancelled job, finds no project and writes nothing.
    if (m_locations.remove(project))
        saveLocations();
    m_readFrom.remove(project);
    if (m_folderMarks.remove(project))
        saveFolderMarks();
    m_toMake.remove(project);
    m_lost.remove(project);
    m_projects.removeIf([&project](const Project &p) { return p.id == project; });
    dropPendingSave(project);
    setKnownGood(project, {});
    emit projectsChanged();
    if (m_selectedProject == project) {
        setSelectedProjectID(m_projects.isEmpty() ? std::nullopt
                                                  : std::optional<QUuid>(m_projects.first().id));
        setSelectedMediaID(std::nullopt);
    }

    // The files go once the cancelled job has stopped writing into them. A
    // folder opened from anywhere may hold the user's own files: only what
    // the project owns is deleted, and the folder only when that empties it.
    if (m_jobs)
        co_await m_jobs->waitUntilIdle(project);
    QPointer<ProjectStore> alive(this);
    co_await writesSettled(project); // no write may recreate what goes now
    if (!alive || folder.isEmpty() || isUntouchable(folder))
        co_return;
    ProjectFolders::deleteOwned(folder, owned);
}

bool ProjectStore::openProjectFolder(const QString &folder)
{
    // Changes still waiting for their coalesced write are written first, so
    // that the copy read below includes them when it is the same folder.
    flushAll();
    SaveQueue::shared().waitIdle();
    ProjectFolders::ReadResult read = ProjectFolders::read(folder);
    if (!read.project)
        return false;
    if (read.currentUnreadable) {
        // As at start-up: the newer, unreadable document is kept and the user told.
        read.setAside = ProjectFolders::setAside(folder);
        const QString line = fromBackupLine({fromBackupOf(read, folder)});
        if (m_toasts)
            m_toasts->show(line);
    }
    const QUuid id = read.project->id;
    // The folder of a listed project that could not be found is opened
    // again: its changes kept in memory are newer than the folder's document
    // and go into it, rather than being replaced by it.
    const int lostAt = m_lost.contains(id) ? indexOf(id) : -1;
    if (lostAt >= 0)
        read.project = m_projects[lostAt];
    const QString chosen = QFileInfo(folder).absoluteFilePath();
    const QString standard = QDir::cleanPath(QDir(m_root).filePath(ProjectFolders::idText(id)));
    if (QDir::cleanPath(chosen) != standard) {
        m_locations.insert(id, chosen);
        saveLocations();
    } else if (m_locations.remove(id)) {
        // The standard folder was opened: its writes must go back there,
        // not to a location remembered for another copy.
        saveLocations();
    }
    // The folder chosen now is the one written, and the scan still under
    // way does not replace it.
    m_readFrom.remove(id);
    m_loadSlot.remove(id);
    m_writeAfterScan.remove(id);
    m_offline.removeIf([&id](const OfflineProject &o) { return o.id == id; });
    m_projects.removeIf([&id](const Project &p) { return p.id == id; });
    dropPendingSave(id);
    setKnownGood(id, read.fromBackup ? ProjectFolders::FileStamp{} : read.current);
    m_projects.prepend(std::move(*read.project));
    m_lost.remove(id);
    m_toMake.remove(id);
    if (markFolder(id))
        saveFolderMarks();
    emit projectsChanged();
    setSelectedProjectID(id);
    setSelectedMediaID(std::nullopt);
    if (lostAt >= 0)
        save(id, false);
    return true;
}

void ProjectStore::revealProject(const QUuid &project)
{
    const QString folder = locateFolder(project);
    FileManager::showItem(folder.isEmpty() ? projectFolder(project) : folder);
}

void ProjectStore::closeProject()
{
    flushAll();
    setSelectedMediaID(std::nullopt);
    setSelectedProjectID(std::nullopt);
}

void ProjectStore::forgetOffline(const QUuid &project)
{
    m_locations.remove(project);
    saveLocations();
    m_offline.removeIf([&project](const OfflineProject &o) { return o.id == project; });
    emit projectsChanged();
}

void ProjectStore::addMedia(const MediaItem &item, const QUuid &project)
{
    const int i = indexOf(project);
    if (i >= 0) {
        m_projects[i].media.append(item);
        touch(project);
        emit mediaChanged(project, item.id);
    }
    const QUuid media = item.id;
    whenSettled(project, [this, project, media] {
        // Inside a listed project's folder only, where it is now: one that
        // is gone is not made again.
        if (indexOf(project) < 0)
            QDir().mkpath(mediaDir(project, media));
        else
            makeMediaDir(project, media);
        if (m_jobs)
            m_jobs->enqueue(project, media, JobMode::Full);
    });
}

QCoro::Task<void> ProjectStore::removeMedia(QUuid project, QUuid media)
{
    if (m_jobs)
        m_jobs->cancel(media);
    if (m_selectedMedia == media)
        setSelectedMediaID(std::nullopt);
    const int i = indexOf(project);
    if (i >= 0) {
        m_projects[i].media.removeIf([&media](const MediaItem &item) { return item.id == media; });
        touch(project);
        emit mediaChanged(project, media);
    }
    // A cancelled job stops only at its next step: the working folder goes
    // once the job has let go of it.
    QPointer<ProjectStore> self(this);
    while (self && m_jobs && m_jobs->isBusy(media))
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (!self)
        co_return;
    whenSettled(project, [this, project, media] { ProjectFolders::removeFolder(mediaDir(project, media)); });
}

void ProjectStore::resumeInterrupted()
{
    for (const Project &p : std::as_const(m_projects))
        for (const MediaItem &item : p.media)
            if (isUnfinished(item.status))
                queueJob(p.id, item.id, resumeMode(item));
}

JobMode ProjectStore::resumeMode(const MediaItem &item)
{
    // The run that was under way, as its job stored it.
    if (item.runKind)
        return *item.runKind;
    // A document from before kinds were kept: judged from the status.
    if (!item.transcript)
        return JobMode::Full;
    return item.status == MediaStatus::Diarizing ? JobMode::Speakers : JobMode::Retranscribe;
}

void ProjectStore::queueJob(const QUuid &project, const QUuid &media, JobMode mode)
{
    whenSettled(project, [this, project, media, mode] {
        if (m_jobs)
            m_jobs->enqueue(project, media, mode);
    });
}

void ProjectStore::whenSettled(const QUuid &project, std::function<void()> action)
{
    if (auto move = m_moves.find(project); move != m_moves.end())
        move->afterMove << std::move(action);
    else
        action();
}
