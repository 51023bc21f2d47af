#include "base/L.h"
#include "model/ProjectFolders.h"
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
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>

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

QList<QualityControl::Region> wordSpans(const Transcript &transcript)
{
    QList<QualityControl::Region> spans;
    for (const Paragraph &p : transcript.paragraphs)
        for (const Word &w : p.words)
            spans.append({w.start, w.end});
    return spans;
}

QString speakersLead()
{
    return L::tr(QStringLiteral("Les locuteurs n'ont pas pu être détectés : la transcription et ses locuteurs restent "
                                "tels quels."),
                 QStringLiteral("Speakers couldn't be detected: the transcript and its speakers stay as they were."));
}

// Marks the build over, whatever its end, and says so.
QCoro::Task<void> tracked(QCoro::Task<void> build, std::shared_ptr<ProcessingJob::RunProxyState> state,
                          std::function<void()> ended)
{
    try {
        co_await build;
    } catch (...) {
        state->running = false;
        ended();
        throw;
    }
    state->running = false;
    ended();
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
        setStage(job, MediaStatus::Proxy, true, true);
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
    // What each file holds of the source: a file cut short is told, not passed.
    callbacks.read = [self = QPointer<ProcessingJob>(this), job](const Proxy::Reading &reading) {
        const std::optional<MediaItem> item = self ? self->m_store.media(job.project, job.media) : std::nullopt;
        // A file that names no length lasts what its sound read.
        const bool lengthRead = item && item->info.duration <= 0 && reading.file == Proxy::Reading::File::Audio
                                && reading.seconds && *reading.seconds > 0;
        if (item && (lengthRead || Proxy::shortRead(*item, reading) != item->shortRead)) // a whole file writes nothing
            self->write(job, [&reading, lengthRead](MediaItem &m) {
                if (lengthRead)
                    m.info.duration = *reading.seconds;
                m.shortRead = Proxy::shortRead(m, reading);
            });
    };
    // The working WAV first, in a short audio-only run: the text need not
    // wait for the proxy.
    co_await Proxy::extractWav(run.start, run.audio, callbacks);
    m_pipeline.throwIfCancelled(job);

    // The proxy (a picture's, or a long recording's AAC copy, which takes
    // minutes per hour of sound) is built beside the later stages; the item
    // is ready only once it is complete. Its progress shows while the status
    // is "proxy", and as the item's proxyBeside while the text's stages run.
    auto state = std::make_shared<RunProxyState>();
    run.proxyBuild = state;
    QPointer<ProcessingJob> self(this);
    callbacks.progress = [self, job, state](double value) {
        const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
        state->last = clamped;
        if (!self || self->m_pipeline.isCancelled(job))
            return;
        // Coalesced, like every progress tick.
        self->write(job, [state, clamped](MediaItem &m) {
            if (state->shown)
                m.progress = clamped;
            if (m.proxyBeside)
                m.proxyBeside->progress = clamped;
        }, true);
    };
    // Stopped or not, no proxy is built any more.
    const auto ended = [self, job] {
        if (!self)
            return;
        const std::optional<MediaItem> item = self->m_store.media(job.project, job.media);
        if (item && item->proxyBeside)
            self->write(job, [](MediaItem &m) { m.proxyBeside.reset(); });
    };
    // The stage writes ".proxy-complete" once the proxy is whole.
    run.proxyTask = tracked(Proxy::buildProxy(run.start, run.dir, callbacks), state, ended);
}

void ProcessingJob::enterTextStage(Run &run, MediaStatus status)
{
    const bool beside = run.proxyBuild && run.proxyBuild->running;
    if (run.proxyBuild)
        run.proxyBuild->shown = false; // the text's progress from now on
    const double last = beside ? run.proxyBuild->last : 0;
    write(run.job, [status, beside, last](MediaItem &m) {
        m.status = status;
        m.progress = 0;
        m.errorMessage.reset();
        if (beside)
            m.proxyBeside = ProxyBeside{last, false};
        else
            m.proxyBeside.reset();
    });
}

QCoro::Task<void> ProcessingJob::awaitProxy(Run &run, std::optional<QString> speakers)
{
    if (!run.proxyTask)
        co_return;
    if (run.proxyBuild->running) {
        // The text is done: the proxy alone is awaited. A speaker detection
        // that failed beside the text is told now, not once the proxy is whole.
        run.proxyBuild->shown = true;
        const double last = run.proxyBuild->last;
        write(run.job, [last, speakers](MediaItem &m) {
            m.status = MediaStatus::Proxy;
            m.progress = last;
            m.proxyBeside = ProxyBeside{last, true, speakers};
        });
    }
    QCoro::Task<void> task = std::move(*run.proxyTask);
    run.proxyTask.reset();
    co_await task;
    m_pipeline.throwIfCancelled(run.job);
    follow(run);
}

QCoro::Task<void> ProcessingJob::speechMap(Run &run)
{
    follow(run);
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
        follow(run);
        run.map = QualityControl::SpeechMap(regions);
        if (!regions.isEmpty()) {
            QList<QList<QualityControl::Region>> groups;
            QStringList paths;
            if (run.job.mode != Pipeline::Mode::Speakers) {
                // Pieces of at most 10 s, one WAV each.
                const QDir folder(QDir(run.dir).filePath(QStringLiteral("pieces")));
                QDir(folder).removeRecursively(); // results of an earlier run must not be read
                // Inside the working folder only, never making it again
                // where a renamed project folder used to be.
                if (!ProjectFolders::makeFolder(folder.path()))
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
    enterTextStage(run, MediaStatus::Diarizing);
    follow(run);
    Speakers::Detection detection;
    if (!run.noSpeech) {
        ToolProcess *process = m_pipeline.newProcess(job);
        try {
            detection = co_await Speakers::diarize(*process, run.start.speakerCount, run.workingWav, run.map);
        } catch (const ToolFailure &f) {
            throw ToolError(speakersLead() + u'\n' + Speakers::told(f));
        } catch (const ToolError &e) {
            throw ToolError(speakersLead() + u'\n' + e.message());
        }
        m_pipeline.throwIfCancelled(job);
    }
    co_await awaitProxy(run);
    const QList<Speakers::Turn> &turns = detection.turns;
    // A run that told no one apart must not put every word under one
    // speaker: the transcript stays as it is, as for any failed run.
    if (!run.noSpeech) {
        const std::optional<MediaItem> current = m_store.media(job.project, job.media);
        if (current && current->transcript) {
            if (const std::optional<QString> why = Speakers::failure(detection, wordSpans(*current->transcript)))
                throw ToolError(speakersLead() + u'\n' + *why);
        }
    }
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
        m.proxyBeside.reset();
        if (m.qc)
            m.qc->speakerDetectionError.reset(); // detected now
    });
    emit transcriptReplaced(job.project, job.media);
    follow(run);
    cleanup(run.dir);
}
