/*
 * Drives one media import from probe to stored item. start probes the file and sets the rate and
 * start-timecode defaults. It then analyses the audio tracks into a cache folder, picks a default
 * track and moves the phase to Analyzing, Ready or Failed. The user's setters for track, timecode,
 * rate, language and speaker count emit only on a real change, and a track's preview can be
 * played. commit turns the choices into a queued MediaItem. commit, cleanup and the destructor
 * close the model, stop previews and delete the work folder; a closed model drops pending results
 * and refuses to commit.
 */
#include "importer/ImportModel.h"

#include "base/Settings.h"
#include "model/Errors.h"
#include "base/L.h"
#include "model/Languages.h"
#include "model/ProjectStore.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

// The real probe and analyze wrap MediaProbe and TrackAnalyzer, and each player is a new
// QtPreviewPlayer; other Services can be handed to the constructor instead.
ImportModel::Services ImportModel::Services::real()
{
    Services services;
    services.probe = [](QString path) { return MediaProbe::probe(std::move(path)); };
    services.analyze = [](QString path, SourceInfo info, QString workDir) {
        return TrackAnalyzer::analyze(std::move(path), std::move(info), std::move(workDir));
    };
    // The explicit conversion gives the lambda the base-class pointer type that the player field
    // expects.
    services.player = [] { return std::unique_ptr<PreviewPlayer>(std::make_unique<QtPreviewPlayer>()); };
    return services;
}

namespace {

// True only when the code appears in the transcription language table.
bool isTableLanguage(const QString &code)
{
    const QList<TranscriptionLanguage> &table = transcriptionLanguages();
    return std::any_of(table.begin(), table.end(), [&](const TranscriptionLanguage &l) { return l.code == code; });
}

} // namespace

ImportModel::ImportModel(const QUrl &url, ProjectStore &store, Settings &settings, Services services, QObject *parent)
    : QObject(parent), m_url(url), m_store(store), m_settings(settings), m_services(std::move(services))
{
    // A hand-edited setting that names no language of the menu would reach
    // the recogniser unchecked: fall back to detection.
    m_language = settings.lastLanguage();
    if (!isTableLanguage(m_language))
        m_language = QStringLiteral("auto");
}

ImportModel::~ImportModel()
{
    // A dialog closed by any means leaves no previews behind.
    cleanup();
}

QString ImportModel::workDir() const
{
    // The folder sits next to the store's root, in Cache/import- followed by the media id in upper
    // case without braces. Analysis and cleanup both rebuild it from m_mediaID, so they reach the
    // same folder.
    return QDir(QFileInfo(m_store.root()).absolutePath())
        .filePath(QStringLiteral("Cache/import-") + m_mediaID.toString(QUuid::WithoutBraces).toUpper());
}

void ImportModel::removeFolder(const QString &folder)
{
    QDir dir(folder);
    if (dir.exists())
        dir.removeRecursively(); // a failure leaves the folder; nothing to report
}

// --- Derived values ---------------------------------------------------------

QList<TrackCandidate> ImportModel::distinct() const
{
    // Keeps the candidates not marked as a duplicate of another, in their original order.
    QList<TrackCandidate> result;
    for (const TrackCandidate &c : m_candidates)
        if (!c.duplicateOf)
            result.append(c);
    return result;
}

bool ImportModel::needsChoice() const
{
    const QList<TrackCandidate> list = distinct();
    // A choice is needed only when at least two distinct tracks carry sound; one voiced track plus
    // silent ones needs none.
    return std::count_if(list.begin(), list.end(), [](const TrackCandidate &c) { return !c.isSilent; }) > 1;
}

std::optional<TrackCandidate> ImportModel::selectedCandidate() const
{
    // Searches every candidate, duplicates included, by choice id; an id that matches none gives
    // nullopt.
    for (const TrackCandidate &c : m_candidates)
        if (c.choice.id() == m_selectedTrack)
            return c;
    return std::nullopt;
}

std::optional<QString> ImportModel::sourceStart() const
{
    // A BWF start wins over a container timecode and is rendered from its seconds at the current
    // rate, so it follows rate changes.
    if (m_sourceIsBwf && m_bwfSeconds)
        return Timecode::string(*m_bwfSeconds, 0, m_rate);
    if (m_info && m_info->sourceTimecode)
        return *m_info->sourceTimecode;
    return std::nullopt;
}

bool ImportModel::tcParses() const
{
    return Timecode::frames(m_tc, m_rate).has_value();
}

// --- Start sequence ---------------------------------------------------------

QString ImportModel::describe(std::exception_ptr error)
{
    // A ToolError gives its own message and another std::exception gives its what() text; JSON
    // errors and unknown exceptions get the probe's generic message.
    try {
        std::rethrow_exception(error);
    } catch (const ToolError &e) {
        return e.message();
    } catch (const JsonError &) {
        // ffprobe wrote something that is not JSON at all.
        return MediaProbe::ProbeError().message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return MediaProbe::ProbeError().message();
    }
}

