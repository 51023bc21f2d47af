#pragma once

#include <QMenu>
#include <QUuid>

class AppModel;
class Pipeline;
class ProjectStore;
class ToastCenter;

// The actions on one media item, as the context menu of its rows in the
// sidebar and in the project screen. What is enabled is decided when the
// menu is built (the item's processing, its transcript, the other projects).
class MediaActionMenu : public QMenu
{
    Q_OBJECT
public:
    MediaActionMenu(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts,
                    const QUuid &project, const QUuid &media, QWidget *parent = nullptr);

    // The entries by name: "properties", "open", "retranscribe",
    // "detectSpeakers", "moveTo", "remove".
    QAction *entry(const QString &name) const;

    // Builds the menu and pops it up at a global position; it deletes itself
    // when it closes.
    static void popup(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts,
                      const QUuid &project, const QUuid &media, const QPoint &globalPos, QWidget *parent);
};
