#pragma once

#include "model/JobQueue.h"
#include "model/ProjectFolders.h"
#include "model/Records.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class Settings;
class ToastCenter;

// A remembered project folder that could not be read at start.
struct OfflineProject {
    QUuid id;
    QString path;
    bool operator==(const OfflineProject &) const = default;
};

// What the user must read at start, until they press OK on it (also across
// starts): a project opened from its backup because its document could not
// be read, a project folder that could not be read at all (left untouched,
// and out of the list), or a second folder holding a listed project (left
// untouched: one folder per project is read and written).
struct StartUpNotice {
    enum class Kind { FromBackup, Unreadable, Duplicate };
    Kind kind = Kind::FromBackup;
    QString name;   // the project's; empty when a damaged folder gives none
    QString folder; // the project folder (Duplicate: the one left out)
    QString kept;   // FromBackup: the unreadable document, set aside (whole path)
    QString listed; // Duplicate: the folder the project is read from
    ProjectFolders::ReadFailure document; // why "project.json" was not read
    ProjectFolders::ReadFailure backup;   // Unreadable: why its backup was not either
    QString stamp;  // Unreadable, Duplicate: the folder's documents' identity, told once
    // The alert's statement and explanation, in the interface language.
    QString title() const;
    QString message() const;
    // One line for standard error, in English.
    QString logLine() const;
    bool operator==(const StartUpNotice &) const = default;
};

// The one store of all projects: each project is a folder holding
// "project.json" (and its backup "project.backup.json") plus "media/<id>/"
// working folders. The state lives on the main thread. Documents are read in
// parallel at start; each write encodes and writes a snapshot of the project
// on the save thread (SaveQueue), in order; folder moves and folder sizes run
// in the background.
//
// Signals: projectsChanged() for the list, a project's name or place, the
// offline list; mediaChanged(project, media) for one media item (changed,
// added or removed); selectionChanged(); busyMessageChanged(); saved(project)
// after each successful write; saveFailed(project, reason) after a failed one
// (the data stays in memory and is written again at the next change and at
// quit); moveEnded(project) when a folder move ended, either way; loaded()
// once the start-up scan has ended.
//
// Quit safety: the store flushes its coalesced and failed writes on
// aboutToQuit (which SIGTERM and SIGINT reach through QuitSignals) and waits
// for them; a project still unsaved then is reported on standard error, once.
// Before that, the application asks the user (see unsavedProjects()). The
// composition root gives the shared store its queue with setJobQueue().
class ProjectStore : public QObject
{
    Q_OBJECT
public:
    static ProjectStore &shared();
    // PL_ROOT when it is set (whatever its value), else the per-user data
    // folder + "/Palomet". "Projects", "Models" and "Cache" lie below it.
    static QString defaultDataRoot();

    enum class Loading {
        BeforeReturning, // the constructor returns with every project read
        InBackground,    // projects appear as they are read (the application)
    };
    // Loads every project before returning.
    ProjectStore(const QString &dataRoot, Settings &settings, QObject *parent = nullptr);
    ProjectStore(const QString &dataRoot, Settings &settings, Loading loading, QObject *parent = nullptr);
    ~ProjectStore() override;

    // May be null (tests): then nothing is queued or cancelled.
    void setJobQueue(JobQueue *queue) { m_jobs = queue; }
    const JobQueue *jobQueue() const { return m_jobs; }
    // Where failed saves, unreadable folders and shortened texts are told; may be null.
    void setToastCenter(ToastCenter *toasts);

