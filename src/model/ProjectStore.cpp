#include "model/ProjectStore.h"

#include "base/DataRoot.h"
#include "base/L.h"
#include "base/SafeWrite.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/Background.h"
#include "model/Json.h"
#include "model/SaveQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

constexpr int kCoalesceMs = 400;

const QString kLastProject = QStringLiteral("lastProject");

} // namespace

ProjectStore &ProjectStore::shared()
{
    static ProjectStore *instance = [] {
        auto *store = new ProjectStore(defaultDataRoot(), Settings::shared(), Loading::InBackground);
        store->setToastCenter(&ToastCenter::shared());
        return store;
    }();
    return *instance;
}

QString ProjectStore::defaultDataRoot()
{
    return DataRoot::path();
}

// One folder read by the start-up scan, with the documents set aside in it.
struct ScannedFolder {
    ProjectFolders::ReadResult read;
    QList<ProjectFolders::SetAsideDocument> asides;
    QString mark; // ProjectFolders::folderMark of a folder that read as a project
};

// What the start-up scan keeps until every read has been listed.
struct ProjectStore::LoadState {
    QStringList entries; // names in the projects folder, listing order
    QList<QPair<QUuid, QString>> remembered;
    QList<QFuture<ScannedFolder>> reads; // entries, then remembered
    QHash<QUuid, QStringList> foldersOf; // every folder that read as the project
    qsizetype next = 0;                               // the first read not yet listed
    QHash<QUuid, bool> namedById;                     // of projects listed from the folder
    QHash<QUuid, QString> markOf;                     // their folders' marks
    QUuid last;                                       // "lastProject" at start
    QTimer *poll = nullptr;
};

// The known-good stamps of "project.json" files, read and updated by the
// writes on the save thread: rotation into the backup needs no second read
// when the file is still the one we wrote.
struct ProjectStore::WriteState {
    QMutex mutex;
    QHash<QUuid, ProjectFolders::FileStamp> knownGood;

    // The write of a project submitted but not started yet.
    struct Waiting {
        Project snapshot;
        QString folder;
        quint64 number = 0; // the write it stands for (ProjectStore::numberWrite)
    };
    QHash<QUuid, std::shared_ptr<Waiting>> waiting;

    bool replaceWaiting(const Project &snapshot, const QString &folder, const std::function<quint64()> &number)
    {
        QMutexLocker lock(&mutex);
        const auto it = waiting.find(snapshot.id);
        if (it == waiting.end())
            return false;
        **it = Waiting{snapshot, folder, number()};
        return true;
    }
    Waiting take(const QUuid &id)
    {
        QMutexLocker lock(&mutex);
        return *waiting.take(id);
    }

    ProjectFolders::FileStamp get(const QUuid &id)
    {
        QMutexLocker lock(&mutex);
        return knownGood.value(id);
    }
    void set(const QUuid &id, const ProjectFolders::FileStamp &stamp)
    {
        QMutexLocker lock(&mutex);
        if (stamp.isValid())
            knownGood.insert(id, stamp);
        else
            knownGood.remove(id);
    }
};

ProjectStore::ProjectStore(const QString &dataRoot, Settings &settings, QObject *parent)
    : ProjectStore(dataRoot, settings, Loading::BeforeReturning, parent)
{
}

ProjectStore::ProjectStore(const QString &dataRoot, Settings &settings, Loading loading, QObject *parent)
    : QObject(parent), m_settings(settings), m_writes(std::make_shared<WriteState>())
{
    m_dataRoot = QDir::cleanPath(QDir(dataRoot).absolutePath());
    m_root = QDir(m_dataRoot).filePath(QStringLiteral("Projects"));
    QDir().mkpath(m_root);
    // A logout (SIGTERM through QuitSignals) and a normal quit both pass here.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ProjectStore::onQuit);
    startLoading(loading);
}

ProjectStore::~ProjectStore()
{
    if (m_loading) {
        for (auto &read : m_loading->reads)
            read.waitForFinished(); // they hold nothing of ours, but finish before we go
    }
    flushAll();
    SaveQueue::shared().waitIdle();
}

void ProjectStore::setToastCenter(ToastCenter *toasts)
{
    m_toasts = toasts;
    if (isLoaded())
        tellAtStartUp();
}

void ProjectStore::waitForSaves()
{
    SaveQueue::shared().waitIdle();
}

// --- Start-up scan -------------------------------------------------------

namespace {

// The stored locations table; one value that is not a text voids it whole.
QVariantMap storedLocations(const Settings &settings, const QString &root)
{
    const QVariant stored = settings.value(Settings::projectLocationsKey(root));
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return {};
    const QVariantMap table = stored.toMap();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.value().metaType().id() != QMetaType::QString)
            return {};
    return table;
}

// A folder read at start loses what a write killed midway left behind; a
// folder that cannot be read stays exactly as it is.
ScannedFolder readAtStart(const QString &folder)
{
    ScannedFolder scanned{ProjectFolders::read(folder), {}, {}};
    ProjectFolders::ReadResult &result = scanned.read;
    if (result.project) {
        ProjectFolders::removeLeftovers(folder);
        // Read from the backup: the newer, unreadable document goes aside so
        // that the next save cannot destroy it (when this fails, the save
        // itself tries again and refuses to replace it).
        if (result.currentUnreadable)
            result.setAside = ProjectFolders::setAside(folder);
        // The files themselves say what is still to be told: a start that
        // ends before the user read the notice tells it again.
        scanned.asides = ProjectFolders::setAsideDocuments(folder);
        for (ProjectFolders::SetAsideDocument &aside : scanned.asides)
            if (aside.path == result.setAside)
                aside.failure = result.documentFailure; // as read, not as read again
        scanned.mark = ProjectFolders::folderMark(folder);
    }
    return scanned;
}

