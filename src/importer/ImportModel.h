#pragma once

#include "importer/PreviewPlayer.h"
#include "model/Records.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/TrackAnalyzer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ProjectStore;
class Settings;

// The state and logic behind the import dialog for one queued file: probe,
// track analysis in a private work folder, the default rate, start timecode
// and voice track, previews, and the commit that hands the new media item to
// the store. One instance per dialog, main thread only.
//
// The work folder "<data root>/Cache/import-<MEDIA ID>" is removed on every
// way out: commit, cleanup(), a failed analysis, and destruction (also when
// the analysis ends after the model is gone).
class ImportModel : public QObject
{
    Q_OBJECT
public:
    enum class Phase { Probing, Analyzing, Ready, Failed };

    // The outside work, replaceable in tests.
    struct Services {
        std::function<QCoro::Task<MediaProbe::Result>(QString path)> probe;
        std::function<QCoro::Task<QList<TrackCandidate>>(QString path, SourceInfo info, QString workDir)> analyze;
        std::function<std::unique_ptr<PreviewPlayer>()> player;
        // ffprobe, ffmpeg and Qt Multimedia.
        static Services real();
    };

    ImportModel(const QUrl &url, ProjectStore &store, Settings &settings, Services services = Services::real(),
                QObject *parent = nullptr);
    ~ImportModel() override;

    // --- State -------------------------------------------------------------
    QUrl url() const { return m_url; }
    QString path() const { return m_url.toLocalFile(); }
    QUuid mediaID() const { return m_mediaID; }
    Phase phase() const { return m_phase; }
    std::optional<QString> error() const { return m_error; }
    const std::optional<SourceInfo> &info() const { return m_info; }
    std::optional<double> bwfSeconds() const { return m_bwfSeconds; }
    const QList<TrackCandidate> &candidates() const { return m_candidates; }
    QString selectedTrack() const { return m_selectedTrack; }
    FrameRate rate() const { return m_rate; }
    // The picture's frames come unevenly: rate() is the standard rate
    // nearest what it was recorded at, and the user may choose another.
    bool variableRate() const { return m_variableRate; }
    std::optional<double> averageRate() const { return m_averageRate; }
    QString tc() const { return m_tc; }
    bool tcFromSource() const { return m_tcFromSource; }
    QString language() const { return m_language; }
    qint64 speakerCount() const { return m_speakerCount; }
    std::optional<QString> playing() const { return m_playing; }

    // Candidates that duplicate no other, in order.
    QList<TrackCandidate> distinct() const;
    // More than one distinct candidate carries sound: the user must choose.
    bool needsChoice() const;
    // The candidate named by selectedTrack, if any.
    std::optional<TrackCandidate> selectedCandidate() const;
    // The start the file itself gives at the current rate: its timecode tag,
    // or its broadcast-wave time reference. None when it gives neither.
    std::optional<QString> sourceStart() const;
    // tc is a valid timecode at rate.
    bool tcParses() const;
    // <data root>/Cache/import-<MEDIA ID>.
    QString workDir() const;

    // --- Operations ---------------------------------------------------------
    // Probes, then analyses; runs once, never throws.
    QCoro::Task<void> start();
    void togglePreview(const QString &choiceID);
    // Re-expresses tc at the new rate: same frame count, or, for a
    // broadcast-wave start not edited since, the same seconds.
    void setRate(const FrameRate &rate);
    // Builds the media item, hands it to the store and cleans up. False (and
    // nothing done) without a probe result or candidates, for a project the
    // store does not have, and after the model was closed.
    bool commit(const QUuid &project);
    // Stops the preview and removes the work folder; the model is done.
    void cleanup();

    void setSelectedTrack(const QString &choiceID);
    // Typed text.
    void setTc(const QString &text);
    void setTcFromSource(bool fromSource);
    // Takes the start the file gives (sourceStart) as read from the source.
    void useSourceStart();
    void setLanguage(const QString &code);
    void setSpeakerCount(qint64 count);

    // The user-facing text of a failure of the probe or the analysis.
    static QString describe(std::exception_ptr error);
    // The same for the analysis, whose program's failure is told after the
    // sentence that says what is wrong.
    static QString describeAnalysis(std::exception_ptr error);

signals:
    void phaseChanged();
    void selectedTrackChanged();
    void playingChanged();
    // rate, tc or tcFromSource.
    void timecodeChanged();
    void languageChanged();
    void speakerCountChanged();

private:
    void applyDefaults(const MediaProbe::Result &probed);
    void chooseDefaultTrack();
    void fail(const QString &message);
    void setPhase(Phase phase);
    void stopPreview();
    static void removeFolder(const QString &folder);

    QUrl m_url;
    QUuid m_mediaID = QUuid::createUuid();
    ProjectStore &m_store;
    Settings &m_settings;
    Services m_services;
    Phase m_phase = Phase::Probing;
    std::optional<QString> m_error;
    std::optional<SourceInfo> m_info;
    std::optional<double> m_bwfSeconds;
    // The file's start comes from its broadcast-wave time reference.
    bool m_sourceIsBwf = false;
    // tc still holds that start, so a rate change keeps its seconds.
    bool m_tcIsBwf = false;
    QList<TrackCandidate> m_candidates;
    QString m_selectedTrack;
    FrameRate m_rate{30000, 1001, true};
    bool m_variableRate = false;
    std::optional<double> m_averageRate;
    QString m_tc = QStringLiteral("00:00:00;00");
    bool m_tcFromSource = false;
    QString m_language;
    qint64 m_speakerCount = 0;
    std::optional<QString> m_playing;
    std::unique_ptr<PreviewPlayer> m_player;
    bool m_started = false;
    bool m_closed = false;
};
