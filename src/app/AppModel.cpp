/*
 * Holds the application shell's shared state. Screens set dialog requests and the root view clears
 * them, and each setter emits requestsChanged only on a real change. A queue of files to import is
 * kept in step with one entry per file, which carries a serial and the project selected when the
 * file was queued. Imports asked for while no project is selected are held back, then resumed by
 * projectCreated after a short timer. The model also clears the media selection when the editor
 * closes while the central area shows it.
 */
#include "app/AppModel.h"

#include "app/CentralScreen.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/MediaProbe.h"

#include <QTimer>

AppModel &AppModel::shared()
{
    // Heap-allocated once and never deleted here, so the instance lasts until the process ends.
    static AppModel *instance = new AppModel(ProjectStore::shared(), ToastCenter::shared());
    return *instance;
}

AppModel::AppModel(ProjectStore &store, ToastCenter &toasts, QObject *parent)
    : QObject(parent), m_store(store), m_toasts(toasts), m_editor(new EditorController(store, this))
{
    // A closed editor keeps no ids, so whatever is typed into it is never
    // stored: the central area must stop showing it and fall back to the
    // project screen.
    connect(m_editor, &EditorController::openChanged, this, [this] {
        // Clearing the media selection makes centralScreen return Project, since a project is
        // still selected.
        if (!m_editor->mediaID() && centralScreen(m_store) == CentralScreen::Editor)
            m_store.setSelectedMediaID(std::nullopt);
    });
}

AppModel::~AppModel() = default;

namespace {
// Writes only a differing value and reports whether it wrote, so callers emit only on a real
// change.
template <typename T>
bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}
} // namespace

void AppModel::setShowExport(bool on, bool wholeProject, bool highlights)
{
    // |= rather than || makes sure all three fields are assigned, then one signal covers them.
    bool changed = assign(m_exportWholeProject, wholeProject);
    changed |= assign(m_exportHighlights, highlights);
    changed |= assign(m_showExport, on);
    if (changed)
        emit requestsChanged();
}

void AppModel::setShowNewProject(bool on)
{
    if (assign(m_showNewProject, on))
        emit requestsChanged();
}

void AppModel::setConfirmDelete(std::optional<QUuid> project)
{
    if (assign(m_confirmDelete, project))
        emit requestsChanged();
}

void AppModel::setEditMedia(std::optional<MediaRef> ref)
{
    if (assign(m_editMedia, ref))
        emit requestsChanged();
}

void AppModel::setConfirmRemoveMedia(std::optional<MediaRef> ref)
{
    if (assign(m_confirmRemoveMedia, ref))
        emit requestsChanged();
}

void AppModel::setTranslateMedia(std::optional<MediaRef> ref)
{
    if (assign(m_translateMedia, ref))
        emit requestsChanged();
}

void AppModel::setRenameProject(std::optional<QUuid> project)
{
    if (assign(m_renameProject, project))
        emit requestsChanged();
}

void AppModel::popImport()
{
    if (m_importQueue.isEmpty())
        return;
    // Queue and entries shrink together, so importSerial and importProject keep describing the
    // head.
    m_importQueue.removeFirst();
    m_importEntries.removeFirst();
    emit importQueueChanged();
}

void AppModel::clearImportQueue()
{
    if (m_importQueue.isEmpty())
        return;
    m_importQueue.clear();
    m_importEntries.clear();
    emit importQueueChanged();
}

void AppModel::cancelPendingImport()
{
    // Both kinds of held-back import are dropped, so a later projectCreated resumes nothing.
    m_pendingImportPanel = false;
    m_pendingURLs.clear();
}

bool AppModel::isAcceptedMedia(const QUrl &url)
{
    // Only the extension is judged, from the local file or the URL's path.
    return MediaProbe::isAcceptedFile(url.isLocalFile() ? url.toLocalFile() : url.path());
}

QStringList AppModel::mediaNameFilters()
{
    QStringList patterns;
    // Each extension gives two patterns, e.g. an extension wav gives "*.wav" and "*.WAV", joined
    // into one filter.
    for (const QStringList *list : {&MediaProbe::videoExtensions(), &MediaProbe::audioExtensions()})
        for (const QString &ext : *list)
            patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    return {L::tr(QStringLiteral("Fichiers audio et vidéo (%1)"), QStringLiteral("Audio and video files (%1)"))
                .arg(patterns.join(QLatin1Char(' ')))};
}

void AppModel::enqueueImports(const QList<QUrl> &urls)
{
    if (!m_store.selectedProjectID()) {
        // The whole list waits unfiltered, replacing earlier URLs and any held file-dialog
        // request.
        m_pendingURLs = urls;
        m_pendingImportPanel = false;
        setShowNewProject(true);
        return;
    }
    QList<QUrl> kept;
    for (const QUrl &url : urls)
        if (isAcceptedMedia(url))
            kept.append(url);
    if (!kept.isEmpty()) {
        m_importQueue.append(kept);
        for (qsizetype i = 0; i < kept.size(); ++i)
            m_importEntries.append({++m_lastImportSerial, m_store.selectedProjectID()});
        emit importQueueChanged();
    }
    // The toast shows whenever any file was refused, even when none was kept.
    if (kept.size() < urls.size())
        m_toasts.show(L::tr(QStringLiteral("Certains fichiers ne sont pas des médias pris en charge"),
                            QStringLiteral("Some files are not supported media")));
}

void AppModel::importMedia()
{
    if (!m_store.selectedProjectID()) {
        // The file dialog is reopened later instead of any held URLs, which are dropped.
        m_pendingImportPanel = true;
        m_pendingURLs.clear();
        setShowNewProject(true);
        return;
    }
    // With no picker installed, or an empty choice, nothing is queued.
    if (!m_filePicker)
        return;
    const QList<QUrl> chosen = m_filePicker();
    if (!chosen.isEmpty())
        enqueueImports(chosen);
}

void AppModel::projectCreated()
{
    // importMedia and enqueueImports each clear the other kind, so at most one is held; the panel
    // is checked first.
    if (m_pendingImportPanel) {
        m_pendingImportPanel = false;
        // Tied to this object, the delayed call is dropped if it is destroyed first.
        QTimer::singleShot(resumeDelayMs, this, [this] { importMedia(); });
    } else if (!m_pendingURLs.isEmpty()) {
        // The list is emptied before the delay, so a second projectCreated can't queue the same
        // URLs again.
        const QList<QUrl> taken = std::exchange(m_pendingURLs, {});
        QTimer::singleShot(resumeDelayMs, this, [this, taken] { enqueueImports(taken); });
    }
}

void AppModel::openProjectFolder()
{
    if (!m_folderPicker)
        return;
    const std::optional<QUrl> folder = m_folderPicker();
    // A cancelled dialog or a non-local URL leaves everything as it was, editor included.
    if (!folder || !folder->isLocalFile())
        return;
    // The editor closes even when the folder then proves not to be a project.
    m_editor->close();
    if (!m_store.openProjectFolder(folder->toLocalFile()))
        m_toasts.show(L::tr(QStringLiteral("Ce dossier n'est pas un projet Palomet"),
                            QStringLiteral("This folder isn't a Palomet project")));
}

void AppModel::openMedia(const QUuid &project, const QUuid &media)
{
    m_store.setSelectedProjectID(project);
    m_store.setSelectedMediaID(media);
}