StartUpNotice fromBackupNotice(const QString &name, const QString &folder,
                               const ProjectFolders::SetAsideDocument &aside)
{
    StartUpNotice notice;
    notice.kind = StartUpNotice::Kind::FromBackup;
    notice.name = name;
    notice.folder = folder;
    notice.kept = aside.path;
    notice.document = aside.failure;
    return notice;
}

// Set-aside documents the user pressed OK on: path -> true.
QString asideToldKey(const QString &root)
{
    return QStringLiteral("setAsideTold:") + root;
}

// One folder, however it is written (a link, "..", a trailing "/").
bool samePlace(const QString &a, const QString &b)
{
    auto resolved = [](const QString &path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    return resolved(a) == resolved(b);
}

// The identity of a folder's damaged documents: told once while they stay
// as they are; a file replaced or changed since is told again.
QString damageStamp(const QString &folder)
{
    QStringList parts;
    for (const QString &name : {ProjectFolders::kDocument, ProjectFolders::kBackup}) {
        const ProjectFolders::FileStamp s = ProjectFolders::stamp(QDir(folder).filePath(name));
        parts << QStringLiteral("%1:%2:%3:%4").arg(s.device).arg(s.inode).arg(s.size).arg(s.modifiedNs);
    }
    return parts.join(QLatin1Char('/'));
}

StartUpNotice unreadableNotice(const ProjectFolders::ReadResult &read, const QString &folder)
{
    StartUpNotice notice;
    notice.kind = StartUpNotice::Kind::Unreadable;
    notice.name = read.name;
    notice.folder = folder;
    notice.document = read.documentFailure;
    notice.backup = read.backupFailure;
    notice.stamp = damageStamp(folder);
    qWarning("%s", qPrintable(notice.logLine()));
    return notice;
}

// Per projects folder: unreadable project folder -> damageStamp when told.
QString toldKey(const QString &root)
{
    return QStringLiteral("unreadableTold:") + root;
}

// Per projects folder: project id -> mark of the folder the store writes it to.
QString marksKey(const QString &root)
{
    return QStringLiteral("projectFolderMarks:") + root;
}

// Projects come into the list in batches: often enough to be seen coming,
// seldom enough that the list is not rebuilt for each one.
constexpr int kLoadPollMs = 100;

} // namespace

void ProjectStore::startLoading(Loading loading)
{
    m_loading = std::make_unique<LoadState>();
    LoadState &state = *m_loading;
    state.last = QUuid::fromString(m_settings.string(kLastProject));
    state.entries = QDir(m_root).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const QVariantMap table = storedLocations(m_settings, m_root);
    const QVariantMap marks = m_settings.value(marksKey(m_root)).toMap();
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        if (const QUuid id = QUuid::fromString(it.key()); !id.isNull())
            m_folderMarks.insert(id, it.value().toString());

    // Every folder is read in parallel; the results are listed in scan
    // order, so the outcome is that of a sequential scan.
    for (const QString &entry : std::as_const(state.entries)) {
        const QString folder = QDir(m_root).filePath(entry);
        state.reads << inBackground([folder] { return readAtStart(folder); });
    }
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        if (id.isNull())
            continue;
        const QString path = it.value().toString();
        // Known at once: writes made while the scan runs go to the right place.
        m_locations.insert(id, path);
        state.remembered << qMakePair(id, path);
        state.reads << inBackground([path] { return readAtStart(path); });
    }

    if (loading == Loading::BeforeReturning) {
        waitUntilLoaded();
        return;
    }
    state.poll = new QTimer(this);
    state.poll->setInterval(kLoadPollMs);
    connect(state.poll, &QTimer::timeout, this, [this] {
        if (integrateReady(false))
            finishLoading();
    });
    state.poll->start();
}

void ProjectStore::waitUntilLoaded()
{
    if (!m_loading)
        return;
    integrateReady(true);
    finishLoading();
}

void ProjectStore::whenLoaded(std::function<void()> action)
{
    if (isLoaded())
        action();
    else
        m_whenLoaded << std::move(action);
}

bool ProjectStore::integrateReady(bool wait)
{
    LoadState &state = *m_loading;
    bool listed = false;
    while (state.next < state.reads.size()) {
        QFuture<ScannedFolder> &read = state.reads[state.next];
        if (!read.isFinished()) {
            if (!wait)
                break;
            read.waitForFinished();
        }
        integrate(state.next++);
        listed = true;
    }
    if (listed)
        emit projectsChanged();
    return state.next == state.reads.size();
}

