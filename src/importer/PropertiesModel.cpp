/*
 * Implements the properties dialog's model: each query reads the project and the media item afresh
 * from the store through media(), while the edited fields live in public members that load()
 * fills. save() writes those fields back through mutateMedia, after rewriting the timecode at
 * rate(). retranscribe, detectSpeakers and move each save first, then flush or close the editor
 * for this item before queueing a job or moving the folder. The asynchronous move and remove keep
 * what they need in locals before suspending, since the dialog may destroy the model while they
 * wait.
 */
#include "importer/PropertiesModel.h"

#include "base/L.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/Blanks.h"
#include "model/Errors.h"
#include "model/JobQueue.h"
#include "model/Languages.h"
#include "model/ProjectStore.h"
#include "pipeline/ModelManager.h"

#include <QPointer>

PropertiesModel::PropertiesModel(const QUuid &project, const QUuid &media, Services services, QObject *parent)
    : QObject(parent), m_project(project), m_media(media), m_services(std::move(services))
{
}

std::optional<MediaItem> PropertiesModel::media() const
{
    // A missing project, or a media id that is not in it, gives none, which every caller treats as
    // no item.
    const std::optional<Project> project = m_services.store.project(m_project);
    if (!project)
        return std::nullopt;
    for (const MediaItem &item : project->media)
        if (item.id == m_media)
            return item;
    return std::nullopt;
}

FrameRate PropertiesModel::rate() const
{
    const std::optional<MediaItem> item = media();
    // Without an item, 25 fps non-drop is used, so tcParses still has a rate to check the text
    // against.
    if (!item)
        return FrameRate{25, 1, false};
    FrameRate rate = item->rate;
    // Only rates that allow a drop-frame display take the dialog's choice; the others keep their
    // stored flag. For example, a stored 30000/1001 non-drop rate with m_dropFrame true is shown
    // as drop-frame.
    if (rate.offersDropFrame())
        rate.dropFrame = m_dropFrame;
    return rate;
}

bool PropertiesModel::tcParses() const
{
    return Timecode::frames(tc, rate()).has_value();
}

bool PropertiesModel::isBusy() const
{
    return m_services.queue.isBusy(m_media);
}

bool PropertiesModel::offersDropFrame() const
{
    const std::optional<MediaItem> item = media();
    return item && item->rate.offersDropFrame();
}

std::optional<QString> PropertiesModel::sourceTcOffer() const
{
    const std::optional<MediaItem> item = media();
    // No offer when the source's timecode already equals the typed text, so the offer goes away
    // once it has been taken.
    if (!item || !item->info.sourceTimecode || *item->info.sourceTimecode == tc)
        return std::nullopt;
    return item->info.sourceTimecode;
}

QString PropertiesModel::usedLine() const
{
    const std::optional<MediaItem> item = media();
    if (!item)
        return {};
    QStringList parts;
    // Both parts are optional; with neither, the join gives an empty string.
    if (item->whisperModel)
        parts << L::tr(QStringLiteral("Modèle utilisé : "), QStringLiteral("Model used: ")) + modelName(*item->whisperModel);
    if (item->transcript)
        parts << L::tr(QStringLiteral("Langue : "), QStringLiteral("Language: ")) + languageName(item->transcript->language);
    return parts.join(QStringLiteral(" · "));
}

bool PropertiesModel::canDetectSpeakers() const
{
    const std::optional<MediaItem> item = media();
    return !isBusy() && item && item->transcript && tcParses();
}

bool PropertiesModel::canMove() const
{
    // At least two projects are needed: the one the item leaves and one to move it to.
    return m_services.store.projects().size() >= 2 && !isBusy() && tcParses();
}

QList<Project> PropertiesModel::moveTargets() const
{
    QList<Project> targets;
    for (const Project &project : m_services.store.projects())
        if (project.id != m_project)
            targets.append(project);
    return targets;
}

QString PropertiesModel::modelName(const QString &id)
{
    // The catalogue's display name; an id missing from the catalogue is shown as the id itself.
    if (const WhisperModelInfo *row = ModelManager::catalogRow(id))
        return row->name();
    return id;
}

void PropertiesModel::setDropFrame(bool on)
{
    // The same choice has nothing to convert and sends no signal.
    if (m_dropFrame == on)
        return;
    const std::optional<MediaItem> item = media();
    // The rate before the change carries the old drop flag (!on), so tc is read in the display it
    // was typed in. For example, "01:00:00;00" at 29.97 drop-frame is 107892 frames, which
    // non-drop writes as 59 minutes, 56 seconds and 12 frames.
    FrameRate before = item ? item->rate : rate();
    before.dropFrame = !on;
    FrameRate after = before;
    after.dropFrame = on;
    m_dropFrame = on;
    // A tc that does not parse stays as typed; only the drop-frame choice changes.
    if (const std::optional<qint64> frames = Timecode::frames(tc, before))
        tc = Timecode::string(*frames, after);
    emit changed();
}

