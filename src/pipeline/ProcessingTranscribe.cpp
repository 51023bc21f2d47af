#include "base/L.h"
#include "model/Errors.h"
#include "model/ProjectStore.h"
#include "pipeline/Engines.h"
#include "pipeline/ProcessingRun.h"
#include "pipeline/QualityControl.h"
#include "pipeline/ToolProcess.h"

#include <QFileInfo>

#include <algorithm>

// The transcription stage of a processing job: language, words with the
// speaker detection running beside them, cleaning, paragraphs and report.

namespace {

QString noModel()
{
    return L::tr(QStringLiteral("Aucun modèle de transcription installé. Ouvrez Préférences ▸ Modèles pour en "
                                "télécharger un."),
                 QStringLiteral("No transcription model installed. Open Preferences ▸ Models to download one."));
}

// Errors give no turns, since the transcript must still arrive; the cause is
// kept for the report. A stop is no failure to tell.
QCoro::Task<ProcessingJob::SpeakerOutcome> diarizeQuietly(ToolProcess *run, qint64 speakerCount, QString wav,
                                                          QualityControl::SpeechMap map)
{
    ProcessingJob::SpeakerOutcome outcome;
    if (!run)
        co_return outcome;
    try {
        const Speakers::Detection detection =
            co_await Speakers::diarize(*run, speakerCount, std::move(wav), std::move(map));
        outcome.turns = detection.turns;
        outcome.detection = detection;
    } catch (const CancelledError &) {
    } catch (const ToolFailure &f) {
        // The program's reason first: the card shows one line.
        outcome.error = Speakers::told(f);
    } catch (const ToolError &e) {
        outcome.error = e.message();
    } catch (const std::exception &e) {
        outcome.error = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.error = L::tr(QStringLiteral("erreur inconnue"), QStringLiteral("unknown error"));
    }
    co_return outcome;
}

double speechSeconds(const QualityControl::SpeechMap &map)
{
    double sum = 0;
    for (const QualityControl::Region &r : map.regions)
        sum += r.end - r.start;
    return sum;
}

qint64 uncertainCount(const Transcript &transcript)
{
    qint64 n = 0;
    for (const Paragraph &p : transcript.paragraphs)
        for (const Word &w : p.words)
            n += w.uncertain.value_or(false) ? 1 : 0;
    return n;
}

} // namespace