void ProjectStore::integrate(qsizetype index)
{
    LoadState &state = *m_loading;
    ScannedFolder scanned = state.reads[index].result();
    state.reads[index] = {}; // the project is ours now: no second copy kept
    ProjectFolders::ReadResult &read = scanned.read;
    const qsizetype folders = state.entries.size();
    if (index < folders) {
        const QString &entry = state.entries[index];
        const QString folder = QDir(m_root).filePath(entry);
        if (!read.project) {
            if (read.unreadable) {
                m_unreadable << folder;
                m_notices << unreadableNotice(read, folder);
            }
            return;
        }
        if (read.shortened > 0)
            m_shortened << read.project->name;
        if (read.currentUnreadable)
            m_fromBackup << fromBackupOf(read, folder);
        noticeSetAside(read, folder, scanned.asides);
        const QUuid id = read.project->id;
        state.foldersOf[id] << folder;
        const bool namedById = entry == ProjectFolders::idText(id);
        if (indexOf(id) >= 0) {
            // A copied folder carries the same id: one project per id is
            // kept, so that the other can never overwrite the first. The
            // folder the store wrote it to (its mark: a copy carries the
            // name and dates, not the folder's identity), else the folder
            // named by its id, else the newest. A project the user opened
            // or created meanwhile stays as it is.
            const auto kept = state.namedById.constFind(id);
            if (kept == state.namedById.cend() || !m_loadSlot.contains(id))
                return;
            const Project &current = m_projects[indexOf(id)];
            const QString mark = m_folderMarks.value(id);
            const bool keptMarked = !mark.isEmpty() && state.markOf.value(id) == mark;
            const bool newMarked = !mark.isEmpty() && scanned.mark == mark;
            bool replace = read.project->modified > current.modified;
            if (keptMarked != newMarked)
                replace = newMarked;
            else if (*kept != namedById)
                replace = namedById;
            if (!replace)
                return;
            const qint64 slot = m_loadSlot.value(id);
            m_projects.removeAt(indexOf(id));
            state.namedById.insert(id, namedById);
            state.markOf.insert(id, scanned.mark);
            m_readFrom.insert(id, folder);
            insertLoaded(std::move(*read.project), slot, read.fromBackup, read.current);
            return;
        }
        state.namedById.insert(id, namedById);
        state.markOf.insert(id, scanned.mark);
        // Written where it was read, whatever the folder's name: a folder
        // renamed by hand keeps its proxies and working files with it.
        m_readFrom.insert(id, folder);
        insertLoaded(std::move(*read.project), index, read.fromBackup, read.current);
        return;
    }

    const auto &[id, path] = state.remembered[index - folders];
    if (!read.project) {
        m_offline << OfflineProject{id, path};
        return;
    }
    if (read.shortened > 0)
        m_shortened << read.project->name;
    if (read.currentUnreadable)
        m_fromBackup << fromBackupOf(read, path);
    noticeSetAside(read, path, scanned.asides);
    state.foldersOf[id] << path;
    // A remembered location wins over a copy in the projects folder.
    if (const int i = indexOf(id); i >= 0) {
        if (!m_loadSlot.contains(id))
            return; // opened or created by the user meanwhile
        m_projects.removeAt(i);
    }
    state.namedById.remove(id);
    m_readFrom.remove(id);
    insertLoaded(std::move(*read.project), index, read.fromBackup, read.current);
}

void ProjectStore::insertLoaded(Project project, qint64 slot, bool fromBackup,
                                const ProjectFolders::FileStamp &stamp)
{
    // Newest first; equal dates keep the scan order. Projects the user made
    // meanwhile count as scanned first.
    qsizetype at = 0;
    while (at < m_projects.size()) {
        const Project &other = m_projects[at];
        const qint64 otherSlot = m_loadSlot.value(other.id, -1);
        if (other.modified < project.modified || (other.modified == project.modified && otherSlot > slot))
            break;
        ++at;
    }
    const QUuid id = project.id;
    m_loadSlot.insert(id, slot);
    m_writes->set(id, fromBackup ? ProjectFolders::FileStamp{} : stamp);
    m_projects.insert(at, std::move(project));
    // The remembered project is selected as soon as it is there, unless the
    // user chose another meanwhile.
    if (!m_selectionTouched && id == m_loading->last && m_selectedProject != id) {
        setSelectedProjectID(id);
        m_selectionTouched = false;
    }
}

void ProjectStore::noticeSetAside(const ProjectFolders::ReadResult &read, const QString &folder,
                                  const QList<ProjectFolders::SetAsideDocument> &asides)
{
    for (const ProjectFolders::SetAsideDocument &aside : asides)
        m_notices << fromBackupNotice(read.project->name, folder, aside);
    // Not set aside (a folder that cannot be written): it stays where it is,
    // and is told as long as it does.
    if (read.currentUnreadable && read.setAside.isEmpty())
        m_notices << fromBackupNotice(read.project->name, folder,
                                      {QDir(folder).filePath(ProjectFolders::kDocument), read.documentFailure});
}

void ProjectStore::noticeDuplicates()
{
    for (auto it = m_loading->foldersOf.cbegin(); it != m_loading->foldersOf.cend(); ++it) {
        const int i = indexOf(it.key());
        if (it.value().size() < 2 || i < 0)
            continue;
        const QString listed = projectFolder(it.key());
        QStringList told;
        for (const QString &folder : it.value()) {
            if (samePlace(folder, listed) || std::any_of(told.cbegin(), told.cend(), [&folder](const QString &t) {
                    return samePlace(t, folder);
                }))
                continue;
            told << folder;
            m_duplicates << folder;
            StartUpNotice notice;
            notice.kind = StartUpNotice::Kind::Duplicate;
            notice.name = m_projects[i].name;
            notice.folder = folder;
            notice.listed = listed;
            notice.stamp = damageStamp(folder);
            qWarning("%s", qPrintable(notice.logLine()));
            m_notices << notice;
        }
    }
}

