/*
 * Free functions that carry out what the sidebar, project screen and action menu ask of the
 * project store, the job queue, the editor and the toast center, with no widget involved. Where
 * the editor takes part, it is closed or flushed before the store changes, so it never holds an
 * item that is being altered or moved away. moveTo is a coroutine, so the toast center may be gone
 * by the time it resumes.
 */
#include "app/ScreenActions.h"

#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/Errors.h"
#include "model/JobQueue.h"
#include "base/L.h"
#include "model/ProjectStore.h"

#include <QPointer>

namespace ProjectActions {

void openProject(ProjectStore &store, EditorController &editor, const QUuid &project)
{
    // Checked before the selection is replaced, since the media id is cleared just below.
    if (store.selectedMediaID())
        editor.close();
    store.setSelectedProjectID(project);
    store.setSelectedMediaID(std::nullopt);
}

void closeProject(ProjectStore &store, EditorController &editor, const QUuid &project)
{
    if (store.selectedProjectID() != project)
        return;
    editor.close();
    store.closeProject();
}

bool rename(ProjectStore &store, const QUuid &project, const QString &name)
{
    // A project without a name could no longer be told apart in any list.
    if (name.isEmpty() || !store.project(project))
        return false;
    store.renameProject(project, name);
    return true;
}

} // namespace ProjectActions

namespace MediaActions {

State state(const ProjectStore &store, const JobQueue &queue, const QUuid &project, const QUuid &media)
{
    State s;
    const bool busy = queue.isBusy(media);
    const std::optional<MediaItem> item = store.media(project, media);
    // Retranscribe needs only an idle item; detection also needs a transcript to re-cut, so an
    // item the store no longer has is disabled for it.
    s.retranscribe = !busy;
    s.detectSpeakers = !busy && item && item->transcript.has_value();
    const QList<Project> projects = store.projects();
    // With a single project there is nowhere to go; e.g. three projects give moveTo true and two
    // targets, the current project skipped.
    s.moveTo = projects.size() >= 2;
    for (const Project &p : projects)
        if (p.id != project)
            s.targets.append({p.id, p.name});
    return s;
}

void detectSpeakers(ProjectStore &store, JobQueue &queue, ToastCenter &toasts, EditorController &editor,
                    const QUuid &project, const QUuid &media)
{
    // What was just typed in the item is in the transcript the run re-cuts.
    if (editor.mediaID() == media)
        editor.flushPendingRebuild();
    store.mutateMedia(project, media, false, [](MediaItem &item) {
        // Negative counts and an explicit one both become 0, so detection picks the number; 2 or
        // more stays as asked.
        if (item.speakerCount < 0 || item.speakerCount == 1)
            item.speakerCount = 0;
    });
    queue.enqueue(project, media, JobMode::Speakers);
    // As the properties sheet says it: the run may wait behind another.
    const std::optional<JobQueue::Waiting> waiting = queue.waiting(media);
    toasts.show(waiting && waiting->behindOthers
                    ? L::tr(QStringLiteral("Détection des locuteurs en attente"), QStringLiteral("Speaker detection queued"))
                    : L::tr(QStringLiteral("Détection des locuteurs lancée"), QStringLiteral("Speaker detection started")));
}

QCoro::Task<void> moveTo(ProjectStore &store, EditorController &editor, ToastCenter &toasts, QUuid media,
                         QUuid from, QUuid to)
{
    if (editor.mediaID() == media)
        editor.close();
    // The coroutine may resume after the toast center is destroyed; the QPointer is null then and
    // the message is dropped.
    QPointer<ToastCenter> toast(&toasts);
    QString message;
    try {
        co_await store.moveMedia(media, from, to);
        message = L::tr(QStringLiteral("Fichier déplacé"), QStringLiteral("File moved"));
    } catch (const ToolError &error) {
        // A ToolError from the store becomes the toast text; any other exception leaves the
        // coroutine.
        message = error.message();
    }
    if (toast)
        toast->show(message);
}

} // namespace MediaActions
