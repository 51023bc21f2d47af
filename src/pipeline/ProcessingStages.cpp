#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Engines.h"
#include "pipeline/OffThread.h"
#include "pipeline/ProcessingRun.h"
#include "pipeline/Proxy.h"
#include "pipeline/QualityControl.h"
#include "pipeline/SpeechDetection.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Wav.h"

#include <QFile>
#include <QFileInfo>

// The stages of a processing job, in the order the job runs them.

namespace {

QString sourceMissing()
{
    return L::tr(QStringLiteral("Le fichier source est introuvable (disque déconnecté ?). Reconnectez-le pour créer "
                                "le proxy."),
                 QStringLiteral("The source file can't be found (disk disconnected?). Reconnect it to build the "
                                "proxy."));
}

QString cannotCreate(const QString &folder)
{
    return L::tr(QStringLiteral("Impossible de créer le dossier « %1 »."), QStringLiteral("Can't create the folder \"%1\"."))
        .arg(QDir::toNativeSeparators(folder));
}

} // namespace

namespace {

QString extractionLead()
{
    return L::tr(QStringLiteral("Impossible d'extraire l'audio de travail du proxy."),
                 QStringLiteral("Couldn't extract the working audio from the proxy."));
}

// Marks the build over, whatever its end.
QCoro::Task<void> tracked(QCoro::Task<void> build, std::shared_ptr<ProcessingJob::RunProxyState> state)
{
    try {
        co_await build;
    } catch (...) {
        state->running = false;
        throw;
    }
    state->running = false;
}

} // namespace

QCoro::Task<void> ProcessingJob::proxyStage(Run &run)
{
    const Pipeline::Job &job = run.job;
    if (QFileInfo::exists(run.marker)) {
        // Trusted only whole: a failed or killed run may have cut it.
        if (Wav::isWhole(run.audio))
            co_return;
        QFile::remove(run.audio);
        // A finished job removed the working WAV: take it from the proxy.
        setStage(job, MediaStatus::Proxy, true);
        ToolProcess *process = m_pipeline.newProcess(job);
        co_await Proxy::writeThroughPartial(process, extractionArguments(run.proxy, run.audio), run.audio,
                                            extractionLead());
        m_pipeline.throwIfCancelled(job);
        co_return;
    }
    if (!QFileInfo::exists(run.start.sourcePath))
        throw ToolError(sourceMissing());
    setStage(job, MediaStatus::Proxy, true);
    Proxy::Callbacks callbacks;
    callbacks.newProcess = [this, job] { return m_pipeline.newProcess(job); };
    // The working WAV first, in a short audio-only run: the text need not
    // wait for the picture.
    co_await Proxy::extractWav(run.start, run.audio, callbacks);
    m_pipeline.throwIfCancelled(job);
    if (!run.start.info.videoCodec) {
        // Sound alone costs little: its proxy comes before the text.
        callbacks.progress = progressWriter(job);
        co_await Proxy::buildProxy(run.start, run.dir, callbacks);
        m_pipeline.throwIfCancelled(job);
        co_return;
    }

    // A picture's proxy is built beside the later stages; the item is ready
    // only once it is complete. Its progress shows while the status is "proxy".
    auto state = std::make_shared<RunProxyState>();
    run.proxyBuild = state;
    callbacks.progress = [state, write = progressWriter(job)](double value) {
        state->last = value;
        if (state->shown)
            write(value);
    };
    // The stage writes ".proxy-complete" once the proxy is whole.
    run.proxyTask = tracked(Proxy::buildProxy(run.start, run.dir, callbacks), state);
}

QCoro::Task<void> ProcessingJob::awaitProxy(Run &run)
{
    if (!run.proxyTask)
        co_return;
    if (run.proxyBuild->running) {
        run.proxyBuild->shown = true;
        const double last = run.proxyBuild->last;
        write(run.job, [last](MediaItem &m) {
            m.status = MediaStatus::Proxy;
            m.progress = last;
        });
    }
    QCoro::Task<void> task = std::move(*run.proxyTask);
    run.proxyTask.reset();
    co_await task;
    m_pipeline.throwIfCancelled(run.job);
}

QCoro::Task<void> ProcessingJob::speechMap(Run &run)
{
    const double d = run.duration();
    run.map = QualityControl::SpeechMap({{0.0, d}});
    if (qcEnabled()) {
        const Engines::Detector detector = Engines::speechDetector();
        run.speechEngine = detector.program.label;
        // Over windows of bounded length: the detector's memory follows the file's.
        const QList<QualityControl::Region> regions = co_await SpeechDetection::detectSpeech(
            [this, &run] { return m_pipeline.newProcess(run.job); }, detector.program.path, detector.model, run.audio,
            QDir(run.dir).filePath(QStringLiteral("vad-window.wav")), d);
        m_pipeline.throwIfCancelled(run.job);
        run.map = QualityControl::SpeechMap(regions);
        if (!regions.isEmpty()) {
            QList<QList<QualityControl::Region>> groups;
            QStringList paths;
            if (run.job.mode != Pipeline::Mode::Speakers) {
                // Pieces of at most 10 s, one WAV each.
                const QDir folder(QDir(run.dir).filePath(QStringLiteral("pieces")));
                QDir(folder).removeRecursively(); // results of an earlier run must not be read
                if (!QDir().mkpath(folder.path()))
                    throw ToolError(cannotCreate(folder.path()));
                groups = QualityControl::pieces(regions, 10.0);
                for (qsizetype i = 0; i < groups.size(); ++i)
                    paths.append(folder.filePath(QStringLiteral("piece%1.wav").arg(i, 5, 10, QLatin1Char('0'))));
            }
            // Read once, in blocks, away from the interface's thread.
            const QString source = run.audio;
            const QString speech = run.speech;
            co_await offThread([&] { QualityControl::writeSpeechWavs(source, regions, speech, groups, paths); });
            m_pipeline.throwIfCancelled(run.job);
            run.workingWav = run.speech;
            for (qsizetype i = 0; i < groups.size(); ++i)
                run.pieces.append({paths[i], QualityControl::SpeechMap(groups[i])});
        }
    }
    if (run.pieces.isEmpty())
        run.pieces = {Transcription::Piece{run.workingWav, run.map}};
    run.noSpeech = qcEnabled() && run.map.regions.isEmpty();
}

QCoro::Task<void> ProcessingJob::speakersMode(Run &run)
{
    const Pipeline::Job &job = run.job;
    if (run.proxyBuild)
        run.proxyBuild->shown = false;
    setStage(job, MediaStatus::Diarizing, true);
    QList<Speakers::Turn> turns;
    if (!run.noSpeech) {
        ToolProcess *process = m_pipeline.newProcess(job);
        turns = co_await Speakers::diarize(*process, run.start.speakerCount, run.workingWav, run.map);
        m_pipeline.throwIfCancelled(job);
    }
    co_await awaitProxy(run);
    emit transcriptAboutToBeReplaced(job.project, job.media);
    const std::optional<MediaItem> item = m_store.media(job.project, job.media);
    if (!item || !item->transcript)
        throw ToolError(QStringLiteral("no transcript"));
    // The names as they are now: the user may have named someone meanwhile.
    const Speakers::Result result = Speakers::applySpeakers(*item->transcript, turns, item->speakers);
    write(job, [&result](MediaItem &m) {
        m.transcript = result.transcript;
        m.speakers = result.speakers;
        m.status = MediaStatus::Ready;
        m.progress = 1.0;
    });
    emit transcriptReplaced(job.project, job.media);
    cleanup(run.dir);
}