    // --- Start-up scan -----------------------------------------------------
    bool isLoaded() const { return m_loading == nullptr; }
    // Blocks until every project is read and listed (headless modes, tests).
    void waitUntilLoaded();
    // Runs `action` once the scan has ended (at once when it has).
    void whenLoaded(std::function<void()> action);
    // Folders of the projects folder holding a document that could not be
    // read (nor its backup). They are never written to or deleted.
    QStringList unreadableFolders() const { return m_unreadable; }
    // Names of the projects read with texts too long for any interview,
    // shortened as they were read (Json::readProject).
    QStringList shortenedProjects() const { return m_shortened; }
    // Projects read from their backup because their document could not be
    // read, with the path that unreadable document is now kept under.
    struct FromBackup {
        QString name;
        QString kept;
        bool operator==(const FromBackup &) const = default;
    };
    QList<FromBackup> fromBackup() const { return m_fromBackup; }
    // What the user has still to read, once the scan has ended: every
    // document set aside (by this start or an earlier one) and every folder
    // left out (unreadable, or a second copy of a project) not read before
    // in the same state (see startUpNoticeRead).
    QList<StartUpNotice> startUpNotices() const { return m_notices; }
    // How many there were when the scan ended (the user reads "2 of 30").
    qsizetype startUpNoticeCount() const { return m_noticeCount; }
    // The user pressed OK on it: it is not told again, neither in this
    // process nor at a later start while its files stay as they are. Until
    // then every start tells it again (a killed or stopped application
    // has not told it).
    void startUpNoticeRead(const StartUpNotice &notice);
    // Blocks until every document write of every store has ended (tests).
    static void waitForSaves();
    // True while the project's folder is being moved (until moveEnded).
    bool isMoving(const QUuid &project) const { return m_moves.contains(project); }

    // --- State -----------------------------------------------------------
    QString dataRoot() const { return m_dataRoot; }
    QString root() const { return m_root; } // the projects folder
    QList<Project> projects() const { return m_projects; }
    std::optional<QUuid> selectedProjectID() const { return m_selectedProject; }
    std::optional<QUuid> selectedMediaID() const { return m_selectedMedia; }
    // Stored under "lastProject" at every assignment.
    void setSelectedProjectID(const std::optional<QUuid> &id);
    void setSelectedMediaID(const std::optional<QUuid> &id);
    // The time of the last successful write of any project document.
    std::optional<QDateTime> lastSaved() const { return m_lastSaved; }
    QHash<QUuid, QString> locations() const { return m_locations; }
    QList<OfflineProject> offline() const { return m_offline; }
    std::optional<QString> busyMessage() const { return m_busyMessage; }

    // --- Reads (copies) --------------------------------------------------
    std::optional<Project> project(const QUuid &id) const;
    std::optional<MediaItem> media(const QUuid &project, const QUuid &media) const;
    std::optional<Project> selectedProject() const;
    std::optional<MediaItem> selectedMedia() const;
    // The folder the project was read from at start, else its remembered
    // location, else root/<ID>: where the store knows it, as it was last
    // found. Whoever reads or writes in it asks locateFolder() instead.
    QString projectFolder(const QUuid &project) const;
    // The project's folder at this moment: where it is known, else found
    // again where the user renamed or moved it (by its mark in its parent
    // folder, else by the project's id in the projects folder), and known
    // there from then on. Empty, with `why` in the interface language, when
    // it is nowhere to be found. Never makes a folder.
    QString locateFolder(const QUuid &project, QString *why = nullptr);
    // <located folder>/media/<ID>, not made; empty (with `why`) when the
    // project's folder is nowhere to be found.
    QString locateMediaDir(const QUuid &project, const QUuid &media, QString *why = nullptr);
    // The same, made when missing, inside the project's folder only: a
    // project folder is never made here. Empty, with `why`, on failure.
    QString makeMediaDir(const QUuid &project, const QUuid &media, QString *why = nullptr);
    // <located folder>/media/<ID>, not made; the folder's last known path
    // when it is nowhere to be found (never empty).
    QString mediaDir(const QUuid &project, const QUuid &media);

    // Reads a folder's document, else its backup. Touches no store state.
    static std::optional<Project> readProject(const QString &folder);
    // Allocated bytes below a folder; 0 when it is missing. Any thread.
    static qint64 folderSize(const QString &folder);
    static QFuture<qint64> folderSizeInBackground(const QString &folder);

