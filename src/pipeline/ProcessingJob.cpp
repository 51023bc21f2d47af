#include "pipeline/ProcessingJob.h"

#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/Json.h"
#include "base/L.h"
#include "base/SafeWrite.h"
#include "model/ProjectFolders.h"
#include "model/ProjectStore.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/ProcessingRun.h"
#include "pipeline/Proxy.h"
#include "pipeline/Wav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

bool isStop(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ProcessingJob::ProcessingJob(Pipeline &pipeline, ProjectStore &store, ToastCenter &toasts, Options options,
                             QObject *parent)
    : QObject(parent), m_pipeline(pipeline), m_store(store), m_toasts(toasts), m_options(std::move(options))
{
}

ProcessingJob *installProcessingJob(Pipeline &pipeline, ProjectStore &store, ModelManager &models,
                                    ToastCenter &toasts)
{
    ProcessingJob::Options options;
    const QString folder = models.folder();
    options.model = [folder](const std::optional<QString> &preferred) {
        return ProcessingJob::chooseModel(preferred, folder, ModelManager::defaultCopyFolders());
    };
    auto *job = new ProcessingJob(pipeline, store, toasts, std::move(options), &pipeline);
    pipeline.setStore(&store);
    pipeline.setJobBody([job](Pipeline::Job j) { return job->process(j); });
    return job;
}

std::optional<ActiveModel> ProcessingJob::chooseModel(const std::optional<QString> &preferred,
                                                      const QString &modelsFolder, const QStringList &copyFolders)
{
    if (auto model = ModelManager::activeModel(preferred, modelsFolder, copyFolders))
        return model;
    const auto &rows = ModelManager::catalog();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (const auto copy = ModelManager::localCopy(it->id, copyFolders))
            return ActiveModel{*copy, it->dtw};
    }
    return std::nullopt;
}

QString ProcessingJob::backupName(const QDateTime &utc)
{
    QString stamp = utc.toUTC().toString(Qt::ISODate);
    stamp.replace(u':', u'-');
    return QStringLiteral("transcript-before-") + stamp + QStringLiteral(".json");
}

QStringList ProcessingJob::extractionArguments(const QString &proxy, const QString &wav)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"),
            MediaProbe::pathArgument(proxy), QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-c:a"),
            QStringLiteral("pcm_s16le"), MediaProbe::pathArgument(wav)};
}

void ProcessingJob::cleanup(const QString &mediaDir)
{
    if (qEnvironmentVariableIsSet("PL_KEEP"))
        return;
    const QDir dir(mediaDir);
    for (const char *name : {"audio16k.wav", "speech16k.wav", "whisper.json"})
        QFile::remove(dir.filePath(QLatin1String(name)));
    QDir(dir.filePath(QStringLiteral("pieces"))).removeRecursively();
}

void ProcessingJob::cleanupAfterFailure(const QString &mediaDir)
{
    if (qEnvironmentVariableIsSet("PL_KEEP"))
        return;
    const QDir dir(mediaDir);
    // The proxy stage takes such a WAV as it is; without the proxy's marker
    // the WAV is made again from the source, and the speech WAV and pieces
    // are always made again from the WAV.
    const QString audio = dir.filePath(QStringLiteral("audio16k.wav"));
    if (!QFileInfo::exists(Proxy::completeMarkerPath(mediaDir)) || !Wav::isWhole(audio))
        QFile::remove(audio);
    QFile::remove(dir.filePath(QStringLiteral("speech16k.wav")));
    QDir(dir.filePath(QStringLiteral("pieces"))).removeRecursively();
}

bool ProcessingJob::qcEnabled() const
{
    return (m_options.settings ? *m_options.settings : Settings::shared()).qcEnabled();
}

void ProcessingJob::write(const Pipeline::Job &job, const std::function<void(MediaItem &)> &change, bool coalesced)
{
    if (!m_store.media(job.project, job.media))
        return;
    m_store.mutateMedia(job.project, job.media, coalesced, [&change, mode = job.mode](MediaItem &m) {
        change(m);
        if (m.status != MediaStatus::Proxy)
            m.preparingAudio = false; // said only while that stage lasts
        // Beside an unfinished status, what kind of run it belongs to, so
        // that a restart takes up that run and no other.
        if (isUnfinished(m.status))
            m.runKind = mode;
        else
            m.runKind.reset();
    });
}

