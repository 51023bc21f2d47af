#include "editor/PlayerController.h"

#include "editor/QtMediaBackend.h"
#include "editor/StillPictures.h"
#include "model/FrameTimes.h"
#include "base/L.h"

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kReportIntervalMs = 33;     // 30 reports a second
constexpr int kStepSettleMs = 50;         // lets the engine land before reading back
constexpr double kEndMargin = 0.05;       // "at the end" for the restart rule
constexpr double kJumpBack = 5.0;         // J without reverse playback
constexpr float kMaxReverse = -8.0f;

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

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
        // The engine may settle on the end after it has stopped: report where it rests.
        const std::optional<double> last = lastPosition();
        if (!isPlaying() && last && seconds >= *last && seconds != m_time)
            reportPosition();
    });
    connect(b, &MediaBackend::settled, this, [this](double seconds) {
        // The picture on show is the one the position names. A decoded
        // picture follows the position: where the engine rests is no news.
        if (!isPlaying() && seconds != m_time && !decodesStills())
            report(seconds);
    });
    connect(b, &MediaBackend::errorOccurred, this, [this](const QString &detail) {
        refreshRate();
        emit errorOccurred(L::tr(QStringLiteral("Impossible de lire le média : %1"),
                                 QStringLiteral("The media cannot be played: %1"))
                               .arg(detail));
    });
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
    if (isPlaying() || !decodesStills())
        showOutput(frame);
}

double PlayerController::pictureTime() const
{
    if (decodesStills() && !isPlaying() && m_stillFrame >= 0)
        return FrameTimes::startOf(frameRate(), m_stillFrame);
    return m_time;
}

void PlayerController::askStill()
{
    if (!decodesStills() || isPlaying() || !m_backend || !m_backend->hasMedia())
        return;
    const FrameRate rate = frameRate();
    qint64 wanted = FrameTimes::frameAt(rate, m_time);
    if (const std::optional<double> last = lastPosition())
        wanted = std::min(wanted, FrameTimes::frameAt(rate, *last));
    if (wanted == m_stillFrame || wanted == m_askedFrame)
        return;
    m_askedFrame = wanted;
    m_stills->request(wanted, rate);
}

void PlayerController::onStill(qint64 frame, const FrameRate &rate, const QImage &image)
{
    if (rate != frameRate() || isPlaying() || !decodesStills())
        return; // counted at another rate, or no longer wanted
    if (frame == m_askedFrame)
        m_askedFrame = -1;
    if (image.isNull()) {
        // Not decoded (a damaged file): the engine's picture rather than none.
        if (m_engineSink && m_engineSink->videoFrame().isValid())
            showOutput(m_engineSink->videoFrame());
        return;
    }
    // Whatever frame came (an older request, while steps are held down), the
    // picture and the timecode name it together.
    const QVideoFrame still = videoFrameOf(image);
    if (!still.isValid())
        return;
    m_still = still;
    m_stillFrame = frame;
    showOutput(m_still);
    emit pictureChanged();
    askStill();
}

void PlayerController::forgetStill()
{
    m_stillFrame = -1;
    m_askedFrame = -1;
    m_still = QVideoFrame();
}

float PlayerController::rate() const
{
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
    if (url == source())
        return;
    pause();  // the engine's own stop would rewind before the report
    backend()->load(url);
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
    if (!m_backend || !m_backend->hasMedia())
        return;
    pause();  // report where playback stopped, not where the engine rewinds to
    m_backend->unload();
    openStills(QUrl());
    refreshRate();
}

void PlayerController::openStills(const QUrl &url)
{
    forgetStill();
    m_stillsOpen = false;
    const bool changed = m_aspect != 0;
    m_aspect = 0;
    if (!m_stills && url.isLocalFile()) {
        m_stills = new StillPictures(this);
        connect(m_stills, &StillPictures::opened, this, [this](bool video, double aspect) {
            m_stillsOpen = video;
            m_aspect = video && std::isfinite(aspect) && aspect > 0 ? aspect : 0;
            emit pictureChanged();
            askStill();
        });
        connect(m_stills, &StillPictures::ready, this, &PlayerController::onStill);
    }
    if (m_stills)
        m_stills->open(url.isLocalFile() ? url.toLocalFile() : QString());
    if (changed)
        emit pictureChanged();
}

void PlayerController::setFrameRate(const std::optional<FrameRate> &rate)
{
    const FrameRate before = frameRate();
    m_frameRate = rate && rate->isValid() ? rate : std::nullopt;
    if (m_backend)
        m_backend->setFrameRate(m_frameRate);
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

std::optional<double> PlayerController::lastPosition() const
{
    if (!(m_duration > 0))
        return std::nullopt;
    return lastFrameStart(end(), frameRate());
}

double PlayerController::end() const
{
    // The sound may run on past the last picture: the pictures end first.
    const double pictures = m_backend ? m_backend->pictureLength() : 0;
    return pictures > 0 && m_duration > 0 ? std::min(pictures, m_duration) : m_duration;
}

void PlayerController::seek(double seconds, bool exact)
{
    double t = std::max(finiteOrZero(seconds), 0.0);
    // No picture lies at the end itself: the last is one frame before it.
    if (const std::optional<double> last = lastPosition())
        t = std::min(t, *last);
    if (m_backend)
        m_backend->seek(t, exact);
    report(t);
}

void PlayerController::togglePlay()
{
    if (isPlaying()) {
        pause();
        return;
    }
    // At the end of the pictures (the sound may run a little past them).
    if (m_duration > 0 && m_time >= end() - kEndMargin)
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
    if (m_backend)
        m_backend->pause();
    refreshRate();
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
    if (decodesStills() && !isPlaying()) {
        // Play from the frame on show, wherever the engine came to rest.
        const FrameRate fr = frameRate();
        if (FrameTimes::frameAt(fr, m_backend->position()) != FrameTimes::frameAt(fr, m_time))
            m_backend->seek(m_time, true);
    }
    m_backend->setPlaybackRate(rate);
    m_backend->play();
    refreshRate();
}

void PlayerController::step(int frames, double fps)
{
    pause();
    if (!m_backend || !m_backend->hasMedia())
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
    report(std::max(finiteOrZero(m_backend->position()), 0.0));
}

void PlayerController::refreshRate()
{
    const float r = rate();
    if (r == m_rate)
        return;
    const bool startedOrStopped = (r == 0) != (m_rate == 0);
    m_rate = r;
    if (r != 0)
        m_ticker.start();
    else
        m_ticker.stop();
    if (startedOrStopped && r != 0 && m_stillFrame >= 0) {
        forgetStill(); // the engine's pictures show now
        emit pictureChanged();
    }
    emit rateChanged(r);
    // Playback starting or stopping is a report of its own, as a time jump is.
    if (startedOrStopped && m_backend && m_backend->hasMedia())
        reportPosition();
}

void PlayerController::setDuration(double seconds)
{
    seconds = finiteOrZero(seconds);
    if (seconds < 0)
        seconds = 0;
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    emit durationChanged(seconds);
}

float PlayerController::forwardRate(float current)
{
    return !(current > 0) ? 1.0f : std::min(2 * current, 8.0f);
}

void PlayerController::pressL()
{
    setRate(forwardRate(rate()));
}
