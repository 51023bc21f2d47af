#pragma once

#include "model/Records.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

class EditorController;
class JobQueue;
class ProjectStore;
class ToastCenter;

// What the sidebar, the project screen and the action menu of a media item
// do to projects and media items, apart from any widget.
namespace ProjectActions {
// Closes the editor only when a media item was selected, then selects the
// project with no media item.
void openProject(ProjectStore &store, EditorController &editor, const QUuid &project);
// Acts only on the open project: the editor first, then the store.
void closeProject(ProjectStore &store, EditorController &editor, const QUuid &project);
// The name field of the project screen: an empty name is ignored, any
// other text is stored exactly as typed (spaces kept). True when stored.
bool rename(ProjectStore &store, const QUuid &project, const QString &name);
} // namespace ProjectActions

namespace MediaActions {

struct MoveTarget {
    QUuid project;
    QString name;
    bool operator==(const MoveTarget &) const = default;
};

// Which entries of a media item's action menu are enabled.
struct State {
    bool retranscribe = false;
    bool detectSpeakers = false;
    bool moveTo = false;
    QList<MoveTarget> targets; // the other projects, in the store's order
    bool operator==(const State &) const = default;
};
State state(const ProjectStore &store, const JobQueue &queue, const QUuid &project, const QUuid &media);

// One or no speaker asked for: let detection decide the number; then queue
// a speaker job (the editor's pending edit of the item stored first) and say
// so in a toast.
void detectSpeakers(ProjectStore &store, JobQueue &queue, ToastCenter &toasts, EditorController &editor,
                    const QUuid &project, const QUuid &media);

// Closes the editor when it shows the item, moves it and says how it went
// in a toast (the store's refusal included).
QCoro::Task<void> moveTo(ProjectStore &store, EditorController &editor, ToastCenter &toasts, QUuid media,
                         QUuid from, QUuid to);

} // namespace MediaActions