void PropertiesModel::load()
{
    const std::optional<MediaItem> item = media();
    if (!item)
        return;
    name = item->name;
    details = item->details.value_or(QString());
    tc = item->startTimecode;
    m_dropFrame = item->rate.dropFrame;
    language = item->requestedLanguage;
    speakers = item->speakerCount;

    // Order of preference: the requested model, then the one last used, then the setting; the
    // first of these that is installed wins.
    const QStringList installed = installedModels();
    QStringList candidates;
    if (item->requestedModel)
        candidates << *item->requestedModel;
    if (item->whisperModel)
        candidates << *item->whisperModel;
    if (m_services.settings.contains(QStringLiteral("whisperModel")))
        candidates << m_services.settings.string(QStringLiteral("whisperModel"));
    // Otherwise the first installed model; value(0) gives an empty string when none is installed,
    // which keeps canRetranscribe false.
    model = installed.value(0);
    for (const QString &candidate : std::as_const(candidates)) {
        if (installed.contains(candidate)) {
            model = candidate;
            break;
        }
    }
    emit changed();
}

bool PropertiesModel::save()
{
    const FrameRate shown = rate();
    // The text is checked at the displayed rate; one that does not parse leaves the store
    // untouched.
    const std::optional<qint64> frames = Timecode::frames(tc, shown);
    if (!frames)
        return false;
    // Blanks only: a line break typed in a name stays.
    const QString trimmed = Blanks::trimmed(name).toString();
    // The stored text is rebuilt from the frame count, so it is what Timecode::string gives, not
    // the raw typing.
    const QString text = Timecode::string(*frames, shown);
    m_services.store.mutateMedia(m_project, m_media, false, [&](MediaItem &item) {
        // An empty or all-blank name keeps the old name.
        if (!trimmed.isEmpty())
            item.name = trimmed;
        item.details = details;
        item.rate = shown;
        item.startTimecode = text;
        // Recomputed on each save: true only when the saved text equals the source's timecode
        // exactly.
        item.timecodeFromSource = item.info.sourceTimecode && *item.info.sourceTimecode == text;
        item.requestedLanguage = language;
        item.speakerCount = speakers;
        // With no model chosen, the earlier request stays.
        if (!model.isEmpty())
            item.requestedModel = model;
    });
    // The editor follows the store's change of the open item by itself.
    return true;
}

void PropertiesModel::flushEditorFor()
{
    // Only the editor that shows this item is flushed before a job is queued for it.
    if (m_services.editor.mediaID() == m_media)
        m_services.editor.flushPendingRebuild();
}

bool PropertiesModel::queuedBehindOthers() const
{
    const std::optional<JobQueue::Waiting> waiting = m_services.queue.waiting(m_media);
    // An item with no waiting entry counts as started.
    return waiting && waiting->behindOthers;
}

void PropertiesModel::retranscribe()
{
    if (!canRetranscribe())
        return;
    // The result is not needed here: canRetranscribe already required a parsing timecode, so this
    // save writes.
    save();
    flushEditorFor();
    m_services.queue.enqueue(m_project, m_media, JobMode::Retranscribe);
    m_services.toasts.show(queuedBehindOthers()
                               ? L::tr(QStringLiteral("Retranscription en attente"), QStringLiteral("Retranscription queued"))
                               : L::tr(QStringLiteral("Retranscription lancée"), QStringLiteral("Retranscription started")));
    emit closeRequested();
}

void PropertiesModel::detectSpeakers()
{
    if (!canDetectSpeakers())
        return;
    save();
    // A negative count or exactly one speaker is stored as 0 before the job; 0 and counts of two
    // or more are kept.
    if (speakers < 0 || speakers == 1) {
        m_services.store.mutateMedia(m_project, m_media, false, [](MediaItem &item) { item.speakerCount = 0; });
    }
    flushEditorFor();
    m_services.queue.enqueue(m_project, m_media, JobMode::Speakers);
    m_services.toasts.show(queuedBehindOthers() ? L::tr(QStringLiteral("Détection des locuteurs en attente"),
                                                        QStringLiteral("Speaker detection queued"))
                                                : L::tr(QStringLiteral("Détection des locuteurs lancée"),
                                                        QStringLiteral("Speaker detection started")));
    emit closeRequested();
}

QCoro::Task<void> PropertiesModel::move(QUuid target)
{
    if (!canMove())
        co_return;
    save();
    if (m_services.editor.mediaID() == m_media)
        m_services.editor.close();
    // The model may be gone when moveMedia resumes: self is then null, and store and toasts are
    // held as local references so nothing after the await reads m_services through a dead this.
    QPointer<PropertiesModel> self(this);
    ProjectStore &store = m_services.store;
    ToastCenter &toasts = m_services.toasts;
    std::optional<QString> failure;
    // Only a ToolError becomes the dialog's error; any other exception leaves the coroutine.
    try {
        co_await store.moveMedia(m_media, m_project, target);
    } catch (const ToolError &error) {
        failure = error.message();
    }
    if (failure) {
        if (self) {
            self->m_error = failure;
            emit self->changed();
        }
        co_return;
    }
    // The name is read after the move; a target the store no longer has gives an empty name in the
    // toast.
    const std::optional<Project> moved = store.project(target);
    const QString projectName = moved ? moved->name : QString();
    toasts.show(L::tr(QStringLiteral("Fichier déplacé vers « %1 »"), QStringLiteral("File moved to “%1”"))
                    .arg(projectName));
    if (self)
        emit self->closeRequested();
}

QCoro::Task<void> PropertiesModel::remove()
{
    // The editor is closed whatever item it shows.
    m_services.editor.close();
    const QUuid project = m_project;
    const QUuid media = m_media;
    // The record goes at once; its working folder once its job has stopped.
    QCoro::Task<void> removal = m_services.store.removeMedia(project, media);
    emit closeRequested();
    co_await std::move(removal);
}