QCoro::Task<void> ProcessingJob::transcribeMode(Run &run)
{
    const Pipeline::Job &job = run.job;
    const std::optional<ActiveModel> model = m_options.model ? m_options.model(run.start.requestedModel)
                                                             : chooseModel(run.start.requestedModel,
                                                                           ModelManager::defaultFolder(),
                                                                           ModelManager::defaultCopyFolders());
    if (!model)
        throw ToolError(noModel());
    // A real model runs with whisper.cpp's program, the marker with the stand-in.
    const Engines::Program whisper = Engines::whisper(model->path);
    // Whatever the mode, a transcript about to be replaced is kept aside.
    backup(run);
    enterTextStage(run, MediaStatus::Transcribing);
    follow(run);

    QString language = run.start.requestedLanguage;
    std::optional<double> probability;
    if (language == QLatin1String("auto") && !run.noSpeech) {
        try {
            ToolProcess *process = m_pipeline.newProcess(job);
            const Transcription::LanguageGuess guess =
                co_await Transcription::detectLanguage(*process, whisper.path, run.workingWav, model->path);
            language = guess.code;
            probability = guess.probability;
        } catch (...) {
            // The transcription then finds the language itself, unless the
            // failure came from the folder moving away.
            throwIfMoved(run);
        }
    }

    // Speaker detection runs beside the transcription.
    const bool diarize = run.start.speakerCount >= 0 && run.start.speakerCount != 1 && !run.noSpeech;
    ToolProcess *diarization = diarize ? m_pipeline.newProcess(job) : nullptr;
    QCoro::Task<SpeakerOutcome> speakers =
        diarizeQuietly(diarization, run.start.speakerCount, run.workingWav, run.map);

    Transcription::Result result{{}, {}, language};
    std::exception_ptr failure;
    if (!run.noSpeech) {
        try {
            ToolProcess *process = m_pipeline.newProcess(job);
            run.transcriptionEngine = whisper.label;
            result = co_await Transcription::transcribe(*process, whisper.path, run.pieces, *model, language,
                                                        progressWriter(job));
        } catch (const ToolFailure &f) {
            const QString explained = Transcription::explainFailure(f, model->path);
            failure = explained.isEmpty() ? std::current_exception() : std::make_exception_ptr(ToolError(explained));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // Its turns would be dropped: no need to let the program finish.
        if (diarization)
            diarization->cancel();
        co_await speakers;
        std::rethrow_exception(failure);
    }
    m_pipeline.throwIfCancelled(job);
    if (diarize)
        write(job, [](MediaItem &m) {
            m.status = MediaStatus::Diarizing;
            m.progress = 0;
        });
    SpeakerOutcome outcome = co_await speakers;
    m_pipeline.throwIfCancelled(job);
    if (outcome.error)
        throwIfMoved(run); // not the program's failure: its files went away
    // Words and not one usable turn over them: nobody was told apart, a
    // failure though the program ended well; the text goes to one speaker.
    if (!outcome.error && outcome.detection) {
        QList<QualityControl::Region> heard;
        heard.reserve(result.words.size());
        for (const RawWord &w : result.words)
            heard.append({w.start, w.end});
        if (const std::optional<QString> why = Speakers::failure(*outcome.detection, heard)) {
            outcome.error = why;
            outcome.turns.clear();
        }
    }
    // Whatever the program printed, no control byte is stored or shown.
    if (outcome.error)
        outcome.error = ToolProcess::printable(*outcome.error);
    // Ready means playable: the proxy first.
    co_await awaitProxy(run, outcome.error);
    follow(run);
    finish(run, result, outcome, probability, *model);
}

void ProcessingJob::finish(const Run &run, const Transcription::Result &result, const SpeakerOutcome &speakers,
                           std::optional<double> probability, const ActiveModel &model)
{
    const QList<Speakers::Turn> &turns = speakers.turns;
    QList<RawWord> kept = result.words;
    QList<QCItem> removed;
    if (qcEnabled() && !result.words.isEmpty()) {
        QualityControl::Result cleaned = QualityControl::clean(result.words, result.segments);
        kept = std::move(cleaned.kept);
        removed = std::move(cleaned.removed);
    }
    const bool auto_ = result.language == QLatin1String("auto");
    const Speakers::Result built = Transcription::build(kept, turns, auto_ ? QStringLiteral("?") : result.language);

    QCReport report;
    report.enabled = qcEnabled();
    report.totalSeconds = run.duration();
    // The regions end at the working WAV's own end, which can lie a sample's
    // rounding past the probed duration: speech never exceeds the total.
    report.speechSeconds = qcEnabled() ? std::min(speechSeconds(run.map), run.duration()) : run.duration();
    report.speechRegions = run.map.regions.size();
    // Kept only when detection settled on a language: "auto" would read as one.
    if (run.start.requestedLanguage == QLatin1String("auto") && !auto_)
        report.languageDetected = result.language;
    report.languageProbability = probability;
    report.removed = removed;
    report.uncertainWords = uncertainCount(built.transcript);
    if (report.enabled)
        report.speechEngine = run.speechEngine;
    report.transcriptionEngine = run.transcriptionEngine;
    report.speakerDetectionError = speakers.error;

    const Pipeline::Job &job = run.job;
    const QString modelName = QFileInfo(model.path).fileName();
    emit transcriptAboutToBeReplaced(job.project, job.media);
    write(job, [&](MediaItem &m) {
        m.transcript = built.transcript;
        m.speakers = built.speakers;
        m.qc = report;
        // The length read, as everywhere else (the probe's may have been
        // more than the file held, or none).
        if (m.length() > 0) {
            m.qc->totalSeconds = m.length();
            m.qc->speechSeconds = report.enabled ? std::min(report.speechSeconds, m.length()) : m.length();
        }
        m.whisperModel = modelName;
        m.status = MediaStatus::Ready;
        m.progress = 1.0;
        m.proxyBeside.reset();
    });
    emit transcriptReplaced(job.project, job.media);
    cleanup(run.dir);
}