void ProjectStore::finishLoading()
{
    noticeDuplicates();
    std::unique_ptr<LoadState> state = std::move(m_loading);
    if (state->poll)
        state->poll->deleteLater();
    if (!m_selectionTouched) {
        const bool found = !state->last.isNull() && indexOf(state->last) >= 0;
        // Stored like every assignment: a stale "lastProject" goes.
        setSelectedProjectID(found ? std::optional<QUuid>(state->last) : std::nullopt);
    }
    // Each listed project's folder is now the one it keeps, and marked so:
    // a copy made of it later is told apart.
    bool marked = false;
    for (const Project &p : std::as_const(m_projects))
        marked = markFolder(p.id) || marked;
    if (marked)
        saveFolderMarks();
    for (const QUuid &id : std::exchange(m_writeAfterScan, {}))
        writeNow(id);
    keepNoticesNotTold();
    m_noticeCount = m_notices.size();
    tellAtStartUp();
    const QList<std::function<void()>> actions = std::exchange(m_whenLoaded, {});
    emit loaded();
    for (const auto &action : actions)
        action();
}

ProjectStore::FromBackup ProjectStore::fromBackupOf(const ProjectFolders::ReadResult &read, const QString &folder)
{
    const QString kept = read.setAside.isEmpty() ? QDir(folder).filePath(ProjectFolders::kDocument) : read.setAside;
    StartUpNotice notice;
    notice.name = read.project->name;
    notice.kept = kept;
    notice.document = read.documentFailure;
    qWarning("%s", qPrintable(notice.logLine()));
    return FromBackup{read.project->name, kept};
}

QString ProjectStore::fromBackupLine(const QList<FromBackup> &projects)
{
    const qsizetype n = projects.size();
    if (n == 0)
        return {};
    if (n == 1) {
        const FromBackup &one = projects.first();
        const QString name = one.name.left(60);
        // The file's name only: the line must fit the window (the log has the path).
        const QString kept = QFileInfo(one.kept).fileName();
        return L::tr(QStringLiteral("Les dernières modifications du projet « %1 » n’ont pas pu être lues : il a été "
                                    "ouvert depuis sa copie de secours. Le document illisible est gardé dans son "
                                    "dossier sous le nom %2")
                         .arg(name, kept),
                     QStringLiteral("The last changes of the project “%1” could not be read: it was opened from "
                                    "its backup. The unreadable document is kept in its folder as %2")
                         .arg(name, kept));
    }
    return L::tr(QStringLiteral("Les dernières modifications de %1 projets n’ont pas pu être lues : ils ont été "
                                "ouverts depuis leur copie de secours. Les documents illisibles sont gardés dans "
                                "leurs dossiers (project.unreadable-…)")
                     .arg(n),
                 QStringLiteral("The last changes of %1 projects could not be read: they were opened from their "
                                "backups. The unreadable documents are kept in their folders (project.unreadable-…)")
                     .arg(n));
}

void ProjectStore::tellAtStartUp()
{
    // A project read from its backup and a folder that cannot be read are
    // startUpNotices(), which stay until read; this is the passing line.
    if (m_shortened.isEmpty() || m_startUpTold || !m_toasts)
        return;
    m_startUpTold = true;
    const qsizetype s = m_shortened.size();
    // Names are at most 1,000 characters here; a line shows the first 60.
    const QString first = m_shortened.value(0).left(60);
    if (s == 1) {
        m_toasts->show(L::tr(QStringLiteral("Des textes trop longs du projet « %1 » ont été raccourcis à la lecture")
                                 .arg(first),
                             QStringLiteral("Over-long texts of the project \"%1\" were shortened when it was read")
                                 .arg(first)));
    } else {
        m_toasts->show(
            L::tr(QStringLiteral("Des textes trop longs de %1 projets ont été raccourcis à la lecture").arg(s),
                  QStringLiteral("Over-long texts of %1 projects were shortened when they were read").arg(s)));
    }
}

void ProjectStore::keepNoticesNotTold()
{
    const QVariantMap told = m_settings.value(toldKey(m_root)).toMap();
    const QVariantMap asidesTold = m_settings.value(asideToldKey(m_root)).toMap();
    m_notices.removeIf([&](const StartUpNotice &notice) {
        if (notice.kind == StartUpNotice::Kind::FromBackup)
            return asidesTold.contains(notice.kept);
        return told.value(notice.folder).toString() == notice.stamp;
    });
    // Told on standard error too, while the user has not read them.
    for (const StartUpNotice &notice : std::as_const(m_notices))
        if (notice.kind == StartUpNotice::Kind::FromBackup && !m_fromBackup.contains(FromBackup{notice.name, notice.kept}))
            qWarning("%s", qPrintable(notice.logLine()));
}

void ProjectStore::startUpNoticeRead(const StartUpNotice &notice)
{
    m_notices.removeOne(notice);
    if (notice.kind == StartUpNotice::Kind::FromBackup) {
        // Only documents still there are kept: one removed by hand drops out.
        const QVariantMap before = m_settings.value(asideToldKey(m_root)).toMap();
        QVariantMap told;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (QFileInfo::exists(it.key()))
                told.insert(it.key(), it.value());
        told.insert(notice.kept, true);
        m_settings.setValue(asideToldKey(m_root), told);
        return;
    }
    // Only folders still left out are kept: a mended one drops out.
    const QVariantMap before = m_settings.value(toldKey(m_root)).toMap();
    QVariantMap told;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (m_unreadable.contains(it.key()) || m_duplicates.contains(it.key()))
            told.insert(it.key(), it.value());
    told.insert(notice.folder, notice.stamp);
    m_settings.setValue(toldKey(m_root), told);
}