QString ImportModel::describeAnalysis(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ToolFailure &failure) {
        // ffmpeg could not decode the sound the probe announced (random bytes
        // under an audio file's name): what is wrong first, its words below.
        return ToolProcess::explain(L::tr(QStringLiteral("Le son de ce fichier ne peut pas être lu : le fichier est "
                                                         "abîmé, ou n'est pas un fichier audio ou vidéo."),
                                          QStringLiteral("This file's sound cannot be read: the file is damaged, or "
                                                         "is not an audio or video file.")),
                                    failure);
    } catch (...) {
        return describe(std::current_exception());
    }
}

QCoro::Task<void> ImportModel::start()
{
    // A second call does nothing, so probing and analysis run at most once per model.
    if (m_started)
        co_return;
    m_started = true;
    // The dialog may go away while a program runs: every resumption checks
    // that the model still exists before it touches it.
    QPointer<ImportModel> self(this);
    const QString source = path();
    // The path and the service functions are copied into the coroutine frame before the first
    // suspension, so the awaited calls never read members of a model that may be gone.
    const auto probe = m_services.probe;
    const auto analyze = m_services.analyze;

    MediaProbe::Result probed;
    std::exception_ptr failure;
    try {
        probed = co_await probe(source);
    } catch (...) {
        failure = std::current_exception();
    }
    // After each await, a deleted model (null self) or a closed one ends the task without touching
    // anything.
    if (!self || m_closed)
        co_return;
    if (failure) {
        fail(describe(failure));
        co_return;
    }
    m_info = probed.info;
    // A file with no audio stream fails before analysis; a file whose streams hold no readable
    // sound fails with noSoundRead.
    if (probed.info.audioStreams.isEmpty()) {
        fail(ToolError(L::tr(QStringLiteral("Ce fichier ne contient aucune piste audio à transcrire."),
                             QStringLiteral("This file has no audio track to transcribe.")))
                 .message());
        co_return;
    }
    if (probed.soundless) {
        fail(MediaProbe::noSoundRead());
        co_return;
    }
    applyDefaults(probed);
    setPhase(Phase::Analyzing);

    // Computed once and reused, so any folder removed on failure is the one the analysis wrote
    // into.
    const QString folder = workDir();
    QList<TrackCandidate> found;
    try {
        found = co_await analyze(source, probed.info, folder);
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure, or when the model is gone or closed, the partial folder is deleted; the error is
    // reported only to a model that is still alive and open.
    if (!self || m_closed || failure) {
        removeFolder(folder);
        if (self && !m_closed)
            fail(describeAnalysis(failure));
        co_return;
    }
    m_candidates = found;
    // A track is selected before Ready is signalled, so listeners to phaseChanged already see a
    // selection.
    chooseDefaultTrack();
    setPhase(Phase::Ready);
}

void ImportModel::applyDefaults(const MediaProbe::Result &probed)
{
    const SourceInfo &info = probed.info;
    // A rate that is no rate (0 fps) keeps the default one.
    if (info.rate && info.rate->isValid())
        m_rate = *info.rate;
    // A variable rate counts only when the file has a video codec and a known rate; otherwise
    // there is no average rate either.
    m_variableRate = info.videoCodec && info.rate && probed.variableRate;
    m_averageRate = m_variableRate ? probed.averageRate : std::nullopt;
    m_bwfSeconds = probed.bwfSeconds;
    // The container timecode is used only if it parses at the chosen rate; after that comes a BWF
    // start, and last a zero timecode marked as not from the source.
    if (info.sourceTimecode && Timecode::frames(*info.sourceTimecode, m_rate)) {
        m_tc = *info.sourceTimecode;
        m_tcFromSource = true;
    } else if (probed.bwfSeconds) {
        m_sourceIsBwf = true;
        m_tcIsBwf = true;
        // With m_tcIsBwf set, setRate later re-renders this start from its seconds instead of
        // keeping a frame count.
        m_tc = Timecode::string(*probed.bwfSeconds, 0, m_rate);
        m_tcFromSource = true;
    } else {
        m_tc = Timecode::string(qint64(0), m_rate);
        m_tcFromSource = false;
    }
    emit timecodeChanged();
}

void ImportModel::chooseDefaultTrack()
{
    const QList<TrackCandidate> list = distinct();
    // Order of preference: the first distinct voiced track, then the first distinct track, then
    // the first candidate even if it is a duplicate, then no selection.
    const auto voiced = std::find_if(list.begin(), list.end(), [](const TrackCandidate &c) { return !c.isSilent; });
    if (voiced != list.end())
        m_selectedTrack = voiced->choice.id();
    else if (!list.isEmpty())
        m_selectedTrack = list.constFirst().choice.id();
    else if (!m_candidates.isEmpty())
        m_selectedTrack = m_candidates.constFirst().choice.id();
    else
        m_selectedTrack.clear();
    // Emitted even when the selection did not change.
    emit selectedTrackChanged();
}

void ImportModel::fail(const QString &message)
{
    m_error = message;
    // The message is stored first, so it is already set when phaseChanged is emitted.
    setPhase(Phase::Failed);
}

void ImportModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

// --- Choices ----------------------------------------------------------------

void ImportModel::setSelectedTrack(const QString &choiceID)
{
    if (m_selectedTrack == choiceID)
        return;
    m_selectedTrack = choiceID;
    emit selectedTrackChanged();
}

void ImportModel::setTc(const QString &text)
{
    if (m_tc == text)
        return;
    m_tc = text;
    m_tcIsBwf = false; // typed: the frame count rules from now on
    emit timecodeChanged();
}

void ImportModel::setTcFromSource(bool fromSource)
{
    if (m_tcFromSource == fromSource)
        return;
    m_tcFromSource = fromSource;
    emit timecodeChanged();
}

void ImportModel::useSourceStart()
{
    const std::optional<QString> start = sourceStart();
    if (!start)
        return;
    m_tc = *start;
    // Taking the source start again turns BWF tracking back on only when that start came from BWF.
    m_tcIsBwf = m_sourceIsBwf;
    m_tcFromSource = true;
    emit timecodeChanged();
}

void ImportModel::setRate(const FrameRate &rate)
{
    // A BWF start is rendered again from its seconds at the new rate. Any other timecode keeps its
    // frame count, not its duration: 25 frames at the old rate are still 25 frames at the new one.
    if (m_tcIsBwf && m_bwfSeconds) {
        m_tc = Timecode::string(*m_bwfSeconds, 0, rate);
    } else {
        // A timecode that does not parse at the old rate becomes frame 0.
        const qint64 frames = Timecode::frames(m_tc, m_rate).value_or(0);
        m_tc = Timecode::string(frames, rate);
    }
    // The rate is updated only after the conversion, because m_tc has to be read at the old rate.
    m_rate = rate;
    emit timecodeChanged();
}

void ImportModel::setLanguage(const QString &code)
{
    if (m_language == code)
        return;
    m_language = code;
    emit languageChanged();
}

void ImportModel::setSpeakerCount(qint64 count)
{
    if (m_speakerCount == count)
        return;
    m_speakerCount = count;
    emit speakerCountChanged();
}

// --- Previews ---------------------------------------------------------------

void ImportModel::togglePreview(const QString &choiceID)
{
    if (m_playing == choiceID) {
        stopPreview();
        return;
    }
    // Any preview that is playing stops before the id is looked up, even if the id turns out to be
    // unknown.
    if (m_player)
        m_player->stop();
    const auto it = std::find_if(m_candidates.begin(), m_candidates.end(),
                                 [&](const TrackCandidate &c) { return c.choice.id() == choiceID; });
    if (it == m_candidates.end() || m_closed)
        return;
    // The player is created on the first preview and then reused; with no player factory,
    // m_playing still changes although nothing plays.
    if (!m_player && m_services.player)
        m_player = m_services.player();
    if (m_player)
        m_player->play(it->previewPath);
    m_playing = choiceID;
    emit playingChanged();
}

void ImportModel::stopPreview()
{
    if (m_player)
        m_player->stop();
    if (m_playing) {
        m_playing.reset();
        emit playingChanged();
    }
}

// --- Ways out ---------------------------------------------------------------

bool ImportModel::commit(const QUuid &project)
{
    // Refuses when the model is closed, has no probe result, has no candidates, or the store does
    // not know the project; a false return leaves the model open.
    if (m_closed || !m_info || m_candidates.isEmpty() || !m_store.project(project))
        return false;
    // A selection that matches no candidate falls back to the first candidate.
    const TrackCandidate chosen = selectedCandidate().value_or(m_candidates.constFirst());
    // The typed timecode is normalised through its frame count, so text that does not parse is
    // stored as frame 0 at the current rate.
    const qint64 frames = Timecode::frames(m_tc, m_rate).value_or(0);
    m_settings.setValue(QStringLiteral("lastLanguage"), m_language);

    MediaItem item;
    item.id = m_mediaID;
    item.name = QFileInfo(path()).fileName();
    item.sourcePath = path();
    item.sourceBookmark = std::nullopt; // no file bookmarks on this platform
    item.info = *m_info;
    item.audio = chosen.choice;
    item.rate = m_rate;
    item.startTimecode = Timecode::string(frames, m_rate);
    item.timecodeFromSource = m_tcFromSource;
    item.requestedLanguage = m_language;
    item.speakerCount = m_speakerCount;
    item.status = MediaStatus::Queued;
    item.progress = 0;
    item.added = nowSeconds();
    // The proxy name depends only on whether the source has a video codec.
    item.proxyFileName = m_info->videoCodec ? QStringLiteral("proxy.mov") : QStringLiteral("proxy.m4a");
    m_store.addMedia(item, project);
    // cleanup closes the model, so any later commit returns false, and the cache folder with the
    // previews is deleted.
    cleanup();
    return true;
}

void ImportModel::cleanup()
{
    stopPreview();
    // Closed is set before the folder is removed, so an analysis still running skips its failure
    // report once it resumes.
    m_closed = true;
    removeFolder(workDir());
}
