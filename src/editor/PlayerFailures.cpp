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

// The engine's failures, taken in one place: told once, the picture kept,
// the play going on (without sound when the output is gone) or stopped.

void PlayerController::onEngineError(const QString &detail)
{
    const bool shownPlaying = m_rate != 0 || std::exchange(m_stoppedByFailure, false);
    // A file the engine cannot read is told where the picture is. One our
    // own decode has read whole is not at fault: the engine's error alone
    // is told, and the proxy keeps its mark.
    // A file found changed since it opened (judged by what it holds) is
    // told as such, in the toast too.
    const bool fileChanged = !fileIsPlayable();
    if (!reloading() && !fileChanged && !m_decodedWhole)
        setProblem(Problem::Damaged);
    refreshRate();
    m_stoppedByFailure = false;
    if (isPlaying())
        return; // the play goes on in the engine loaded anew
    if (fileChanged) {
        // The file's problem, said over the picture, is what a toast says too.
        emit errorOccurred(problem().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return;
    }
    if (!shownPlaying || m_problem != Problem::None) {
        // Nothing played, or the file's problem is said over the picture.
        emit errorOccurred(L::tr(QStringLiteral("Impossible de lire le média : %1"),
                                 QStringLiteral("The media cannot be played: %1"))
                               .arg(detail));
        return;
    }
    // A play stopped: said over the picture until the next play, and in a toast.
    setFailure(L::tr(QStringLiteral("La lecture s'est arrêtée : le moteur de lecture a signalé «\u00A0%1\u00A0». "
                                    "Appuyez sur Espace pour reprendre ; si elle s'arrête encore au même endroit, "
                                    "ouvrez un autre fichier puis revenez à celui-ci."),
                     QStringLiteral("Playback stopped: the media engine reported “%1”. Press Space to play on; if it "
                                    "stops again at the same place, open another file, then come back to this one."))
                   .arg(detail));
    emit errorOccurred(m_failure);
}

void PlayerController::setFailure(const QString &text)
{
    if (text == m_failure)
        return;
    m_failure = text;
    emit problemChanged();
}

QString PlayerController::notice() const
{
    return m_problem != Problem::None ? problem() : m_failure;
}

void PlayerController::refreshRate()
{
    if (m_sendingAgain)
        return; // the engine's moves while it is sent once more, below
    bool reloadFailed = false;
    if (reloading()) {
        // The engine's moves while it loads again are no stop of the play;
        // playing again, or failing again, ends the wait. The failed engine
        // speaking again before it is loaded anew says nothing new.
        if (!m_backend || m_play != Play::Sent || (!m_backend->isPlaying() && !m_backend->hasFailed()))
            return;
        setPlay(Play::Engine);
        reloadFailed = !m_backend->isPlaying();
        if (!reloadFailed) {
            if (m_backend->hasSound())
                m_soundLostTold = false;
            else if (!std::exchange(m_soundLostTold, true))
                emit errorOccurred(L::tr(QStringLiteral("La sortie son ne répond plus : la lecture continue sans le "
                                                        "son. Rétablissez la sortie son de l'ordinateur ; le son "
                                                        "reviendra à la lecture suivante."),
                                         QStringLiteral("The sound output stopped responding: playback goes on "
                                                        "without sound. Restore this computer's sound output; the "
                                                        "sound comes back at the next play.")));
        }
    }
    const float r = rate();
    if (r == m_rate)
        return;
    if (r == 0 && m_stop == Stop::None && m_playFrom >= 0 && m_problem == Problem::None && !m_sentAgain && m_backend
        && !m_backend->hasFailed()) {
        // Stopped by itself before showing the place it was sent to (an
        // engine at the end of the media may let that go): sent once more.
        // Its pause and play on the way are no stop of the play: the place
        // it is sent to stays awaited.
        m_sentAgain = true;
        m_sendingAgain = true;
        m_backend->seek(m_playFrom, true);
        m_backend->play();
        m_sendingAgain = false;
        if (rate() != 0)
            return;
    }
    if (r == 0 && m_rate > 0 && m_stop == Stop::None && resumeLostPlay(reloadFailed))
        return;
    const bool startedOrStopped = (r == 0) != (m_rate == 0);
    if (startedOrStopped)
        m_lostFrame = -1;
    if (startedOrStopped)
        m_stoppedByFailure = r == 0 && m_backend && m_backend->hasFailed();
    m_rate = r;
    if (startedOrStopped)
        m_shownWhilePlaying = false; // the picture on show is from before
    if (r != 0)
        m_ticker.start();
    else
        m_ticker.stop();
    if (startedOrStopped && r != 0 && (m_stillFrame >= 0 || m_onShow >= 0) && m_engineOutput != m_engineSink) {
        // The engine's pictures go elsewhere: nothing here names them.
        forgetStill();
        setOnShow(-1);
    }
    emit rateChanged(r);
    // Playback starting or stopping is a report of its own, as a time jump is.
    // A stop rests where the play was sent when the engine had not shown it yet.
    if (startedOrStopped && m_backend && m_backend->hasMedia()) {
        if (r == 0)
            settle(m_stop == Stop::None);
        else
            reportPosition();
    }
    if (r == 0)
        m_playFrom = -1;
}

bool PlayerController::resumeLostPlay(bool reloadFailed)
{
    // An engine that stops by itself while playing forwards, short of the
    // end, lost the play on its way: the end of an earlier play told late, a
    // machine too busy for its sound, or a pipeline that gave up on a file
    // our own decode has read whole (seen on a loaded machine). The play goes
    // on from the picture on show, the failed engine loaded again first. Once
    // a place, so that a file that truly ends early, or fails there again,
    // stops.
    if (m_play == Play::Ended || m_stop == Stop::AtEnd || m_problem != Problem::None || !m_backend
        || !m_backend->hasMedia() || m_backend->isPlaying() || !(m_duration > 0) || m_backend->hasRunToItsEnd())
        return false; // an engine at its own end is not sent on
    const bool failed = m_backend->hasFailed();
    if (failed && (!m_decodedWhole || !fileIsPlayable()))
        return false; // the file's fault, or not known to be whole: told
    if (failed && m_soundOnly)
        return false; // a sound file's play stops where it was, told once
    if (failed && reloadFailed && m_backend->hasSound() && decodesStills()) {
        // Loaded anew, the engine failed before it could play: its sound
        // output is gone (a sound server that ended). The pictures play on
        // without the sound.
        m_backend->dropSound();
        startReload(m_reloadFrom, true);
        return true;
    }
    // Where it stopped, by the picture on show (or the place it was sent to
    // and has not shown yet) and by its own word: an end either way is the
    // end. A failure is the end only on the last picture.
    const std::optional<double> last = lastPosition();
    const double from = failed && m_playFrom >= 0 ? m_playFrom : pictureTime();
    if (failed ? (!last || from >= *last - kHalfMs)
               : (std::max(from, m_playFrom < 0 ? m_time : 0.0) >= end() - kEndSlack
                  || finiteOrZero(m_backend->position()) >= end() - kEndSlack))
        return false;
    const qint64 frame = FrameTimes::frameAt(frameRate(), from);
    if (frame == m_lostFrame)
        return false;
    m_lostFrame = frame;
    if (failed) {
        startReload(from, true);
        return true;
    }
    m_sendingAgain = true;
    m_backend->seek(from, true);
    m_backend->play();
    m_sendingAgain = false;
    if (!m_backend->isPlaying())
        return false;
    awaitLanding(from);
    return true;
}

void PlayerController::startReload(double from, bool anew)
{
    // Loaded again once the engine is out of its failure's signals.
    setPlay(Play::Reloading);
    m_reloadAnew = anew;
    m_reloadFrom = from;
    QMetaObject::invokeMethod(this, &PlayerController::reloadLostPlay, Qt::QueuedConnection);
}

void PlayerController::playLater(double from, float rate, bool anew)
{
    m_backend->setPlaybackRate(rate);
    startReload(from, anew);
    m_lostFrame = -1;
    m_stoppedByFailure = false;
    m_shownWhilePlaying = false;
    if (rate == m_rate)
        return;
    m_rate = rate; // shown playing while the engine gets ready
    m_ticker.start();
    emit rateChanged(rate);
}

void PlayerController::reloadLostPlay()
{
    if (m_play != Play::Reloading || !m_backend)
        return; // paused, or another file, meanwhile
    setPlay(Play::Sent);
    if (m_reloadAnew) {
        m_backend->reload(); // at the same speed
        if (m_play != Play::Sent)
            return; // failed at once: told, or loaded anew once more
    }
    m_backend->seek(m_reloadFrom, true);
    m_backend->play();
    if (m_play == Play::Reloading || (m_play != Play::Sent && !m_backend->isPlaying()))
        return; // failed at once: told, or loaded anew once more
    awaitLanding(m_reloadFrom);
    m_sentAgain = true; // a stop before it lands is told as it is
}