namespace {

QString quoted(const QString &text, bool french)
{
    return french ? QStringLiteral("« %1 »").arg(text) : QStringLiteral("“%1”").arg(text);
}

// "project.json: reason" for each file that is there.
QStringList fileReasons(const StartUpNotice &notice, bool french)
{
    using Kind = ProjectFolders::ReadFailure::Kind;
    const QString colon = french ? QStringLiteral(" : ") : QStringLiteral(": ");
    QStringList lines;
    const QList<QPair<QString, ProjectFolders::ReadFailure>> files{{ProjectFolders::kDocument, notice.document},
                                                                   {ProjectFolders::kBackup, notice.backup}};
    for (const auto &[name, failure] : files)
        if (failure.failed() && failure.kind != Kind::Missing)
            lines << name + colon + (french == L::isFrench() ? failure.text() : failure.englishText());
    return lines;
}

} // namespace

QString StartUpNotice::title() const
{
    const bool french = L::isFrench();
    if (kind == Kind::FromBackup)
        return L::tr(QStringLiteral("Les dernières modifications du projet %1 n’ont pas pu être lues"),
                     QStringLiteral("The last changes of the project %1 could not be read"))
            .arg(quoted(name, french));
    if (kind == Kind::Duplicate)
        return L::tr(QStringLiteral("Le projet %1 se trouve dans deux dossiers"),
                     QStringLiteral("The project %1 is in two folders"))
            .arg(quoted(name, french));
    if (name.isEmpty())
        return L::tr(QStringLiteral("Le dossier de projet %1 n’a pas pu être lu"),
                     QStringLiteral("The project folder %1 could not be read"))
            .arg(quoted(QFileInfo(folder).fileName(), french));
    return L::tr(QStringLiteral("Le projet %1 n’a pas pu être lu"), QStringLiteral("The project %1 could not be read"))
        .arg(quoted(name, french));
}

QString StartUpNotice::message() const
{
    const bool french = L::isFrench();
    if (kind == Kind::FromBackup) {
        const QString text = L::tr(QStringLiteral("Il a été ouvert depuis sa copie de secours. Son document illisible "
                                                  "est gardé tel quel, pour être réparé à la main, sous le nom :\n%1"),
                                   QStringLiteral("It was opened from its backup. Its unreadable document is kept as "
                                                  "it was, to be mended by hand, as:\n%1"))
                                 .arg(QDir::toNativeSeparators(kept));
        if (!document.failed())
            return text;
        return text + L::tr(QStringLiteral("\n\nRaison : %1"), QStringLiteral("\n\nReason: %1")).arg(document.text());
    }
    if (kind == Kind::Duplicate)
        return L::tr(QStringLiteral("Il est lu et enregistré dans ce dossier :\n%1\n\nL’autre dossier, qui le contient "
                                    "aussi, n’apparaît pas dans la liste et est laissé intact, sans rien y écrire ni "
                                    "effacer :\n%2"),
                     QStringLiteral("It is read and saved in this folder:\n%1\n\nThe other folder, which holds it too, "
                                    "is not in the list and is left untouched, with nothing written or deleted in "
                                    "it:\n%2"))
            .arg(QDir::toNativeSeparators(listed), QDir::toNativeSeparators(folder));
    return L::tr(QStringLiteral("Il n’apparaît pas dans la liste. Son dossier est laissé intact, sans rien y écrire "
                                "ni effacer :\n%1\n\n%2"),
                 QStringLiteral("It is not in the list. Its folder is left untouched, with nothing written or "
                                "deleted in it:\n%1\n\n%2"))
        .arg(QDir::toNativeSeparators(folder), fileReasons(*this, french).join(QLatin1Char('\n')));
}

QString StartUpNotice::logLine() const
{
    if (kind == Kind::FromBackup)
        return QStringLiteral("Palomet: the project \"%1\" was read from its backup; its last changes could not be "
                              "read (%2) and the unreadable document is kept as %3")
            .arg(name, document.failed() ? document.englishText() : QStringLiteral("it reads now"), kept);
    if (kind == Kind::Duplicate)
        return QStringLiteral("Palomet: the project \"%1\" is in two folders; it is read and saved in %2, and %3 is "
                              "left untouched")
            .arg(name, listed, folder);
    return QStringLiteral("Palomet: could not read the project in %1 (%2); it is left untouched")
        .arg(folder, fileReasons(*this, false).join(QStringLiteral("; ")));
}

bool ProjectStore::isUntouchable(const QString &folder) const
{
    const QString clean = QDir::cleanPath(folder);
    for (const QString &unreadable : m_unreadable)
        if (QDir::cleanPath(unreadable) == clean)
            return true;
    return false;
}

// --- Reads -----------------------------------------------------------------

int ProjectStore::indexOf(const QUuid &project) const
{
    for (int i = 0; i < m_projects.size(); ++i)
        if (m_projects[i].id == project)
            return i;
    return -1;
}

std::optional<Project> ProjectStore::project(const QUuid &id) const
{
    const int i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_projects[i];
}

std::optional<MediaItem> ProjectStore::media(const QUuid &project, const QUuid &media) const
{
    const int i = indexOf(project);
    if (i < 0)
        return std::nullopt;
    for (const MediaItem &item : m_projects[i].media)
        if (item.id == media)
            return item;
    return std::nullopt;
}

std::optional<Project> ProjectStore::selectedProject() const
{
    return m_selectedProject ? project(*m_selectedProject) : std::nullopt;
}

std::optional<MediaItem> ProjectStore::selectedMedia() const
{
    if (!m_selectedProject || !m_selectedMedia)
        return std::nullopt;
    return media(*m_selectedProject, *m_selectedMedia);
}

