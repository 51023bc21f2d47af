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

// The picture on show: the engine's while playing, our own decode of the
// frame at the position while paused.

namespace {
QVideoFrame videoFrameOf(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // Format_RGB32 lies in memory as B, G, R, 255.
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const qsizetype line = std::min<qsizetype>(image.bytesPerLine(), frame.bytesPerLine(0));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(line));
    frame.unmap();
    return frame;
}
} // namespace

void PlayerController::setVideoOutput(QObject *output)
{
    m_output = output;
    auto *sink = qobject_cast<QVideoSink *>(output);
    if (!sink) {
        // None, or one that takes the engine's pictures alone.
        m_engineOutput = output;
        backend()->setVideoOutput(output);
        return;
    }
    if (!m_engineSink) {
        m_engineSink = new QVideoSink(this);
        connect(m_engineSink, &QVideoSink::videoFrameChanged, this, &PlayerController::onEngineFrame);
    }
    if (m_engineOutput != m_engineSink) {
        m_engineOutput = m_engineSink;
        backend()->setVideoOutput(m_engineSink);
    }
    // A new picture shows what is on show at once.
    if (decodesStills() && !isPlaying() && m_still.isValid())
        showOutput(m_still);
    else if (m_engineSink->videoFrame().isValid())
        showOutput(m_engineSink->videoFrame());
}

void PlayerController::showOutput(const QVideoFrame &frame)
{
    if (auto *sink = qobject_cast<QVideoSink *>(m_output.data()))
        sink->setVideoFrame(frame);
}

void PlayerController::onEngineFrame(const QVideoFrame &frame)
{
    // Paused, the picture is the decoded one; the engine's late pictures stay unseen.
    // A file that cannot be played shows nothing.
    if ((!isPlaying() && decodesStills()) || m_problem != Problem::None)
        return;
    // An engine loaded anew after a failure, or on its way to a place, may
    // blank its output: the picture on show stays until the next one.
    if (!frame.isValid() && (reloading() || m_playFrom >= 0))
        return;
    const double at = m_backend ? m_backend->pictureTimeOf(frame) : -1;
    if (reloading() && at < 0)
        return; // its opening picture, before it can name its pictures
    if (m_playFrom >= 0) {
        // Pictures from before the engine was sent elsewhere: the picture on
        // show stays until the engine shows the place it was sent to.
        const bool there = at < 0 || (at >= m_playFrom - 0.5 / frameRate().perSecond() && at <= m_playFrom + kLanding);
        if (!there && ++m_staleFrames <= kMaxStaleFrames)
            return;
        m_playFrom = -1;
    }
    if (m_stillFrame >= 0 || m_still.isValid())
        forgetStill(); // the engine's pictures show now
    showOutput(frame);
    setOnShow(at);
    if (isPlaying()) {
        m_shownWhilePlaying = true;
        stopOnTheLastPicture(m_backend ? m_backend->position() : 0);
    }
}

void PlayerController::awaitLanding(double seconds)
{
    // Told by the engine's pictures, when they come here. Past the last
    // picture none comes: the last one stays while the sound plays on.
    if (!m_engineOutput || m_engineOutput != m_engineSink)
        return;
    // A sound file shows no picture: its position is the engine's at once.
    if (m_soundOnly) {
        m_playFrom = -1;
        return;
    }
    if (m_duration > 0 && seconds > lastFrameStart(picturesEnd(), frameRate()) + kHalfMs) {
        m_playFrom = -1;
        return;
    }
    m_playFrom = seconds;
    m_staleFrames = 0;
    m_sentAgain = false;
}

void PlayerController::setOnShow(double seconds)
{
    if (seconds == m_onShow)
        return;
    m_onShow = seconds;
    emit pictureChanged();
}

double PlayerController::pictureTime() const
{
    // The picture on show names itself; unknown, the position does. Past
    // the last picture (the sound runs on) the position names the moment
    // that picture is held for.
    double t = m_onShow >= 0 ? m_onShow : m_time;
    if (m_onShow >= 0 && m_duration > 0 && m_time > m_onShow
        && m_onShow >= lastFrameStart(picturesEnd(), frameRate()) - kHalfMs)
        t = m_time;
    if (const std::optional<double> last = lastPosition())
        t = std::min(t, *last);
    return t;
}

void PlayerController::askStill()
{
    if (m_openingAsked)
        return; // once the opening picture has come
    if (!decodesStills() || isPlaying() || !m_backend || !m_backend->hasMedia() || m_problem != Problem::None)
        return;
    const FrameRate rate = frameRate();
    qint64 wanted = FrameTimes::frameAt(rate, m_time);
    // Past the pictures (the sound runs on), the last picture stays.
    if (m_duration > 0)
        wanted = std::min(wanted, lastPictureFrame());
    if (wanted == m_stillFrame || wanted == m_askedFrame)
        return;
    // The opening and the last pictures are kept: back at the start (Play at
    // the end), or at the end of a play, they show at once.
    const QVideoFrame kept = wanted == 0 ? m_opening : wanted == m_closingFrame ? m_closing : QVideoFrame();
    if (kept.isValid()) {
        m_askedFrame = -1;
        showStill(wanted, rate, kept);
        return;
    }
    m_askedFrame = wanted;
    m_closingAsked = false; // this request takes its place
    m_stills->request(wanted, rate);
}

