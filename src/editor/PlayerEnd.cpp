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

// Where a play ends, decided here alone: from the file's own streams (the
// longer one), never from the engine's word that it ended.

FrameRate rateOf(double fps)
{
    if (std::isfinite(fps) && fps > 0 && fps < 1000)
        if (const auto rate = FrameRate::fromRatio(std::llround(fps * 1e6), 1000000))
            return *rate;
    return FrameRate{25, 1, false};
}

double lastFrameStart(double duration, const FrameRate &rate)
{
    if (!std::isfinite(duration) || duration <= 0)
        return 0;
    // The frames that start before the end; the last of them.
    const double frames = std::ceil(duration * rate.perSecond() - 1e-6);
    return FrameTimes::startOf(rate, std::max<qint64>(qint64(frames) - 1, 0));
}

double frameStepTarget(double position, int frames, const FrameRate &rate, double duration)
{
    position = std::max(finiteOrZero(position), 0.0);
    qint64 target = std::max<qint64>(FrameTimes::frameAt(rate, position) + frames, 0);
    if (duration > 0)
        target = std::min(target, FrameTimes::frameAt(rate, lastFrameStart(duration, rate)));
    return FrameTimes::startOf(rate, target);
}

double frameStepTarget(double position, int frames, double fps, double duration)
{
    return frameStepTarget(position, frames, rateOf(fps), duration);
}

std::optional<double> PlayerController::lastPosition() const
{
    if (!(m_duration > 0))
        return std::nullopt;
    return lastFrameStart(end(), frameRate());
}

double PlayerController::end() const
{
    return playEnd(m_duration, m_backend ? m_backend->pictureLength() : 0);
}

double PlayerController::picturesEnd() const
{
    const double pictures = m_backend ? m_backend->pictureLength() : 0;
    return pictures > 0 && m_duration > 0 ? std::min(pictures, m_duration) : m_duration;
}

void PlayerController::report(double seconds)
{
    m_time = seconds;
    emit timeChanged(seconds);
    askStill();
}

void PlayerController::reportPosition()
{
    if (!m_backend)
        return;
    const double t = std::max(finiteOrZero(m_backend->position()), 0.0);
    if (stopOnTheLastPicture(t))
        return;
    const std::optional<double> last = lastPosition();
    // Until the engine shows the place it was sent to, its position may
    // still be the one before.
    const double at = reloading() ? m_reloadFrom : m_playFrom < 0 || !isPlaying() ? t : m_playFrom;
    report(last ? std::min(at, *last) : at);
}

void PlayerController::endPlay()
{
    // The play ends here, once: the engine stops with its sound, so that
    // nothing plays after the end. One stopped on the brink of its end
    // fails a play, so the next play takes the file up in an engine
    // loaded anew.
    setPlay(Play::Ended);
    m_enginePlaced = false;
    stopEngine(Stop::AtEnd);
}

bool PlayerController::stopOnTheLastPicture(double position)
{
    const std::optional<double> last = lastPosition();
    // Until the engine shows the place it was sent to, its position may
    // still be the one before.
    if (!last || !isPlaying() || rate() <= 0 || m_playFrom >= 0 || reloading() || !m_backend)
        return false;
    // The picture on show is near the end of the pictures too (the engine's
    // position may lag a seek, its pictures its clock).
    const double lastPicture = lastFrameStart(picturesEnd(), frameRate());
    const bool pictureNear = m_onShow < 0 || m_onShow >= lastPicture - kNearLast / frameRate().perSecond() - kHalfMs;
    if (!decodesStills()) {
        // Sound alone, or pictures shown elsewhere: onto the end of the
        // media, whatever the engine does after it.
        if (!pictureNear || !(position >= end() - 1e-6))
            return false;
        stopEngine(Stop::AtEnd);
        return true;
    }
    // Playing forwards onto the last picture: it stops there, whatever the
    // engine does after it (the sound may run on, an engine may never say
    // that it ended, and its position in whole milliseconds may never reach
    // a frame start of a 1001 rate).
    const bool lastShown = m_shownWhilePlaying && m_onShow >= 0 && m_onShow >= *last - kHalfMs;
    // By the clock: on the last picture's start with the pictures there too,
    // or at the very end whatever the pictures (the last picture is kept at
    // hand and shows at once).
    const bool timeThere = std::isfinite(position) && position >= *last - kHalfMs
                           && (pictureNear || position >= end() - kHalfMs);
    if (!lastShown && !timeThere)
        return false;
    endPlay();
    return true;
}

void PlayerController::settle(bool byItself)
{
    const std::optional<double> last = lastPosition();
    // An engine that failed forgets its place: the play rests where it was
    // last reported.
    double t = m_backend->hasFailed() ? m_time : std::max(finiteOrZero(m_backend->position()), 0.0);
    // The engine stops by itself at the end of the media, and may say so
    // with a position a little short of it.
    // Where it was last reported counts too: an engine at its end may rest
    // its position on the last picture, long before the end of the sound.
    const bool ended = m_stop == Stop::AtEnd
                       || (byItself && m_problem == Problem::None && m_duration > 0
                           && std::max(t, m_playFrom < 0 ? m_time : 0.0) >= end() - kEndSlack);
    if (last && ended) {
        t = *last; // the end rests on the last picture, which is decoded if not on show
    } else if (decodesStills() && m_onShow >= 0) {
        // Where the picture on show stands, which the decoded one replaces
        // by the same frame; the engine is placed there when playing again.
        // So too when the engine had not yet shown the place it was sent to:
        // the picture and its timecode are what the user sees, and a step
        // goes on from them.
        const FrameRate fr = frameRate();
        if (FrameTimes::frameAt(fr, m_onShow) != FrameTimes::frameAt(fr, t))
            m_enginePlaced = false;
        t = m_onShow;
    } else if (decodesStills() && m_playFrom >= 0) {
        // Nothing named on show yet: the play rests where it was sent, and
        // the engine is placed again at the next play.
        t = m_playFrom;
        m_enginePlaced = false;
    }
    m_playFrom = -1;
    report(last ? std::min(t, *last) : t);
}

void PlayerController::setDuration(double seconds)
{
    seconds = finiteOrZero(seconds);
    if (seconds < 0)
        seconds = 0;
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    forgetClosing(); // its last picture may be another
    emit durationChanged(seconds);
    askClosing();
}
