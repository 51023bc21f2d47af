#include "editor/PlayerController.h"

#include "editor/PlayerTuning.h"
#include "editor/ProxyState.h"
#include "editor/QtMediaBackend.h"
#include "editor/StillPictures.h"
#include "model/FrameTimes.h"
#include "model/ProjectFolders.h"
#include "base/L.h"
#include "pipeline/Proxy.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QFile>
#include <QFileInfo>

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace playertuning;

// The player facade: opening a file, the transport and the volume. The
// pictures, the end of a play, the engine's failures and a changed proxy
// each have a file of their own (Player*.cpp).

PlayerController::PlayerController(QObject *parent)
    : QObject(parent)
{
    m_ticker.setInterval(kReportIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &PlayerController::reportPosition);
}

PlayerController::PlayerController(std::unique_ptr<MediaBackend> backend, QObject *parent)
    : PlayerController(parent)
{
    attach(std::move(backend));
}

PlayerController::~PlayerController()
{
    // The engine's last signals must not reach a half-destroyed controller.
    if (m_backend)
        m_backend->disconnect(this);
    // The engine's sink speaks as the engine goes (an empty last frame).
    if (m_engineSink)
        m_engineSink->disconnect(this);
    if (m_stills)
        m_stills->disconnect(this);
}

void PlayerController::attach(std::unique_ptr<MediaBackend> backend)
{
    m_backend = std::move(backend);
    MediaBackend *b = m_backend.get();
    b->setFrameRate(m_frameRate);
    connect(b, &MediaBackend::playingChanged, this, &PlayerController::refreshRate);
    connect(b, &MediaBackend::playbackRateChanged, this, &PlayerController::refreshRate);
    connect(b, &MediaBackend::durationChanged, this, [this](double seconds) {
        // Dropping the media reports 0; the last duration stays on show.
        if (m_backend->hasMedia())
            setDuration(seconds);
    });
    connect(b, &MediaBackend::positionChanged, this, [this](double seconds) {
        // The engine may settle on the end after it has stopped: report where
        // it rests. A decoded picture follows the position instead.
        const std::optional<double> last = lastPosition();
        if (!isPlaying() && !decodesStills() && last && seconds >= *last && *last != m_time)
            reportPosition();
    });
    connect(b, &MediaBackend::settled, this, [this](double seconds) {
        // The picture on show is the one the position names. A decoded
        // picture follows the position: where the engine rests is no news.
        if (!isPlaying() && seconds != m_time && !decodesStills())
            report(seconds);
    });
    connect(b, &MediaBackend::errorOccurred, this, &PlayerController::onEngineError);
}

MediaBackend *PlayerController::backend()
{
    if (!m_backend)
        attach(std::make_unique<QtMediaBackend>());
    return m_backend.get();
}

QMediaPlayer *PlayerController::mediaPlayer()
{
    auto *qt = qobject_cast<QtMediaBackend *>(backend());
    return qt ? qt->mediaPlayer() : nullptr;
}

void PlayerController::setPlay(Play next)
{
    // See Play: an ended play is played again, or a reload waited for is
    // let go, through the engine's own state first.
    const bool allowed = next == m_play || next == Play::Engine
                         || (next == Play::Ended && m_play == Play::Engine)
                         || (next == Play::Reloading && m_play == Play::Engine)
                         || (next == Play::Sent && m_play == Play::Reloading);
    Q_ASSERT(allowed);
    m_play = next;
}

float PlayerController::rate() const
{
    switch (m_play) {
    case Play::Reloading:
    case Play::Sent:
        return m_rate; // the play goes on while the engine is loaded again
    case Play::Ended:
        return 0;
    case Play::Engine:
        break;
    }
    if (!m_backend || !m_backend->isPlaying())
        return 0;
    return m_backend->playbackRate();
}

QUrl PlayerController::source() const
{
    return m_backend ? m_backend->source() : QUrl();
}

void PlayerController::load(const QUrl &url)
{
    if (url.isEmpty()) {
        unload();
        return;
    }
    if (url == source()) {
        fileIsPlayable();
        return;
    }
    pause();  // the engine's own stop would rewind before the report
    m_file = url.isLocalFile() ? url.toLocalFile() : QString();
    setProblem(Problem::None);
    setFailure({});
    if (m_backend)
        m_backend->restoreSound(); // another file tries the sound output again
    watchFile();
    if (!m_file.isEmpty() && !QFileInfo::exists(m_file)) {
        // Nothing to play: the player stays empty and says why.
        if (m_backend && m_backend->hasMedia())
            m_backend->unload();
        forgetPicture();
        openStills(QUrl());
        m_time = 0;
        setDuration(0);
        refreshRate();
        setProblem(Problem::Missing);
        return;
    }
    if (!m_file.isEmpty()) {
        const QFileInfo info(m_file);
        m_fileStamp = FileStamp{info.size(), info.lastModified()};
    }
    backend()->load(url);
    forgetPicture();
    openStills(url);
    m_time = 0;
    setDuration(0);  // another file's duration would mislead until this one's is known
    refreshRate();
    const double known = m_backend->duration();
    if (known > 0)
        setDuration(known);
}

void PlayerController::unload()
{
    m_file.clear();
    setProblem(Problem::None);
    setFailure({});
    watchFile();
    if (!m_backend || !m_backend->hasMedia())
        return;
    pause();  // report where playback stopped, not where the engine rewinds to
    m_backend->unload();
    forgetPicture();
    openStills(QUrl());
    refreshRate();
}

