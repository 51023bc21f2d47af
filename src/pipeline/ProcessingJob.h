#pragma once

#include "model/Records.h"
#include "pipeline/ModelManager.h"
#include "pipeline/Pipeline.h"
#include "pipeline/Transcription.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class ProjectStore;
class Settings;
class ToastCenter;

// The work of one processing job: proxy and working audio, speech map, then
// by mode a transcription (language, speakers beside it, cleaning,
// paragraphs, quality report) or a new speaker detection over the stored
// transcript. Every status, progress value and result goes through the
// store and is saved at once. Never throws: a failure ends in the item.
//
// Whoever shows the item's transcript (the editor) connects to
// transcriptAboutToBeReplaced to write its pending edit first, and to
// transcriptReplaced to show the new text.
class ProcessingJob : public QObject
{
    Q_OBJECT
public:
    using ModelChooser = std::function<std::optional<ActiveModel>(const std::optional<QString> &preferred)>;
    struct Options {
        Settings *settings = nullptr; // "qcEnabled"; null: the shared settings
        ModelChooser model;           // null: chooseModel over the standard folders
    };

    ProcessingJob(Pipeline &pipeline, ProjectStore &store, ToastCenter &toasts, Options options,
                  QObject *parent = nullptr);

    QCoro::Task<void> process(Pipeline::Job job);

    // Removes the intermediate audio of a working folder, unless PL_KEEP is
    // set (whatever its value). The proxy, its marker and backups stay.
    static void cleanup(const QString &mediaDir);
    // After a failed job: the intermediate audio goes, since a retry writes
    // it again, but for a whole working WAV beside a complete proxy, which a
    // retry reads as it is. PL_KEEP keeps everything.
    static void cleanupAfterFailure(const QString &mediaDir);
    // The model the wanted one resolves to; when neither it nor any other
    // model is installed, the application's copy of any catalogue model
    // (the last rows first), so a development build transcribes out of the box.
    static std::optional<ActiveModel> chooseModel(const std::optional<QString> &preferred,
                                                  const QString &modelsFolder, const QStringList &copyFolders);
    // "transcript-before-2025-03-04T09-05-07Z.json"
    static QString backupName(const QDateTime &utc);
    // Told when that copy cannot be written, `reason` saying why: the
    // transcript then stays as it is.
    static QString backupFailedMessage(const QString &reason);
    // ffmpeg's arguments for the working WAV taken from an existing proxy.
    static QStringList extractionArguments(const QString &proxy, const QString &wav);
    // Told when the project's folder was renamed or moved while processing
    // and could not be found again; `why` says where it was.
    static QString folderLostMessage(const QString &why);
    // Told when it kept moving while processing.
    static QString folderMovingMessage();

    // The proxy, built beside the later stages, as the job follows it.
    struct RunProxyState {
        bool shown = true; // its progress is the item's (status "proxy")
        bool running = true;
        double last = 0; // its latest progress
    };

    // What the speaker detection beside a transcription gave: its turns, or
    // why it failed (nothing for a stop).
    struct SpeakerOutcome {
        QList<Speakers::Turn> turns;
        std::optional<QString> error;
        // The run ended well: what it gave, judged against the words heard.
        std::optional<Speakers::Detection> detection;
    };

signals:
    void transcriptAboutToBeReplaced(const QUuid &project, const QUuid &media);
    void transcriptReplaced(const QUuid &project, const QUuid &media);

private:
    struct Run;

    // One pass of the stages in the run's working folder; `error`: what
    // ended it, if anything did.
    QCoro::Task<void> attempt(Run &run, std::exception_ptr &error);
    // Follows the project's folder when the user renamed or moved it since
    // the run last looked: every path of the run then lies where it is now.
    void follow(Run &run);
    // After a step that swallows its failures (language, speakers beside the
    // text): a failure that came from the folder moving away is one of the
    // run, taken up again where the folder is now.
    void throwIfMoved(const Run &run) const;
    QCoro::Task<void> proxyStage(Run &run);
    // Waits for the proxy built beside the other stages (success path: the
    // item shows it while it is awaited). Rethrows its error.
    // `speakerError`: why speaker detection failed beside the text, told
    // while the proxy alone is awaited.
    QCoro::Task<void> awaitProxy(Run &run, std::optional<QString> speakerError = std::nullopt);
    QCoro::Task<void> speechMap(Run &run);
    QCoro::Task<void> speakersMode(Run &run);
    QCoro::Task<void> transcribeMode(Run &run);
    // Sets a stage of the text (transcription, speakers); a proxy still
    // built beside it is shown beside it.
    void enterTextStage(Run &run, MediaStatus status);
    void finish(const Run &run, const Transcription::Result &result, const SpeakerOutcome &speakers,
                std::optional<double> probability, const ActiveModel &model);
    void fail(const Run &run, std::exception_ptr error);
    void backup(Run &run);

    bool qcEnabled() const;
    // Changes the item when it still exists, saved at once.
    void write(const Pipeline::Job &job, const std::function<void(MediaItem &)> &change, bool coalesced = false);
    // `preparingAudio`: the stage takes the working audio from the proxy.
    void setStage(const Pipeline::Job &job, MediaStatus status, bool clearError, bool preparingAudio = false);
    std::function<void(double)> progressWriter(const Pipeline::Job &job);

    Pipeline &m_pipeline;
    ProjectStore &m_store;
    ToastCenter &m_toasts;
    Options m_options;
};

// Makes the processing job the queue's job body; the composition root calls
// it once. The job object belongs to the queue.
ProcessingJob *installProcessingJob(Pipeline &pipeline, ProjectStore &store, ModelManager &models,
                                    ToastCenter &toasts);