void ProcessingJob::setStage(const Pipeline::Job &job, MediaStatus status, bool clearError, bool preparingAudio)
{
    write(job, [status, clearError, preparingAudio](MediaItem &m) {
        m.status = status;
        m.progress = 0;
        m.preparingAudio = preparingAudio;
        m.proxyBeside.reset(); // a stopped job's leftover
        if (clearError)
            m.errorMessage.reset();
    });
}

std::function<void(double)> ProcessingJob::progressWriter(const Pipeline::Job &job)
{
    QPointer<ProcessingJob> self(this);
    return [self, job](double value) {
        // A cancelled job writes nothing more.
        if (!self || self->m_pipeline.isCancelled(job))
            return;
        const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
        // Shown from memory at once; saved coalesced, since a large
        // project's document costs far more to write than a tick is worth.
        // The next change of status is saved at once and carries it.
        self->write(job, [clamped](MediaItem &m) { m.progress = clamped; }, true);
    };
}

void ProcessingJob::backup(Run &run)
{
    if (!run.start.transcript)
        return;
    follow(run);
    // The user was promised this copy before the transcript is replaced:
    // without it, the corrected text would be lost, so the run stops here.
    QString failure;
    try {
        // Whole or not at all: a cut copy would pass for the old transcript.
        failure = SafeWrite::writeFile(QDir(run.dir).filePath(backupName(QDateTime::currentDateTimeUtc())),
                                       Json::writeTranscript(*run.start.transcript));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        throw ToolError(backupFailedMessage(failure));
}

QString ProcessingJob::backupFailedMessage(const QString &reason)
{
    return L::tr(QStringLiteral("Le texte actuel est gardé tel quel : la copie de sécurité n'a pas pu être "
                                "écrite : %1"),
                 QStringLiteral("The current text is kept as it is: the safety copy could not be written: %1"))
        .arg(reason);
}

namespace {

// How many times one job follows a folder that moved while it ran before it
// gives up: a folder renamed again and again is the user's doing, not a
// reason to run for ever.
constexpr int kFollows = 3;

bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

QString ProcessingJob::folderLostMessage(const QString &why)
{
    return L::tr(QStringLiteral("Le dossier du projet a été renommé ou déplacé pendant le traitement et reste "
                                "introuvable (%1). Rouvrez le projet avec « Ouvrir un projet… », puis relancez le "
                                "traitement de ce fichier."),
                 QStringLiteral("The project's folder was renamed or moved during processing and can't be found "
                                "(%1). Open the project again with “Open Project…”, then process this file again."))
        .arg(why);
}

QString ProcessingJob::folderMovingMessage()
{
    return L::tr(QStringLiteral("Le dossier du projet a été renommé ou déplacé à plusieurs reprises pendant le "
                                "traitement. Relancez le traitement de ce fichier une fois le dossier à sa place."),
                 QStringLiteral("The project's folder was renamed or moved again and again during processing. "
                                "Process this file again once the folder stays where it is."));
}

void ProcessingJob::follow(Run &run)
{
    if (QFileInfo(run.dir).isDir())
        return;
    const QString now = m_store.locateMediaDir(run.job.project, run.job.media);
    if (!now.isEmpty() && QFileInfo(now).isDir() && !sameFolder(now, run.dir))
        run.moveTo(now);
}

void ProcessingJob::throwIfMoved(const Run &run) const
{
    if (!QFileInfo(run.dir).isDir())
        throw ToolError(folderMovingMessage()); // replaced by what the job makes of it
}

QCoro::Task<void> ProcessingJob::process(Pipeline::Job job)
{
    const std::optional<MediaItem> item = m_store.media(job.project, job.media);
    if (!item)
        co_return; // removed before its turn: nothing to write
    for (int follows = 0;; ++follows) {
        // The folder where it is now, asked for at every attempt: a project
        // folder is never made here, only the item's own folder inside it.
        QString why;
        const QString dir = m_store.locateMediaDir(job.project, job.media, &why);
        Run run(job, *item, dir);
        if (dir.isEmpty()) {
            fail(run, std::make_exception_ptr(ToolError(folderLostMessage(why))));
            co_return;
        }
        if (!ProjectFolders::makeFolder(QFileInfo(dir).absolutePath(), &why)
            || !ProjectFolders::makeFolder(dir, &why)) {
            fail(run, std::make_exception_ptr(ToolError(
                          L::tr(QStringLiteral("Impossible de créer le dossier de travail : "),
                                QStringLiteral("Can't create the working folder: "))
                          + why)));
            co_return;
        }
        std::exception_ptr error;
        co_await attempt(run, error);
        if (!error)
            co_return;
        if (!isStop(error) && !(QFileInfo(run.firstDir).isDir() && QFileInfo(run.dir).isDir())) {
            // The project's folder moved while the run worked in it: the
            // run starts again where it is now, and takes up what it left
            // there (a proxy, a working WAV).
            QString lost;
            const QString now = m_store.locateMediaDir(job.project, job.media, &lost);
            if (now.isEmpty()) {
                error = std::make_exception_ptr(ToolError(folderLostMessage(lost)));
            } else if (sameFolder(now, run.firstDir)) {
                // The project's folder is where it was (the item's own
                // folder alone went): the run's own failure.
            } else if (follows < kFollows) {
                cleanupAfterFailure(now);
                continue;
            } else {
                error = std::make_exception_ptr(ToolError(folderMovingMessage()));
            }
            if (!now.isEmpty())
                run.moveTo(now);
        }
        // A stopped job is taken up again (a move, the next start): its files stay.
        if (!isStop(error))
            cleanupAfterFailure(run.dir);
        fail(run, error);
        co_return;
    }
}

QCoro::Task<void> ProcessingJob::attempt(Run &run, std::exception_ptr &error)
{
    try {
        co_await proxyStage(run);
        // Nothing decoded: said here, not as the speech detector's failure.
        if (Proxy::wavSeconds(run.audio) <= 0)
            throw ToolError(MediaProbe::noSoundRead());
        co_await speechMap(run);
        if (run.job.mode == Pipeline::Mode::Speakers)
            co_await speakersMode(run);
        else
            co_await transcribeMode(run);
    } catch (...) {
        error = std::current_exception();
    }
    if (run.proxyTask) {
        // No program of the job outlives it; the first error is the one told.
        QCoro::Task<void> proxy = std::move(*run.proxyTask);
        run.proxyTask.reset();
        try {
            co_await proxy;
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
}

void ProcessingJob::fail(const Run &run, std::exception_ptr error)
{
    const Pipeline::Job &job = run.job;
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        // A stop, not a failure: a re-run gives the item back as it was.
        if (job.mode == Pipeline::Mode::Full)
            return;
        const auto item = m_store.media(job.project, job.media);
        if (item && item->transcript)
            write(job, [](MediaItem &m) { m.status = MediaStatus::Ready; });
        return;
    } catch (const ToolError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = L::tr(QStringLiteral("Erreur inconnue"), QStringLiteral("Unknown error"));
    }
    // Whatever a program printed, no control byte is stored or shown.
    text = ToolProcess::printable(text);
    const auto item = m_store.media(job.project, job.media);
    if (!item)
        return;
    // A re-run of a ready item, or the same re-run taken up after a restart.
    const bool rerun = run.startStatus == MediaStatus::Ready
        || (isUnfinished(run.startStatus) && run.start.runKind == job.mode);
    if (job.mode != Pipeline::Mode::Full && rerun && item->transcript) {
        // The transcript stays usable; the failure is told, not stored as a state.
        write(job, [text](MediaItem &m) {
            m.status = MediaStatus::Ready;
            m.errorMessage = text;
            m.proxyBeside.reset();
        });
        // A toast is read in passing: the sentence and the program's reason;
        // the quality tab keeps the whole message.
        const QString line = text.trimmed().section(u'\n', 0, 1).replace(u'\n', QStringLiteral(" — "));
        m_toasts.show(L::tr(QStringLiteral("Échec : "), QStringLiteral("Failed: ")) + line);
        return;
    }
    write(job, [text](MediaItem &m) {
        m.status = MediaStatus::Failed;
        m.errorMessage = text;
        m.proxyBeside.reset();
    });
}