void PlayerController::setFrameRate(const std::optional<FrameRate> &rate)
{
    const FrameRate before = frameRate();
    m_frameRate = rate && rate->isValid() ? rate : std::nullopt;
    if (m_backend)
        m_backend->setFrameRate(m_frameRate);
    if (frameRate() != before)
        forgetClosing();
    if (frameRate() != before && m_stillFrame >= 0) {
        // Frames of another rate: the picture on show is counted anew.
        m_stillFrame = m_askedFrame = -1;
        emit pictureChanged();
        askStill();
    }
}

FrameRate PlayerController::frameRate() const
{
    return m_frameRate.value_or(FrameRate{25, 1, false});
}

void PlayerController::seek(double seconds, bool exact)
{
    setFailure({});
    double t = std::max(finiteOrZero(seconds), 0.0);
    // No picture lies at the end itself: the last is one frame before it.
    if (const std::optional<double> last = lastPosition())
        t = std::min(t, *last);
    // A file gone or changed since it was opened is told at once, not by
    // a picture that never comes.
    if (m_backend && m_backend->hasMedia())
        fileIsPlayable();
    if (m_backend) {
        if (decodesStills() && !isPlaying()) {
            // Paused, only the decoded picture moves: the engine is placed
            // once, when playing starts (an engine seek may take the
            // interface thread for a long while).
            m_enginePlaced = false;
        } else {
            m_backend->seek(t, exact);
            m_reloadFrom = t;
            m_enginePlaced = true;
            if (isPlaying())
                awaitLanding(t);
        }
    }
    report(t);
}

void PlayerController::togglePlay()
{
    if (isPlaying()) {
        pause();
        return;
    }
    // At the end of the pictures (the sound may run a little past them), or
    // on the last one.
    const std::optional<double> last = lastPosition();
    if (m_duration > 0 && (m_time >= end() - kEndMargin || (last && m_time >= *last)))
        seek(0, true);
    setRate(1);
}

void PlayerController::play()
{
    if (rate() > 0)
        return;
    setRate(1);
}

void PlayerController::pressJ()
{
    const float r = rate();
    if (m_backend && m_backend->hasMedia() && m_backend->canPlayReverse()) {
        setRate(r >= 0 ? -1.0f : std::max(2 * r, kMaxReverse));
        return;
    }
    seek(std::max(m_time - kJumpBack, 0.0), true);
}

void PlayerController::pause()
{
    // A play that ended on the last picture is paused already; its engine
    // is left to reach its own end.
    if (reloading())
        setPlay(Play::Engine);
    if (m_backend && m_play != Play::Ended)
        stopEngine();
    refreshRate();
}

void PlayerController::stopEngine(Stop why)
{
    m_stop = why;
    m_backend->pause();
    refreshRate();
    m_stop = Stop::None;
}

void PlayerController::setRate(float rate)
{
    if (!std::isfinite(rate))
        return;
    if (rate == 0) {
        pause();
        return;
    }
    if (!m_backend || !m_backend->hasMedia())
        return;
    if (rate < 0 && !m_backend->canPlayReverse())
        return;
    if (!isPlaying() && !fileIsPlayable())
        return; // said where the picture is
    setFailure({});
    if (!isPlaying() && m_duration > 0
        && ((m_backend->hasFailed() && m_decodedWhole) || (!m_backend->hasSound() && decodesStills()))) {
        // An engine that failed plays nothing, and one whose sound output
        // failed is given it again: loaded anew, then played from the
        // picture on show (without sound again when the output is still gone).
        setPlay(Play::Engine);
        m_backend->restoreSound();
        playLater(m_time, rate, true);
        return;
    }
    const std::optional<double> last = lastPosition();
    if (rate > 0 && !isPlaying() && last && m_time >= *last - kHalfMs) {
        // Nothing lies past the end: a play asked for there ends at once.
        report(*last);
        return;
    }
    const auto leaveEnd = [this] {
        const bool ended = m_play == Play::Ended;
        setPlay(Play::Engine);
        return ended;
    };
    if (decodesStills() && !isPlaying() && (leaveEnd() || m_backend->hasRunToItsEnd())) {
        // Placing an engine that ran to its end holds the interface thread a
        // while (its media pipeline waits to get ready again): the picture on
        // show answers the key at once, and a new engine takes the file up
        // after it.
        playLater(m_time, rate, true);
        return;
    }
    if (decodesStills() && !isPlaying()) {
        // Play from the frame on show, wherever the engine came to rest.
        const FrameRate fr = frameRate();
        if (!m_enginePlaced || FrameTimes::frameAt(fr, m_backend->position()) != FrameTimes::frameAt(fr, m_time)) {
            m_backend->seek(m_time, true);
            awaitLanding(m_time);
        }
        m_enginePlaced = true;
    }
    m_backend->setPlaybackRate(rate);
    m_backend->play();
    refreshRate();
}

void PlayerController::step(int frames, double fps)
{
    pause();
    if (!m_backend || !m_backend->hasMedia() || !fileIsPlayable())
        return;
    const FrameRate rate = m_frameRate && std::abs(m_frameRate->perSecond() - fps) < 1e-3 ? *m_frameRate : rateOf(fps);
    if (decodesStills()) {
        // From the frame the position names, which the picture follows.
        seek(frameStepTarget(m_time, frames, rate, end()), true);
        return;
    }
    m_backend->seek(frameStepTarget(m_backend->position(), frames, rate, end()), true);
    QTimer::singleShot(kStepSettleMs, this, &PlayerController::reportPosition);
}

float PlayerController::volume() const
{
    return m_backend ? m_backend->volume() : 1.0f;
}

void PlayerController::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (volume == this->volume())
        return;
    backend()->setVolume(volume);
    emit volumeChanged(volume);
}

float PlayerController::forwardRate(float current)
{
    return !(current > 0) ? 1.0f : std::min(2 * current, 8.0f);
}

void PlayerController::pressL()
{
    setRate(forwardRate(rate()));
}
