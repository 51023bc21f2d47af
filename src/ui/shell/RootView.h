#pragma once

#include "app/CentralScreen.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class ClipExportState;
class Pipeline;
class ProjectStore;
class QStackedLayout;
class ToastCenter;
class ToastOverlay;
struct Project;

// The content of the main window: the sidebar, the central screen chosen
// from the store's selection, the toast, clip-export and busy capsules, and
// the drop target for media files.
class RootView : public QWidget
{
    Q_OBJECT
public:
    // How each screen is made; screens refresh themselves from the store.
    struct Screens {
        std::function<QWidget *()> sidebar;
        std::function<QWidget *()> welcome;
        std::function<QWidget *(const QUuid &project)> project;
        std::function<QWidget *(const QUuid &project, const QUuid &media)> editor;
        std::function<QWidget *(const QUuid &project, const QUuid &media)> processing;
        // Shows another file in the editor screen already there (its side
        // panel keeps its tab); false when that screen cannot.
        std::function<bool(QWidget *screen, const QUuid &project, const QUuid &media)> switchEditor;
    };

    RootView(ProjectStore &store, AppModel &model, ToastCenter &toasts, ClipExportState &clip, Screens screens,
             QWidget *parent = nullptr);

    // The queue whose waiting jobs decide between the editor and the
    // processing screen (a re-run that waits leaves the editor in place);
    // when a job starts on the file open in the editor, its last edit is
    // stored first.
    void followQueue(Pipeline &pipeline);

    CentralScreen currentScreen() const { return m_key.screen; }
    QWidget *currentWidget() const { return m_current; }
    bool isDropTargeted() const { return m_dropTargeted; }

    // The windows named in PL_OPEN ("prefs,,help"): pieces split at ",",
    // empty ones dropped, not trimmed.
    static QStringList windowsToOpen(const QString &plOpen);
    // The local files of a drop; anything else (http, text) is left out.
    static QList<QUrl> localFiles(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Key {
        CentralScreen screen = CentralScreen::Welcome;
        std::optional<QUuid> project;
        std::optional<QUuid> media;
        bool operator==(const Key &) const = default;
    };

    void refresh();
    void fitSidebar();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setDropTargeted(bool on);
    void placeOverlays();

    ProjectStore &m_store;
    AppModel &m_model;
    ClipExportState &m_clip;
    Screens m_screens;
    QWidget *m_sidebar;
    QWidget *m_central;
    QStackedLayout *m_stack;
    QWidget *m_current = nullptr;
    bool m_built = false;
    Key m_key;
    bool m_dropTargeted = false;
    ToastOverlay *m_toast;
    QWidget *m_clipCapsule;
    QWidget *m_busyCapsule;
    QWidget *m_dropHighlight;
};