    // --- Saving ----------------------------------------------------------
    // Writes now, or 0.4 s after the last coalesced request of the project.
    void save(const QUuid &project, bool debounce);
    // Runs every scheduled coalesced write now.
    void flushAll();
    // Writes every pending and failed save, waits for them and takes in their
    // outcome; the projects whose changes are still not on disk.
    QList<QUuid> saveAllAndWait();
    // Projects whose last write failed: their changes live only in memory.
    QList<QUuid> unsavedProjects() const { return m_unsaved.values(); }
    // The last reason a project's write failed.
    QString unsavedReason(const QUuid &project) const { return m_unsavedReason.value(project); }
    // True while the project's last write failed (until one succeeds).
    bool isUnsaved(const QUuid &project) const { return m_unsaved.contains(project); }
    // The time of the project's last successful write since start.
    std::optional<QDateTime> lastSaved(const QUuid &project) const;
    // The stop sequence's last save: saveAllAndWait(), then one line on
    // standard error for each project still unsaved. Safe to call twice.
    void saveBeforeQuit();

    // --- Changes ---------------------------------------------------------
    // (Coroutines take their arguments by value: they outlive the call.)
    // Changes one media item in place, touches the project's `modified` and
    // saves. `change` must not call the store.
    void mutateMedia(const QUuid &project, const QUuid &media, bool debounce,
                     const std::function<void(MediaItem &)> &change);
    Project createProject(const QString &name);
    void renameProject(const QUuid &project, const QString &name);
    // Forgets the project at once; its files go once its cancelled job ended.
    QCoro::Task<void> deleteProject(QUuid project);
    // Moves the project folder into `parent`; throws ToolError on failure.
    QCoro::Task<void> moveProject(QUuid project, QString parent);
    bool openProjectFolder(const QString &folder);
    void revealProject(const QUuid &project);
    void closeProject();
    void forgetOffline(const QUuid &project);
    void addMedia(const MediaItem &item, const QUuid &project);
    // The record goes at once; the working folder once its cancelled job ended.
    QCoro::Task<void> removeMedia(QUuid project, QUuid media);
    // Throws ToolError when processing holds the item or a folder move fails.
    QCoro::Task<void> moveMedia(QUuid media, QUuid from, QUuid to);
    // Queues every unfinished media item again (at launch).
    void resumeInterrupted();
    // The job that picks up an unfinished item where it stopped.
    static JobMode resumeMode(const MediaItem &item);

    // Tests: take the copy-verify-delete path of moves on one file system too.
    void setCopyMoves(bool copy) { m_copyMoves = copy; }

signals:
    void projectsChanged();
    void mediaChanged(const QUuid &project, const QUuid &media);
    void selectionChanged();
    void busyMessageChanged();
    void saved(const QUuid &project);
    void saveFailed(const QUuid &project, const QString &reason);
    void moveEnded(const QUuid &project);
    void loaded();

private:
    struct LoadState;
    struct WriteState;
    // What waits for a project's folder move to end.
    struct MoveState {
        bool writeWaiting = false;
        QList<std::function<void()>> afterMove;
    };

