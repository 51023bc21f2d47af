#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class EditorController;
class ProjectStore;
class ToastCenter;

struct MediaRef {
    QUuid project;
    QUuid media;
    bool operator==(const MediaRef &) const = default;
};

// The shared state of the application shell: the one editor, the requests
// through which any screen asks the main window for a dialog or an alert,
// and the two ways into an import (drop, file dialog), held back until a
// project exists when none is selected.
class AppModel : public QObject
{
    Q_OBJECT
public:
    // Asks the user for files or a folder; the ui layer installs real dialogs.
    using FilePicker = std::function<QList<QUrl>()>;
    using FolderPicker = std::function<std::optional<QUrl>()>;

    static AppModel &shared();
    AppModel(ProjectStore &store, ToastCenter &toasts, QObject *parent = nullptr);
    ~AppModel() override;

    EditorController &editor() const { return *m_editor; }
    ProjectStore &store() const { return m_store; }

    // Requests (set by screens; the root view presents and clears them).
    const QList<QUrl> &importQueue() const { return m_importQueue; }
    // The head of the queue: a number of its own, so that a file queued twice
    // in a row still gets a fresh dialog (0 when the queue is empty), and the
    // project that was selected when it was queued.
    quint64 importSerial() const { return m_importEntries.isEmpty() ? 0 : m_importEntries.constFirst().serial; }
    std::optional<QUuid> importProject() const
    {
        return m_importEntries.isEmpty() ? std::nullopt : m_importEntries.constFirst().project;
    }
    bool showExport() const { return m_showExport; }
    bool exportWholeProject() const { return m_exportWholeProject; }
    // The export dialog opens on the highlights (asked from the highlights tab).
    bool exportHighlights() const { return m_exportHighlights; }
    bool showNewProject() const { return m_showNewProject; }
    std::optional<QUuid> confirmDelete() const { return m_confirmDelete; }
    std::optional<MediaRef> editMedia() const { return m_editMedia; }
    std::optional<MediaRef> confirmRemoveMedia() const { return m_confirmRemoveMedia; }
    std::optional<MediaRef> translateMedia() const { return m_translateMedia; }
    std::optional<QUuid> renameProject() const { return m_renameProject; }
    bool pendingImportPanel() const { return m_pendingImportPanel; }
    const QList<QUrl> &pendingURLs() const { return m_pendingURLs; }

    void setShowExport(bool on, bool wholeProject, bool highlights = false);
    void setShowNewProject(bool on);
    void setConfirmDelete(std::optional<QUuid> project);
    void setEditMedia(std::optional<MediaRef> ref);
    void setConfirmRemoveMedia(std::optional<MediaRef> ref);
    void setTranslateMedia(std::optional<MediaRef> ref);
    void setRenameProject(std::optional<QUuid> project);

    // The import dialog is done with its file: drop it from the queue.
    void popImport();
    void clearImportQueue();
    // The new-project dialog was cancelled: nothing stays pending.
    void cancelPendingImport();

    void enqueueImports(const QList<QUrl> &urls);
    void importMedia();
    void projectCreated();
    void openProjectFolder();
    void openMedia(const QUuid &project, const QUuid &media);

    void setFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }
    void setFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }

    // Whether a file name's extension is an accepted media extension.
    static bool isAcceptedMedia(const QUrl &url);
    // Name filters for the file dialog, lower and upper case.
    static QStringList mediaNameFilters();

    static constexpr int resumeDelayMs = 300;

signals:
    void importQueueChanged();
    void requestsChanged();

private:
    ProjectStore &m_store;
    ToastCenter &m_toasts;
    EditorController *m_editor;
    struct ImportEntry {
        quint64 serial = 0;
        std::optional<QUuid> project;
    };
    QList<QUrl> m_importQueue;
    QList<ImportEntry> m_importEntries; // one per queued file, in step
    quint64 m_lastImportSerial = 0;
    bool m_showExport = false;
    bool m_exportWholeProject = false;
    bool m_exportHighlights = false;
    bool m_showNewProject = false;
    std::optional<QUuid> m_confirmDelete;
    std::optional<MediaRef> m_editMedia;
    std::optional<MediaRef> m_confirmRemoveMedia;
    std::optional<MediaRef> m_translateMedia;
    std::optional<QUuid> m_renameProject;
    bool m_pendingImportPanel = false;
    QList<QUrl> m_pendingURLs;
    FilePicker m_filePicker;
    FolderPicker m_folderPicker;
};