qint64 PlayerController::lastPictureFrame() const
{
    return FrameTimes::frameAt(frameRate(), lastFrameStart(picturesEnd(), frameRate()));
}

void PlayerController::askClosing()
{
    // Kept aside, not shown, once nothing else is asked for.
    if (m_closing.isValid() || m_closingAsked || m_openingAsked || m_askedFrame >= 0 || !decodesStills()
        || !(m_duration > 0) || m_problem != Problem::None || !m_stills)
        return;
    m_closingAsked = true;
    m_stills->request(lastPictureFrame(), frameRate());
}

void PlayerController::onStill(qint64 frame, const FrameRate &rate, const QImage &image)
{
    // Answered, used or not: a later stop on the same frame asks again.
    if (frame == m_askedFrame)
        m_askedFrame = -1;
    if (std::exchange(m_openingAsked, false)) {
        // Kept aside, not shown: the picture at the position is asked now.
        if (frame == 0 && !image.isNull())
            m_opening = videoFrameOf(image);
        askStill();
        askClosing();
        return;
    }
    if (std::exchange(m_closingAsked, false)) {
        if (rate == frameRate() && m_duration > 0 && frame == lastPictureFrame() && !image.isNull()) {
            m_closing = videoFrameOf(image);
            m_closingFrame = frame;
        }
        askStill();
        return;
    }
    if (rate != frameRate() || isPlaying() || !decodesStills() || m_problem != Problem::None)
        return; // counted at another rate, or no longer wanted
    if (image.isNull()) {
        // Not decoded: the file changed (told over the picture), or this
        // frame cannot be read. Either way no picture is on show rather
        // than one nothing names; the position names the moment.
        if (!fileIsPlayable())
            return;
        forgetStill();
        showOutput(QVideoFrame());
        setOnShow(-1);
        return;
    }
    // Whatever frame came (an older request, while steps are held down), the
    // picture and the timecode name it together.
    const QVideoFrame still = videoFrameOf(image);
    if (!still.isValid())
        return;
    if (frame == 0)
        m_opening = still;
    showStill(frame, rate, still);
    askStill();
    askClosing();
}

void PlayerController::showStill(qint64 frame, const FrameRate &rate, const QVideoFrame &still)
{
    m_still = still;
    m_stillFrame = frame;
    showOutput(m_still);
    m_onShow = -1; // told once, below
    setOnShow(FrameTimes::startOf(rate, frame));
}

void PlayerController::forgetClosing()
{
    m_closing = QVideoFrame();
    m_closingFrame = -1;
    m_closingAsked = false;
}

void PlayerController::forgetStill()
{
    m_stillFrame = -1;
    m_askedFrame = -1;
    m_still = QVideoFrame();
}

void PlayerController::forgetPicture()
{
    setPlay(Play::Engine);
    forgetStill();
    m_playFrom = -1;
    m_enginePlaced = true;
    setOnShow(-1);
}

void PlayerController::openStills(const QUrl &url)
{
    forgetStill();
    m_opening = QVideoFrame();
    m_openingAsked = false;
    forgetClosing();
    m_stillsOpen = false;
    m_decodedWhole = false;
    m_soundOnly = false;
    const bool changed = m_aspect != 0;
    m_aspect = 0;
    if (!m_stills && url.isLocalFile()) {
        m_stills = new StillPictures(this);
        connect(m_stills, &StillPictures::opened, this, [this](bool video, double aspect, bool whole) {
            if (!whole && !m_file.isEmpty() && m_problem == Problem::None)
                setProblem(Problem::Damaged);
            m_stillsOpen = video;
            m_decodedWhole = whole;
            m_soundOnly = !video && whole;
            m_aspect = video && std::isfinite(aspect) && aspect > 0 ? aspect : 0;
            emit pictureChanged();
            // The opening picture is kept at hand (Play on the last picture
            // shows it at once), even when the position has moved on already.
            if (video && m_problem == Problem::None && FrameTimes::frameAt(frameRate(), m_time) != 0) {
                m_openingAsked = true;
                m_stills->request(0, frameRate());
                return;
            }
            askStill();
        });
        connect(m_stills, &StillPictures::ready, this, &PlayerController::onStill);
    }
    if (m_stills)
        m_stills->open(url.isLocalFile() ? url.toLocalFile() : QString());
    if (changed)
        emit pictureChanged();
}
