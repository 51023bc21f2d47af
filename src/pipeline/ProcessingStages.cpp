#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Engines.h"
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

QCoro::Task<void> ProcessingJob::proxyStage(Run &run)
{
    const Pipeline::Job &job = run.job;
    if (QFileInfo::exists(run.marker)) {
        if (QFileInfo::exists(run.audio))
            co_return;
        // A finished job removed the working WAV: take it from the proxy.
        setStage(job, MediaStatus::Proxy, true);
        ToolProcess *process = m_pipeline.newProcess(job);
        const QStringList args = extractionArguments(run.proxy, run.audio);
        co_await process->run(Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg")), args);
        co_return;
    }
    if (!QFileInfo::exists(run.start.sourcePath))
        throw ToolError(sourceMissing());
    setStage(job, MediaStatus::Proxy, true);
    Proxy::Callbacks callbacks;
    callbacks.progress = progressWriter(job);
    callbacks.newProcess = [this, job] { return m_pipeline.newProcess(job); };
    // The stage writes ".proxy-complete" once the proxy and the WAV are whole.
    co_await Proxy::makeProxy(run.start, run.dir, run.audio, callbacks);
    m_pipeline.throwIfCancelled(job);
}

QCoro::Task<void> ProcessingJob::speechMap(Run &run)
{
    const double d = run.duration();
    run.map = QualityControl::SpeechMap({{0.0, d}});
    if (qcEnabled()) {
        const Engines::Detector detector = Engines::speechDetector();
        run.speechEngine = detector.program.label;
        ToolProcess *process = m_pipeline.newProcess(run.job);
        const QList<QualityControl::Region> regions =
            co_await SpeechDetection::detectSpeech(*process, detector.program.path, detector.model, run.audio, d);
        m_pipeline.throwIfCancelled(run.job);
        run.map = QualityControl::SpeechMap(regions);
        if (!regions.isEmpty()) {
            const std::vector<qint16> samples = Wav::read16(run.audio);
            QualityControl::writeSpeechWav(samples, regions, run.speech);
            run.workingWav = run.speech;
            if (run.job.mode != Pipeline::Mode::Speakers)
                writePieces(run, samples, regions);
        }
    }
    if (run.pieces.isEmpty())
        run.pieces = {Transcription::Piece{run.workingWav, run.map}};
    run.noSpeech = qcEnabled() && run.map.regions.isEmpty();
}

void ProcessingJob::writePieces(Run &run, const std::vector<qint16> &samples,
                                const QList<QualityControl::Region> &regions)
{
    const QDir folder(QDir(run.dir).filePath(QStringLiteral("pieces")));
    QDir(folder).removeRecursively(); // results of an earlier run must not be read
    if (!QDir().mkpath(folder.path()))
        throw ToolError(cannotCreate(folder.path()));
    const QList<QList<QualityControl::Region>> groups = QualityControl::pieces(regions, 10.0);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString path = folder.filePath(QStringLiteral("piece%1.wav").arg(i, 5, 10, QLatin1Char('0')));
        QualityControl::writeSpeechWav(samples, groups[i], path);
        run.pieces.append({path, QualityControl::SpeechMap(groups[i])});
    }
}

QCoro::Task<void> ProcessingJob::speakersMode(Run &run)
{
    const Pipeline::Job &job = run.job;
    setStage(job, MediaStatus::Diarizing, true);
    QList<Speakers::Turn> turns;
    if (!run.noSpeech) {
        ToolProcess *process = m_pipeline.newProcess(job);
        turns = co_await Speakers::diarize(*process, run.start.speakerCount, run.workingWav, run.map);
        m_pipeline.throwIfCancelled(job);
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
    });
    emit transcriptReplaced(job.project, job.media);
    cleanup(run.dir);
}