QString ProjectStore::projectFolder(const QUuid &project) const
{
    if (const auto read = m_readFrom.constFind(project); read != m_readFrom.cend())
        return read.value();
    const auto it = m_locations.constFind(project);
    if (it != m_locations.cend())
        return it.value();
    return QDir(m_root).filePath(ProjectFolders::idText(project));
}

namespace {

QString mediaIn(const QString &projectFolder, const QUuid &media)
{
    return QDir(projectFolder).filePath(ProjectFolders::kMedia + QLatin1Char('/') + ProjectFolders::idText(media));
}

} // namespace

QString ProjectStore::locateMediaDir(const QUuid &project, const QUuid &media, QString *why)
{
    const QString folder = locateFolder(project, why);
    return folder.isEmpty() ? QString() : mediaIn(folder, media);
}

QString ProjectStore::makeMediaDir(const QUuid &project, const QUuid &media, QString *why)
{
    const QString folder = locateFolder(project, why);
    return folder.isEmpty() ? QString() : ProjectFolders::makeMediaFolder(folder, media, why);
}

QString ProjectStore::mediaDir(const QUuid &project, const QUuid &media)
{
    const QString folder = locateFolder(project);
    return mediaIn(folder.isEmpty() ? projectFolder(project) : folder, media);
}

std::optional<Project> ProjectStore::readProject(const QString &folder)
{
    SaveQueue::shared().waitIdle(); // the folder as our own writes leave it
    return ProjectFolders::read(folder).project;
}

qint64 ProjectStore::folderSize(const QString &folder)
{
    return ProjectFolders::folderSize(folder);
}

QFuture<qint64> ProjectStore::folderSizeInBackground(const QString &folder)
{
    return inBackground([folder] { return ProjectFolders::folderSize(folder); });
}

// --- Selection -------------------------------------------------------------

void ProjectStore::setSelectedProjectID(const std::optional<QUuid> &id)
{
    m_selectionTouched = true;
    if (id)
        m_settings.setValue(kLastProject, ProjectFolders::idText(*id));
    else
        m_settings.remove(kLastProject);
    if (m_selectedProject == id)
        return;
    m_selectedProject = id;
    emit selectionChanged();
}

void ProjectStore::setSelectedMediaID(const std::optional<QUuid> &id)
{
    if (m_selectedMedia == id)
        return;
    m_selectedMedia = id;
    emit selectionChanged();
}

// --- Saving ----------------------------------------------------------------

void ProjectStore::save(const QUuid &project, bool debounce)
{
    QTimer *timer = m_pendingSave.value(project);
    if (timer)
        timer->stop();
    if (!debounce) {
        writeNow(project);
        return;
    }
    if (!timer) {
        // Owned by the store: it dies with it, so it never writes for a
        // store that is gone.
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kCoalesceMs);
        connect(timer, &QTimer::timeout, this, [this, project] { writeNow(project); });
        m_pendingSave.insert(project, timer);
    }
    timer->start();
}

void ProjectStore::flushAll()
{
    // A write that already ran or was overtaken by an immediate save is not
    // repeated: a second identical write would also push the previous
    // document out of the backup. A write that failed is tried again.
    QList<QUuid> due;
    for (auto it = m_pendingSave.cbegin(); it != m_pendingSave.cend(); ++it)
        if (it.value()->isActive()) {
            it.value()->stop();
            due << it.key();
        }
    for (const QUuid &id : std::as_const(m_unsaved))
        if (!due.contains(id))
            due << id;
    for (const QUuid &id : std::as_const(due))
        writeNow(id);
}

QList<QUuid> ProjectStore::saveAllAndWait()
{
    waitUntilLoaded(); // writes wait for the scan to say where each project lives
    flushAll();
    SaveQueue::shared().waitIdle();
    // The outcomes come back as queued calls: take them in now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return unsavedProjects();
}

void ProjectStore::saveBeforeQuit()
{
    m_quitting = true;
    saveAllAndWait();
    for (const QUuid &id : std::as_const(m_unsaved)) {
        const int i = indexOf(id);
        if (i < 0 || m_toldAtQuit.contains(id))
            continue;
        m_toldAtQuit.insert(id);
        // In the interface language, as the reason it quotes.
        const QString line =
            L::tr(QStringLiteral("Palomet : impossible d’enregistrer le projet « %1 » dans %2 : %3 ; ses dernières "
                                 "modifications sont perdues"),
                  QStringLiteral("Palomet: could not save the project \"%1\" in %2: %3; its last changes are lost"))
                .arg(m_projects[i].name, projectFolder(id), m_unsavedReason.value(id));
        std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    }
}

void ProjectStore::onQuit()
{
    saveBeforeQuit();
}

void ProjectStore::dropPendingSave(const QUuid &project)
{
    if (QTimer *timer = m_pendingSave.take(project)) {
        timer->stop();
        timer->deleteLater();
    }
    m_unsaved.remove(project);
    m_unsavedReason.remove(project);
}

namespace {

QString encodingFailure(const std::exception &e)
{
    const auto *json = dynamic_cast<const JsonError *>(&e);
    const QString detail = json ? json->member() + L::tr(QStringLiteral(" : "), QStringLiteral(": ")) + json->detail()
                                : QString::fromUtf8(e.what());
    return L::tr(QStringLiteral("le document ne peut pas être écrit (%1)").arg(detail),
                 QStringLiteral("the document cannot be written (%1)").arg(detail));
}

} // namespace

