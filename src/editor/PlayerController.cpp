#include "editor/PlayerController.h"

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

namespace {
constexpr int kReportIntervalMs = 33;     // 30 reports a second
constexpr int kStepSettleMs = 50;         // lets the engine land before reading back
constexpr double kEndMargin = 0.05;       // "at the end" for the restart rule
constexpr double kEndSlack = 1.0;         // how far short of the end an engine stopping by itself may say it is
constexpr double kJumpBack = 5.0;         // J without reverse playback
constexpr float kMaxReverse = -8.0f;
// Pictures the engine had on their way before a seek: a few at most. More
// say that the seek landed before its target, and they are shown.
constexpr int kMaxStaleFrames = 12;
constexpr double kLanding = 0.5; // how far past its target an engine's first picture may be
constexpr double kHalfMs = 0.0005; // an engine's position is whole milliseconds
constexpr double kNearLast = 2; // frames short of the last picture a play may stop on it by the clock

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

void PlayerController::onEngineError(const QString &detail)
{
    const bool shownPlaying = m_rate != 0 || std::exchange(m_stoppedByFailure, false);
    // A file the engine cannot read is told where the picture is. One our
    // own decode has read whole is not at fault: the engine's error alone
    // is told, and the proxy keeps its mark.
    // A file found changed since it opened (judged by what it holds) is
    // told as such, in the toast too.
    const bool fileChanged = !fileIsPlayable();
    if (!m_reloading && !fileChanged && !m_decodedWhole)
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
    // A file that cannot be played shows nothing.
    if ((!isPlaying() && decodesStills()) || m_problem != Problem::None)
        return;
    // An engine loaded anew after a failure, or on its way to a place, may
    // blank its output: the picture on show stays until the next one.
    if (!frame.isValid() && (m_reloading || m_playFrom >= 0))
        return;
    const double at = m_backend ? m_backend->pictureTimeOf(frame) : -1;
    if (m_reloading && at < 0)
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
    m_ended = false;
    m_reloading = false;
    forgetStill();
    m_playFrom = -1;
    m_enginePlaced = true;
    setOnShow(-1);
}

float PlayerController::rate() const
{
    if (m_reloading)
        return m_rate; // the play goes on while the engine is loaded again
    if (m_ended || !m_backend || !m_backend->isPlaying())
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
    m_reloading = false;
    if (m_backend && !m_ended)
        stopEngine();
    refreshRate();
}

void PlayerController::stopEngine()
{
    m_stopping = true;
    m_backend->pause();
    refreshRate();
    m_stopping = false;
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
        m_ended = false;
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
    if (decodesStills() && !isPlaying() && (std::exchange(m_ended, false) || m_backend->hasRunToItsEnd())) {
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

QString PlayerController::problem() const
{
    if (m_problem == Problem::None)
        return {};
    if (m_problem == Problem::Missing) {
        // The proxy lies in its project's folder (<project>/media/<item>/):
        // that folder gone, the project was moved or renamed by hand.
        const QString items = QFileInfo(QFileInfo(m_file).absolutePath()).absolutePath();
        const QString projectFolder = QFileInfo(items).absolutePath();
        if (QFileInfo(items).fileName() == ProjectFolders::kMedia && !QFileInfo(projectFolder).isDir())
            return ProxyState::folderLostText(projectFolder);
    }
    return ProxyState::pictureText(m_problem == Problem::Missing ? ProxyState::Kind::Missing
                                                                 : ProxyState::Kind::Damaged);
}

bool PlayerController::fileIsPlayable()
{
    if (m_file.isEmpty() || m_problem != Problem::None)
        return m_problem == Problem::None;
    const QFileInfo info(m_file);
    if (!info.exists()) {
        setProblem(Problem::Missing);
        return false;
    }
    const FileStamp now{info.size(), info.lastModified()};
    if (now == m_fileStamp)
        return true;
    // Written since it was opened (in place, or replaced): judged by what
    // it holds now, not by its name or its size.
    m_fileStamp = now;
    if (ProxyState::ofFile(m_file) != ProxyState::Kind::Present) {
        setProblem(Problem::Damaged);
        return false;
    }
    // Whole, but another file than the one the engine and our own decode
    // opened: both take it up anew, after the events at hand.
    QMetaObject::invokeMethod(this, &PlayerController::reopenFile, Qt::QueuedConnection);
    return true;
}

void PlayerController::setProblem(Problem problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    if (problem != Problem::None) {
        m_ended = false; // the engine stops too
        pause();
        // Nothing of the file is on show: the message stands alone.
        forgetPicture();
        showOutput(QVideoFrame());
        // The proxy's mark of a whole file no longer holds: the next
        // processing of the item builds the proxy again from its source.
        ProxyState::forgetCompleteMark(m_file);
        watchForRebuild();
    } else if (m_rebuild) {
        m_rebuild->deleteLater();
        m_rebuild = nullptr;
    }
    emit problemChanged();
}

void PlayerController::watchForRebuild()
{
    // The proxy made again (its mark written once it is whole) is played
    // at once: the editor need not be left and opened again.
    const QFileInfo info(m_file);
    if (!info.fileName().startsWith(QStringLiteral("proxy.")) || !QFileInfo(info.absolutePath()).isDir())
        return;
    if (!m_rebuild) {
        m_rebuild = new QFileSystemWatcher(this);
        connect(m_rebuild, &QFileSystemWatcher::directoryChanged, this, &PlayerController::takeUpRebuild);
    }
    m_rebuild->addPath(info.absolutePath());
}

void PlayerController::takeUpRebuild()
{
    const QFileInfo info(m_file);
    if (m_problem == Problem::None || !info.isFile() || !QFileInfo::exists(Proxy::completeMarkerPath(info.absolutePath())))
        return;
    reopenFile();
}

void PlayerController::reopenFile()
{
    // The engine and the paused pictures' decode both open the file anew,
    // and the picture of the place shows again.
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile())
        return;
    const double at = m_time;
    const QUrl url = QUrl::fromLocalFile(m_file);
    if (m_backend && m_backend->hasMedia())
        m_backend->unload();
    load(url);
    seek(at, true); // where it was, once the file is open
}

void PlayerController::watchFile()
{
    // A file removed or changed while paused is told at once, not at the
    // next move.
    if (!m_fileWatch) {
        m_fileWatch = new QFileSystemWatcher(this);
        connect(m_fileWatch, &QFileSystemWatcher::fileChanged, this, [this] { fileIsPlayable(); });
    }
    if (!m_fileWatch->files().isEmpty())
        m_fileWatch->removePaths(m_fileWatch->files());
    if (!m_file.isEmpty() && QFileInfo::exists(m_file))
        m_fileWatch->addPath(m_file);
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
    const double t = std::max(finiteOrZero(m_backend->position()), 0.0);
    if (stopOnTheLastPicture(t))
        return;
    const std::optional<double> last = lastPosition();
    // Until the engine shows the place it was sent to, its position may
    // still be the one before.
    const double at = m_reloading ? m_reloadFrom : m_playFrom < 0 || !isPlaying() ? t : m_playFrom;
    report(last ? std::min(at, *last) : at);
}

void PlayerController::endPlay()
{
    // The play ends here, once: the engine stops with its sound, so that
    // nothing plays after the end. One stopped on the brink of its end
    // fails a play, so the next play takes the file up in an engine
    // loaded anew.
    m_ended = true;
    m_enginePlaced = false;
    m_stopAtEnd = true;
    stopEngine();
    m_stopAtEnd = false;
}

bool PlayerController::stopOnTheLastPicture(double position)
{
    const std::optional<double> last = lastPosition();
    // Until the engine shows the place it was sent to, its position may
    // still be the one before.
    if (!last || !isPlaying() || rate() <= 0 || m_playFrom >= 0 || m_reloading || !m_backend)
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
        m_stopAtEnd = true;
        stopEngine();
        m_stopAtEnd = false;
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
    double t = std::max(finiteOrZero(m_backend->position()), 0.0);
    // The engine stops by itself at the end of the media, and may say so
    // with a position a little short of it.
    // Where it was last reported counts too: an engine at its end may rest
    // its position on the last picture, long before the end of the sound.
    const bool ended = m_stopAtEnd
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

void PlayerController::refreshRate()
{
    if (m_sendingAgain)
        return; // the engine's moves while it is sent once more, below
    if (m_reloading) {
        // The engine's moves while it loads again are no stop of the play;
        // playing again, or failing again, ends the wait. The failed engine
        // speaking again before it is loaded anew says nothing new.
        if (!m_backend || !m_reloadStarted || (!m_backend->isPlaying() && !m_backend->hasFailed()))
            return;
        m_reloading = false;
        m_reloadFailed = !m_backend->isPlaying();
        if (!m_reloadFailed) {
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
    if (r == 0 && !m_stopping && m_playFrom >= 0 && m_problem == Problem::None && !m_sentAgain && m_backend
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
    if (r == 0 && m_rate > 0 && !m_stopping && resumeLostPlay())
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
            settle(!m_stopping);
        else
            reportPosition();
    }
    if (r == 0)
        m_playFrom = -1;
}

bool PlayerController::resumeLostPlay()
{
    // An engine that stops by itself while playing forwards, short of the
    // end, lost the play on its way: the end of an earlier play told late, a
    // machine too busy for its sound, or a pipeline that gave up on a file
    // our own decode has read whole (seen on a loaded machine). The play goes
    // on from the picture on show, the failed engine loaded again first. Once
    // a place, so that a file that truly ends early, or fails there again,
    // stops.
    if (m_ended || m_stopAtEnd || m_problem != Problem::None || !m_backend || !m_backend->hasMedia()
        || m_backend->isPlaying() || !(m_duration > 0) || m_backend->hasRunToItsEnd())
        return false; // an engine at its own end is not sent on
    const bool failed = m_backend->hasFailed();
    const bool reloadFailed = std::exchange(m_reloadFailed, false);
    if (failed && (!m_decodedWhole || !fileIsPlayable()))
        return false; // the file's fault, or not known to be whole: told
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
    m_reloading = true;
    m_reloadAnew = anew;
    m_reloadStarted = false;
    m_reloadFailed = false;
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
    if (!m_reloading || m_reloadStarted || !m_backend)
        return; // paused, or another file, meanwhile
    m_reloadStarted = true;
    if (m_reloadAnew) {
        m_backend->reload(); // at the same speed
        if (!m_reloading || !m_reloadStarted)
            return; // failed at once: told, or loaded anew once more
    }
    m_backend->seek(m_reloadFrom, true);
    m_backend->play();
    if (!m_reloadStarted || (!m_reloading && !m_backend->isPlaying()))
        return; // failed at once: told, or loaded anew once more
    awaitLanding(m_reloadFrom);
    m_sentAgain = true; // a stop before it lands is told as it is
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

float PlayerController::forwardRate(float current)
{
    return !(current > 0) ? 1.0f : std::min(2 * current, 8.0f);
}

void PlayerController::pressL()
{
    setRate(forwardRate(rate()));
}
