#pragma once

#include "ui/windows/Surface.h"

#include <QFuture>
#include <QHash>
#include <QUuid>

#include <functional>
#include <optional>

class AppModel;
class ProjectStore;
class QAction;
struct Project;
class QToolButton;
class QVBoxLayout;
class TextLabel;
class QWidget;

// The project manager window's content: every project with its number of
// files, folder and size on disk, and its actions (open, rename, show in the
// file manager, move, delete); the offline projects with Forget; the total
// size and the free space of the home volume.
class ProjectManagerView : public Surface
{
    Q_OBJECT
public:
    // What the window asks of the system; tests give their own.
    struct Services {
        // A folder to move a project into; none when the user cancels.
        std::function<std::optional<QString>()> pickFolder;
        // The size of a folder tree, computed in the background.
        std::function<QFuture<qint64>(const QString &folder)> folderSize;
        // Bytes free on the home volume; none when it cannot be read.
        std::function<std::optional<qint64>()> freeSpace;
        static Services real();
    };

    ProjectManagerView(ProjectStore &store, AppModel &model, Services services = Services::real(),
                       QWidget *parent = nullptr);

    // Starts a size computation for every listed project. Runs each time the
    // view is shown; a project listed later gets its size when it arrives.
    void refreshSizes();
    const QHash<QUuid, qint64> &sizes() const { return m_sizes; }
    // The footer's sum of the known sizes.
    static qint64 total(const QHash<QUuid, qint64> &sizes);

    QWidget *projectRow(const QUuid &id) const;
    QWidget *offlineRow(const QUuid &id) const;
    // An item of a project's Actions menu: "open", "rename", "reveal", "move", "delete".
    QAction *action(const QUuid &project, const QString &name) const;
    QString sizeText(const QUuid &project) const;
    QString detailText(const QUuid &project) const;
    QString totalText() const;
    QString freeText() const; // empty when the free space is unknown
    QString errorText() const;
    QString busyText() const;

    void move(const QUuid &project);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void computeSize(const QUuid &project);
    void rebuild();
    void updateFooter();
    QWidget *makeProjectRow(const Project &project);
    QWidget *makeOfflineRow(const QUuid &id, const QString &path);
    void askRename(const QUuid &project);
    void askDelete(const QUuid &project);
    void setError(const std::optional<QString> &error);

    ProjectStore &m_store;
    AppModel &m_model;
    Services m_services;
    QHash<QUuid, qint64> m_sizes;
    QHash<QUuid, int> m_computing; // running size computations per project
    QHash<QUuid, QWidget *> m_rows;
    QHash<QUuid, QWidget *> m_offlineRows;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_busy = nullptr;
    TextLabel *m_busyText = nullptr;
    TextLabel *m_error = nullptr;
    TextLabel *m_total = nullptr;
    TextLabel *m_free = nullptr;
};
