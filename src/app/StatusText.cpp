/*
 * Turns a media item's record into the words and stage list the screens show. statusText picks one
 * line from the status; stagesOf decides whether the run starts with a proxy or an audio stage,
 * and stageAt, stageState, stageProgress, stageTitle and stageNote all number stages from 1
 * against that list. stageState compares the item's status with each stage's own active status by
 * enum value, after handling a failed item, a failed speaker stage and a proxy built beside.
 * speakerFailure feeds both the stage note and the longer failure text.
 */
#include "app/StatusText.h"

#include "base/L.h"
#include "model/FrameRateLabel.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Proxy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A finite double that fits a 64-bit integer once truncated.
qint64 toInteger(double value)
{
    // 9e18 stays below the largest qint64, about 9.22e18, so the cast after clamping cannot
    // overflow; NaN and infinities become 0.
    constexpr double limit = 9.0e18;
    if (!std::isfinite(value))
        return 0;
    return static_cast<qint64>(std::clamp(value, -limit, limit));
}

QString percentSuffix(double progress)
{
    // e.g. progress 0.456 gives " 45 %", the percent truncated rather than rounded.
    return QStringLiteral(" %1 %").arg(progressPercent(progress));
}

} // namespace

QString formatDuration(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("--:--");
    // Rounded to whole seconds first, so 59.5 becomes 60 and shows 1:00, never 0:60.
    const qint64 s = toInteger(std::round(seconds)); // std::round: halves away from zero
    // Under an hour the minutes are not padded; e.g. 125 s gives 2:05, and 3725 s gives 1:02:05.
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

qint64 progressPercent(double progress)
{
    // Truncation toward zero: 0.999 gives 99, and only a full 1.0 gives 100.
    return toInteger(std::trunc(progress * 100));
}

QString statusText(const MediaItem &media)
{
    // The proxy still built beside the text's stage.
    const QString beside = media.proxyBeside ? QStringLiteral(" · proxy") + percentSuffix(media.proxyBeside->progress)
                                             : QString();
    switch (media.status) {
    case MediaStatus::Queued:
        return L::tr(QStringLiteral("En attente"), QStringLiteral("Queued"));
    case MediaStatus::Proxy:
        // Preparing audio falls under the Proxy status but shows no percent.
        if (media.preparingAudio)
            return L::tr(QStringLiteral("Préparation de l'audio"), QStringLiteral("Preparing the audio"));
        return L::tr(QStringLiteral("Création du proxy"), QStringLiteral("Building proxy")) + percentSuffix(media.progress);
    case MediaStatus::Transcribing:
        return L::tr(QStringLiteral("Transcription"), QStringLiteral("Transcribing")) + percentSuffix(media.progress)
               + beside;
    case MediaStatus::Diarizing:
        return L::tr(QStringLiteral("Détection des locuteurs"), QStringLiteral("Detecting speakers")) + beside;
    case MediaStatus::Ready:
        return L::tr(QStringLiteral("Prêt"), QStringLiteral("Ready"));
    case MediaStatus::Failed:
        return L::tr(QStringLiteral("Erreur"), QStringLiteral("Error"));
    }
    // Reached only for a status value outside the listed enumerators.
    return {};
}

QList<Stage> stagesOf(const MediaItem &media)
{
    // A record with no run kind counts as a full run.
    const JobMode kind = media.runKind.value_or(JobMode::Full);
    // A re-run of a transcribed item takes its working audio from the proxy
    // that the first run built; a proxy that is built again says so.
    const bool proxyBuilt = media.proxyBeside || (media.status == MediaStatus::Proxy && !media.preparingAudio);
    // e.g. a speakers-only run on a transcribed item with no proxy being built gives Audio then
    // Speakers; a full run always starts with Proxy.
    const Stage first = kind != JobMode::Full && media.transcript && !proxyBuilt ? Stage::Audio : Stage::Proxy;
    if (kind == JobMode::Speakers)
        return {first, Stage::Speakers};
    return {first, Stage::Transcription, Stage::Speakers};
}

std::optional<Stage> stageAt(int number, const MediaItem &media)
{
    const QList<Stage> stages = stagesOf(media);
    // Stages are numbered from 1; 0 or a number past the end gives nothing.
    if (number < 1 || number > stages.size())
        return std::nullopt;
    return stages[number - 1];
}

namespace {

// The status while the stage runs; every later one (but failed) means it is done.
MediaStatus activeStatus(Stage stage)
{
    switch (stage) {
    case Stage::Proxy:
    case Stage::Audio:
        return MediaStatus::Proxy;
    case Stage::Transcription:
        return MediaStatus::Transcribing;
    case Stage::Speakers:
        break;
    }
    return MediaStatus::Diarizing;
}

} // namespace

StageState stageState(int number, const MediaItem &media)
{
    const std::optional<Stage> stage = stageAt(number, media);
    const MediaStatus status = media.status;
    // A failed item shows every stage as pending rather than marking where it stopped.
    if (!stage || status == MediaStatus::Failed)
        return StageState::Pending;
    if (*stage == Stage::Speakers && speakerFailure(media))
        return StageState::Failed;
    // While a proxy is built beside a later stage, the proxy stage stays active until the item is
    // Ready, and a finished text marks every other stage done.
    if (media.proxyBeside && status != MediaStatus::Ready) {
        // Ticked only once the proxy is whole.
        if (*stage == Stage::Proxy)
            return StageState::Active;
        // Waiting for the proxy alone: the text is done.
        if (media.proxyBeside->textDone)
            return StageState::Done;
    }
    const MediaStatus own = activeStatus(*stage);
    if (status == own)
        return StageState::Active;
    // Compares MediaStatus by underlying value, so a status declared after this stage's own counts
    // as done and one before it as pending; Failed already returned above.
    return static_cast<int>(status) > static_cast<int>(own) ? StageState::Done : StageState::Pending;
}

double stageProgress(int number, const MediaItem &media)
{
    // Once the item has left the Proxy status, the proxy stage shows the beside proxy's own
    // progress; every other case shows the item's single progress value.
    if (stageAt(number, media) == Stage::Proxy && media.proxyBeside && media.status != MediaStatus::Proxy)
        return media.proxyBeside->progress;
    return media.progress;
}

QString stageTitle(int number, const MediaItem &media)
{
    const std::optional<Stage> stage = stageAt(number, media);
    if (!stage)
        return {};
    switch (*stage) {
    // With no video codec the title names only the audio copy; otherwise the height comes from
    // Proxy::pictureHeight on the source height, and an unknown or zero height leaves just the
    // codec name.
    case Stage::Proxy:
        // Sound alone is copied as AAC in an .m4a, with no picture to carry a timecode.
        if (!media.info.videoCodec)
            return L::tr(QStringLiteral("Copie proxy audio AAC"), QStringLiteral("AAC audio proxy"));
    {
        // The proxy keeps the source's height up to its own limit.
        const std::optional<qint64> &height = media.info.height;
        const QString video = height && *height > 0 ? QStringLiteral("H.265 %1p").arg(Proxy::pictureHeight(*height))
                                                     : QStringLiteral("H.265");
        return L::tr(QStringLiteral("Copie proxy %1 + audio AAC (timecode conservé)").arg(video),
                     QStringLiteral("%1 proxy + AAC audio (timecode kept)").arg(video));
    }
    case Stage::Audio:
        return L::tr(QStringLiteral("Préparation de l'audio (à partir du proxy)"),
                     QStringLiteral("Preparing the audio (from the proxy)"));
    case Stage::Transcription:
        return L::tr(QStringLiteral("Transcription Whisper (sur cet ordinateur)"),
                     QStringLiteral("Whisper transcription (on this computer)"));
    case Stage::Speakers:
        return L::tr(QStringLiteral("Détection automatique des locuteurs"), QStringLiteral("Automatic speaker detection"));
    }
    return {};
}

std::optional<QString> speakerFailure(const MediaItem &media)
{
    // A Ready item keeps its speaker error in the quality record; before that, only a proxy still
    // building after the text is done carries one.
    if (media.status == MediaStatus::Ready)
        return media.qc ? media.qc->speakerDetectionError : std::nullopt;
    if (media.proxyBeside && media.proxyBeside->textDone)
        return media.proxyBeside->speakerError;
    return std::nullopt;
}

QString stageNote(int stage, const MediaItem &media)
{
    if (stageState(stage, media) != StageState::Failed)
        return {};
    // The program's first line; the quality tab keeps the whole.
    const QString cause = speakerFailure(media).value_or(QString()).trimmed().section(u'\n', 0, 0);
    const QString lead = L::tr(QStringLiteral("Échec, tout le texte va à un seul locuteur"),
                               QStringLiteral("Failed, all the text goes to one speaker"));
    // With no usable cause the lead sentence stands alone, with no dangling colon.
    return cause.isEmpty() ? lead : lead + L::tr(QStringLiteral(" : "), QStringLiteral(": ")) + cause;
}

QString speakerFailureText(const MediaItem &media)
{
    const std::optional<QString> cause = speakerFailure(media);
    if (!cause)
        return {};
    // Unlike stageNote, the whole cause is appended on its own line.
    return L::tr(QStringLiteral("La détection des locuteurs a échoué : tout le texte va à un seul locuteur."),
                 QStringLiteral("Speaker detection failed: all the text goes to one speaker."))
           + u'\n' + *cause;
}

QString readingProjectsText()
{
    return L::tr(QStringLiteral("Lecture des projets…"), QStringLiteral("Reading projects…"));
}

QString mediaSummary(const MediaItem &media)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // Joined with middle dots: codec, duration, start timecode after "TC ", then the frame rate
    // label.
    return MediaProbe::codecLabel(media.info) + dot + formatDuration(media.info.duration) + dot + QStringLiteral("TC ") +
           media.startTimecode + dot + shownLabel(media.rate);
}