    void startLoading(Loading loading);
    // Lists the reads that have ended, in scan order; true once all have.
    bool integrateReady(bool wait);
    void integrate(qsizetype index);
    void insertLoaded(Project project, qint64 slot, bool fromBackup, const ProjectFolders::FileStamp &stamp);
    void finishLoading();
    void tellAtStartUp(); // shortened texts, once
    // The damaged folders told before, still in the same state, drop out.
    void keepNoticesNotTold();
    // Each document set aside in a folder that read as a project.
    void noticeSetAside(const ProjectFolders::ReadResult &read, const QString &folder,
                        const QList<ProjectFolders::SetAsideDocument> &asides);
    // Second folders of the projects listed, once every folder is read.
    void noticeDuplicates();
    // A project read from its backup (read.currentUnreadable), logged.
    static FromBackup fromBackupOf(const ProjectFolders::ReadResult &read, const QString &folder);
    static QString fromBackupLine(const QList<FromBackup> &projects);
    void writeNow(const QUuid &project);
    void setKnownGood(const QUuid &project, const ProjectFolders::FileStamp &stamp);
    // `write`: the write's number; `folder`: where it went (empty when it
    // went nowhere).
    void written(const QUuid &project, const QString &name, const QString &error, quint64 write,
                 const QString &folder = {});
    quint64 numberWrite(const QUuid &project);
    void reportFailure(const QUuid &project, const QString &name, const QString &reason);
    void onQuit();
    bool isUntouchable(const QString &folder) const;
    // Completes once no write of the project is queued or running.
    QCoro::Task<void> writesSettled(QUuid project);
    void saveLocations();
    // The folder a write of the project goes to: its folder, found again in
    // its parent folder or the projects folder when it was renamed or moved
    // (by its mark, else by the project's id); a new project's folder is
    // made. Empty, with `why`, when it is nowhere to be found: nothing is
    // then made or written anywhere else.
    QString folderToWrite(const QUuid &project, QString *why);
    QString findFolderAgain(const QUuid &project) const;
    // Records the mark of the folder the project is written to; true when
    // it changed (then saveFolderMarks()).
    bool markFolder(const QUuid &project);
    void saveFolderMarks();
    int indexOf(const QUuid &project) const;
    void touch(const QUuid &project); // sets `modified` and writes at once
    void setBusyMessage(const std::optional<QString> &message);
    // Runs `action` now, or after the project's folder move when one runs.
    void whenSettled(const QUuid &project, std::function<void()> action);
    void queueJob(const QUuid &project, const QUuid &media, JobMode mode);
    void dropPendingSave(const QUuid &project);
    QString movingRefusal() const;

    Settings &m_settings;
    JobQueue *m_jobs = nullptr;
    QString m_dataRoot;
    QString m_root;
    QList<Project> m_projects;
    std::optional<QUuid> m_selectedProject;
    std::optional<QUuid> m_selectedMedia;
    std::optional<QDateTime> m_lastSaved;
    QHash<QUuid, QTimer *> m_pendingSave;
    QHash<QUuid, QString> m_locations;
    // Projects read at start from a folder of the projects folder: that
    // folder, whatever its name, so that the project is never split.
    QHash<QUuid, QString> m_readFrom;
    // Listed by the scan and changed before it ended: written once the scan
    // has decided which folder holds them.
    QSet<QUuid> m_writeAfterScan;
    // Project -> mark (ProjectFolders::folderMark) of the folder the store
    // writes it to, kept in the settings: of two folders holding the same
    // project, the one marked is the application's own, the other a copy.
    QHash<QUuid, QString> m_folderMarks;
    // Created here, their folder not made yet (a failure at creation).
    QSet<QUuid> m_toMake;
    // Their folder could not be found at the last write: kept in memory only.
    QSet<QUuid> m_lost;
    QList<OfflineProject> m_offline;
    std::optional<QString> m_busyMessage;
    // Shared with the writes under way on the save thread.
    std::shared_ptr<WriteState> m_writes;
    QSet<QUuid> m_unsaved; // last write failed: written again at quit
    QHash<QUuid, QDateTime> m_savedAt;
    // The number of each project's latest write asked for: a failure that a
    // later write of the project may still make good is not told.
    QHash<QUuid, quint64> m_latestWrite;
    quint64 m_writeCount = 0;
    QHash<QUuid, QString> m_unsavedReason;
    QSet<QUuid> m_toldAtQuit; // told on standard error already
    bool m_quitting = false;
    ToastCenter *m_toasts = nullptr;
    std::unique_ptr<LoadState> m_loading; // null once the scan has ended
    QHash<QUuid, qint64> m_loadSlot;      // scan order of listed projects
    QStringList m_unreadable;
    QStringList m_duplicates; // second folders left out
    QStringList m_shortened;
    QList<FromBackup> m_fromBackup;
    QList<StartUpNotice> m_notices;
    qsizetype m_noticeCount = 0;
    bool m_startUpTold = false;
    bool m_selectionTouched = false;
    QList<std::function<void()>> m_whenLoaded;
    QHash<QUuid, MoveState> m_moves;
    QSet<QUuid> m_movingMedia;
    bool m_copyMoves = false;
};