void ProjectStore::writeNow(const QUuid &project)
{
    const int i = indexOf(project);
    if (i < 0)
        return; // removed: nothing is written and no folder is made
    if (m_loading && m_loadSlot.contains(project)) {
        // A later folder of the scan may still hold the same project: the
        // write waits, so that two folders are never both written.
        m_writeAfterScan.insert(project);
        return;
    }
    if (auto move = m_moves.find(project); move != m_moves.end()) {
        move->writeWaiting = true; // written into the folder where the move ends
        return;
    }
    QString lost;
    const QString folder = folderToWrite(project, &lost);
    if (folder.isEmpty()) {
        // Told in turn with the outcomes of the writes before it, so that a
        // success of an earlier write does not cover this failure.
        QPointer<ProjectStore> self(this);
        const quint64 number = numberWrite(project);
        SaveQueue::shared().submit(project, [self, project, name = m_projects[i].name, lost, number] {
            QMetaObject::invokeMethod(self.data(), [self, project, name, lost, number] {
                if (self)
                    self->written(project, name, lost, number);
            }, Qt::QueuedConnection);
        });
        return;
    }
    if (isUntouchable(folder)) {
        reportFailure(project, m_projects[i].name,
                      L::tr(QStringLiteral("son dossier n’a pas pu être lu au démarrage et reste intact"),
                            QStringLiteral("its folder could not be read at start-up and is left untouched")));
        return;
    }
    // A snapshot (shared until the next change): encoding and writing run on
    // the save thread, in submission order. A write of the project that has
    // not started yet just takes the newer snapshot, so that a burst of
    // saves never queues up copies.
    if (m_writes->replaceWaiting(m_projects[i], folder, [this, project] { return numberWrite(project); }))
        return;
    auto waiting =
        std::make_shared<WriteState::Waiting>(WriteState::Waiting{m_projects[i], folder, numberWrite(project)});
    {
        QMutexLocker lock(&m_writes->mutex);
        m_writes->waiting.insert(project, waiting);
    }
    QPointer<ProjectStore> self(this);
    std::shared_ptr<WriteState> writes = m_writes;
    SaveQueue::shared().submit(project, [self, writes, project] {
        const auto [snapshot, folder, number] = writes->take(project);
        QString error;
        try {
            const QByteArray bytes = Json::writeProject(snapshot);
            const ProjectFolders::WriteResult result = ProjectFolders::write(folder, bytes, writes->get(snapshot.id));
            if (result.ok)
                writes->set(snapshot.id, result.current);
            else
                error = result.error;
        } catch (const std::exception &e) {
            error = encodingFailure(e); // both documents stay as they were
        }
        // The store waits for its writes before it goes, so it is still here.
        // Bindings are copied by name: clang before 16 cannot capture them.
        QMetaObject::invokeMethod(self.data(), [self, id = snapshot.id, name = snapshot.name, error,
                                                number = quint64(number), target = QString(folder)] {
            if (self)
                self->written(id, name, error, number, target);
        }, Qt::QueuedConnection);
    });
}

void ProjectStore::setKnownGood(const QUuid &project, const ProjectFolders::FileStamp &stamp)
{
    m_writes->set(project, stamp);
}

quint64 ProjectStore::numberWrite(const QUuid &project)
{
    const quint64 number = ++m_writeCount;
    m_latestWrite.insert(project, number);
    return number;
}

std::optional<QDateTime> ProjectStore::lastSaved(const QUuid &project) const
{
    const auto it = m_savedAt.constFind(project);
    return it == m_savedAt.cend() ? std::nullopt : std::optional<QDateTime>(*it);
}

void ProjectStore::written(const QUuid &project, const QString &name, const QString &failure, quint64 write,
                           const QString &folder)
{
    QString error = failure;
    if (!error.isEmpty() && !folder.isEmpty() && !QFileInfo(folder).isDir() && indexOf(project) >= 0) {
        // The folder was renamed or moved as the write went out: written
        // again where it is now, which holds this change and any later one.
        QString lost;
        const QString now = locateFolder(project, &lost);
        if (!now.isEmpty() && QDir::cleanPath(now) != QDir::cleanPath(folder)) {
            writeNow(project);
            return;
        }
        // Nowhere to be found: said as every later save says it, with how
        // to open it again.
        if (now.isEmpty() && !lost.isEmpty())
            error = lost;
    }
    if (!error.isEmpty()) {
        // A later write of the project carries these changes too: its
        // outcome is the one told.
        if (write < m_latestWrite.value(project))
            return;
        reportFailure(project, name, error);
        return;
    }
    m_unsaved.remove(project);
    m_unsavedReason.remove(project);
    m_lastSaved = QDateTime::currentDateTimeUtc();
    m_savedAt.insert(project, *m_lastSaved);
    emit saved(project);
}

void ProjectStore::reportFailure(const QUuid &project, const QString &name, const QString &reason)
{
    // Kept in memory and written again at the next change and at quit.
    if (indexOf(project) >= 0) {
        m_unsaved.insert(project);
        m_unsavedReason.insert(project, reason);
    }
    if (m_quitting)
        return; // told once, by saveBeforeQuit()
    qWarning("%s", qUtf8Printable(L::tr(QStringLiteral("Palomet : impossible d’enregistrer le projet « %1 » : %2"),
                                        QStringLiteral("Palomet: could not save the project \"%1\": %2"))
                                      .arg(name, reason)));
    if (m_toasts)
        m_toasts->show(L::tr(QStringLiteral("Impossible d’enregistrer le projet « %1 » : %2. "
                                            "Les modifications sont gardées et seront enregistrées à nouveau.")
                                 .arg(name, reason),
                             QStringLiteral("Could not save the project “%1”: %2. "
                                            "Your changes are kept and will be saved again.")
                                 .arg(name, reason)));
    emit saveFailed(project, reason);
}

