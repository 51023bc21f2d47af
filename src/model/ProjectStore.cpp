#include "model/ProjectStore.h"

#include "base/Settings.h"
#include "model/Background.h"
#include "model/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kCoalesceMs = 400;

const QString kLastProject = QStringLiteral("lastProject");

} // namespace

ProjectStore &ProjectStore::shared()
{
    static ProjectStore *instance = new ProjectStore(defaultDataRoot(), Settings::shared());
    return *instance;
}

QString ProjectStore::defaultDataRoot()
{
    if (qEnvironmentVariableIsSet("PL_ROOT"))
        return qEnvironmentVariable("PL_ROOT");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Palomet");
}

ProjectStore::ProjectStore(const QString &dataRoot, Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_dataRoot = QDir::cleanPath(QDir(dataRoot).absolutePath());
    m_root = QDir(m_dataRoot).filePath(QStringLiteral("Projects"));
    QDir().mkpath(m_root);
    load();
    // A logout (SIGTERM through QuitSignals) and a normal quit both pass here.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ProjectStore::flushAll);
}

ProjectStore::~ProjectStore()
{
    flushAll();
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

struct Found {
    ProjectFolders::ReadResult read;
    bool namedById = false;
};

int indexIn(const QList<Found> &working, const QUuid &id)
{
    for (int i = 0; i < working.size(); ++i)
        if (working[i].read.project->id == id)
            return i;
    return -1;
}

// A copied project folder carries the same id: one project per id is kept,
// the folder named by its id, else the newest; the other is ignored so that
// it can never overwrite the first.
void keepOnePerId(QList<Found> &working, Found found)
{
    const int existing = indexIn(working, found.read.project->id);
    if (existing < 0) {
        working << std::move(found);
        return;
    }
    const Found &kept = working[existing];
    const bool replace = kept.namedById != found.namedById
                             ? found.namedById
                             : found.read.project->modified > kept.read.project->modified;
    if (replace)
        working[existing] = std::move(found);
}

} // namespace

void ProjectStore::load()
{
    const QStringList entries = QDir(m_root).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const QVariantMap table = storedLocations(m_settings, m_root);

    // Every folder is read in parallel; the results are taken in listing
    // order, so the outcome is that of a sequential scan.
    QList<QFuture<ProjectFolders::ReadResult>> reads;
    for (const QString &entry : entries) {
        const QString folder = QDir(m_root).filePath(entry);
        reads << inBackground([folder] { return ProjectFolders::read(folder); });
    }
    QList<QPair<QUuid, QString>> remembered;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        if (id.isNull())
            continue;
        const QString path = it.value().toString();
        remembered << qMakePair(id, path);
        reads << inBackground([path] { return ProjectFolders::read(path); });
    }

    QList<Found> working;
    for (int i = 0; i < entries.size(); ++i) {
        ProjectFolders::ReadResult read = reads[i].result();
        if (read.project) {
            const bool namedById = entries[i] == ProjectFolders::idText(read.project->id);
            keepOnePerId(working, Found{std::move(read), namedById});
        }
    }
    for (int i = 0; i < remembered.size(); ++i) {
        const auto &[id, path] = remembered[i];
        m_locations.insert(id, path);
        ProjectFolders::ReadResult read = reads[entries.size() + i].result();
        if (!read.project) {
            m_offline << OfflineProject{id, path};
            continue;
        }
        working.removeIf([&id](const Found &f) { return f.read.project->id == id; });
        working << Found{std::move(read), true};
    }

    std::stable_sort(working.begin(), working.end(), [](const Found &a, const Found &b) {
        return a.read.project->modified > b.read.project->modified;
    });
    for (Found &found : working) {
        if (!found.read.fromBackup)
            m_knownGood.insert(found.read.project->id, found.read.current);
        m_projects << std::move(*found.read.project);
    }

    const QUuid last = QUuid::fromString(m_settings.string(kLastProject));
    setSelectedProjectID(!last.isNull() && indexOf(last) >= 0 ? std::optional<QUuid>(last)
                                                              : std::nullopt);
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
    const auto it = m_locations.constFind(project);
    if (it != m_locations.cend())
        return it.value();
    return QDir(m_root).filePath(ProjectFolders::idText(project));
}

QString ProjectStore::mediaDir(const QUuid &project, const QUuid &media) const
{
    return QDir(projectFolder(project))
        .filePath(ProjectFolders::kMedia + QLatin1Char('/') + ProjectFolders::idText(media));
}

std::optional<Project> ProjectStore::readProject(const QString &folder)
{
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
    // document out of the backup.
    QList<QUuid> due;
    for (auto it = m_pendingSave.cbegin(); it != m_pendingSave.cend(); ++it)
        if (it.value()->isActive()) {
            it.value()->stop();
            due << it.key();
        }
    for (const QUuid &id : std::as_const(due))
        writeNow(id);
}

void ProjectStore::dropPendingSave(const QUuid &project)
{
    if (QTimer *timer = m_pendingSave.take(project)) {
        timer->stop();
        timer->deleteLater();
    }
}

void ProjectStore::writeNow(const QUuid &project)
{
    const int i = indexOf(project);
    if (i < 0)
        return; // removed: nothing is written and no folder is made
    if (auto move = m_moves.find(project); move != m_moves.end()) {
        move->writeWaiting = true; // written into the folder where the move ends
        return;
    }
    QByteArray bytes;
    try {
        bytes = Json::writeProject(m_projects[i]);
    } catch (const std::exception &) {
        return; // both documents stay as they were
    }
    const ProjectFolders::WriteResult result =
        ProjectFolders::write(projectFolder(project), bytes, m_knownGood.value(project));
    if (!result.ok) {
        qWarning("Palomet: could not write the project %s", qPrintable(projectFolder(project)));
        return;
    }
    m_knownGood.insert(project, result.current);
    m_lastSaved = QDateTime::currentDateTimeUtc();
    emit saved(project);
}

void ProjectStore::saveLocations()
{
    QVariantMap table;
    for (auto it = m_locations.cbegin(); it != m_locations.cend(); ++it)
        table.insert(ProjectFolders::idText(it.key()), it.value());
    m_settings.setProjectLocations(m_root, table);
}