QCoro::Task<void> ProjectStore::writesSettled(QUuid project)
{
    QFuture<void> settled = inBackground([project] { SaveQueue::shared().waitIdle(project); });
    co_await settled;
}

bool ProjectStore::markFolder(const QUuid &project)
{
    const QString mark = ProjectFolders::folderMark(projectFolder(project));
    if (mark.isEmpty() || m_folderMarks.value(project) == mark)
        return false;
    m_folderMarks.insert(project, mark);
    return true;
}

void ProjectStore::saveFolderMarks()
{
    QVariantMap table;
    for (auto it = m_folderMarks.cbegin(); it != m_folderMarks.cend(); ++it)
        table.insert(ProjectFolders::idText(it.key()), it.value());
    if (table.isEmpty())
        m_settings.remove(marksKey(m_root));
    else
        m_settings.setValue(marksKey(m_root), table);
}

QString ProjectStore::findFolderAgain(const QUuid &project) const
{
    const QString old = projectFolder(project);
    // Never a folder the store reads another project from, nor one it
    // promised to leave untouched.
    QSet<QString> taken;
    for (const Project &p : m_projects)
        if (p.id != project)
            taken.insert(QDir::cleanPath(projectFolder(p.id)));
    for (const QString &folder : m_duplicates + m_unreadable)
        taken.insert(QDir::cleanPath(folder));
    const auto holds = [&](const QString &folder) {
        if (taken.contains(QDir::cleanPath(folder)))
            return false;
        const std::optional<Project> read = ProjectFolders::read(folder).project;
        return read && read->id == project;
    };
    const auto folders = [](const QString &parent) {
        QStringList paths;
        const QDir dir(parent);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            paths << dir.filePath(name);
        return paths;
    };
    // A project never written yet (renamed before its first document
    // landed) is known by the mark of the folder made for it alone, as long
    // as that folder holds no project document.
    const bool unwritten = !m_writes->get(project).isValid();
    const auto madeForIt = [&](const QString &folder) {
        const QDir dir(folder);
        return unwritten && !taken.contains(QDir::cleanPath(folder))
            && !QFileInfo::exists(dir.filePath(ProjectFolders::kDocument))
            && !QFileInfo::exists(dir.filePath(ProjectFolders::kBackup));
    };
    // Renamed where it was: the folder of its parent that bears its mark.
    if (const QString mark = m_folderMarks.value(project); !mark.isEmpty())
        for (const QString &folder : folders(QFileInfo(old).absolutePath()))
            if (ProjectFolders::folderMark(folder) == mark && (holds(folder) || madeForIt(folder)))
                return folder;
    // Else a folder of the projects folder holding the project.
    for (const QString &folder : folders(m_root))
        if (holds(folder))
            return folder;
    return {};
}

QString ProjectStore::folderToWrite(const QUuid &project, QString *why)
{
    const QString folder = projectFolder(project);
    if (m_toMake.contains(project) && !QFileInfo(folder).isDir()) {
        // A project created here whose folder could not be made yet.
        errno = 0;
        if (!QDir().mkpath(folder)) {
            *why = SafeWrite::reasonAt(errno ? errno : EIO, folder, L::isFrench());
            return {};
        }
        m_toMake.remove(project);
    }
    return locateFolder(project, why);
}

QString ProjectStore::locateFolder(const QUuid &project, QString *why)
{
    const QString folder = projectFolder(project);
    if (indexOf(project) < 0)
        return folder; // forgotten: where it was
    if (QFileInfo(folder).isDir()) {
        m_lost.remove(project);
        if (markFolder(project)) // the folder used last is the project's own
            saveFolderMarks();
        return folder;
    }
    const QString found = findFolderAgain(project);
    if (found.isEmpty()) {
        m_lost.insert(project);
        if (why)
            *why = L::tr(QStringLiteral("son dossier « %1 » a été déplacé, renommé ou supprimé ; rouvrez-le avec "
                                        "« Ouvrir un projet… »"),
                         QStringLiteral("its folder “%1” was moved, renamed or deleted; open it again with "
                                        "“Open Project…”"))
                       .arg(QDir::toNativeSeparators(folder));
        return {};
    }
    // Used where it is now, and found there at the next start.
    if (QDir::cleanPath(QFileInfo(found).absolutePath()) == QDir::cleanPath(m_root)) {
        m_readFrom.insert(project, found);
        if (m_locations.remove(project))
            saveLocations();
    } else {
        m_readFrom.remove(project);
        m_locations.insert(project, found);
        saveLocations();
    }
    m_lost.remove(project);
    m_toMake.remove(project);
    if (markFolder(project))
        saveFolderMarks();
    qWarning("Palomet: the folder of the project \"%s\" moved from %s to %s; it is used there",
             qPrintable(m_projects[indexOf(project)].name), qPrintable(folder), qPrintable(found));
    emit projectsChanged();
    return found;
}

void ProjectStore::saveLocations()
{
    QVariantMap table;
    for (auto it = m_locations.cbegin(); it != m_locations.cend(); ++it)
        table.insert(ProjectFolders::idText(it.key()), it.value());
    m_settings.setProjectLocations(m_root, table);
}
