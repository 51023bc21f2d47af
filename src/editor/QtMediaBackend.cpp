#include "editor/QtMediaBackend.h"

#include "editor/PlayerStreams.h"
#include "model/FrameTimes.h"

#include <QAudioOutput>
#include <QFile>
#include <QtEndian>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoSink>

#include <cmath>
#include <optional>
#include <utility>


QtMediaBackend::QtMediaBackend(QObject *parent)
    : MediaBackend(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    connectPlayer();
}

void QtMediaBackend::connectPlayer()
{
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState s) { onPlaybackState(int(s)); });
    connect(m_player, &QMediaPlayer::playbackRateChanged, this,
            [this](qreal rate) { emit playbackRateChanged(float(rate)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this] { emit positionChanged(position()); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] { emit durationChanged(duration()); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaBackend::onMediaStatus);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &QtMediaBackend::applyPendingSeek);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        // A pipeline that failed goes on speaking (its stream, its data):
        // one failure a file is told.
        if (error == QMediaPlayer::NoError || m_failed)
            return;
        // The player stays "playing" after a failure; nothing will play, so say so.
        m_playWanted = false;
        m_failed = true;
        m_player->stop();
        emit errorOccurred(text);
    });
}

QtMediaBackend::~QtMediaBackend()
{
    // Stop the pipeline before the outputs it writes to go away.
    m_player->stop();
}

void QtMediaBackend::onPlaybackState(int state)
{
    const bool playing = state == QMediaPlayer::PlayingState;
    const bool paused = m_playing && !playing;
    m_playing = playing;
    if (playing) {
        m_rest = -1;
        m_hasPlayed = true;
        m_ranToEnd = false;
    } else if (paused) {
        // A seek asked for while playing is over: what rests now is the
        // picture on show, whatever that seek aimed at.
        m_seekingMs = -1;
        // Stopped by itself (an end, a failure): the output closes with the play.
        QMetaObject::invokeMethod(
            this, [this] { if (!isPlaying()) closeSound(); }, Qt::QueuedConnection);
        if (m_atEnd)
            settleAtEnd();
        else if (m_pendingMs < 0 && m_lastFrame.isValid())
            restOn(m_lastFrame);
    }
    emit playingChanged(playing);
}

void QtMediaBackend::load(const QUrl &url)
{
    m_atEnd = false;
    m_ranToEnd = false;
    m_failed = false;
    m_pendingMs = -1;
    forgetPicture();
    m_player->stop();
    m_pictureSeconds = url.isLocalFile() ? PlayerStreams::pictureSeconds(url.toLocalFile()) : 0;
    // The sound output is opened anew for each play (see startPlayer).
    m_player->setAudioOutput(hasSound() ? m_audio : nullptr);
    m_player->setSource(url);
    // Paused rather than stopped, so that the first frame and every seek show.
    if (!url.isEmpty())
        m_player->pause();
}

void QtMediaBackend::unload()
{
    load(QUrl());
}

void QtMediaBackend::reload()
{
    // A pipeline that failed may still speak after it is given the file
    // again (its end, its states): a new player takes the file up.
    const QUrl url = source();
    QObject *output = m_player->videoOutput();
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_player->disconnect(this);
    m_player->stop();
    m_player->setVideoOutput(nullptr);
    m_player->setAudioOutput(nullptr);
    const qreal speed = m_player->playbackRate();
    m_player->deleteLater();
    m_player = new QMediaPlayer(this);
    connectPlayer();
    m_player->setPlaybackRate(speed);
    m_playing = false;
    m_sink = nullptr;
    if (output)
        setVideoOutput(output);
    load(url);
}

QUrl QtMediaBackend::source() const
{
    return m_player->source();
}

void QtMediaBackend::play()
{
    if (!hasMedia())
        return;
    if (awaitsFirstPicture()) {
        m_playWanted = true; // played once the picture has come (onFrame)
        return;
    }
    startPlayer();
}

void QtMediaBackend::startPlayer()
{
    // An output left open while nothing plays keeps filling (or its clock
    // runs on), and the opening of the next play is lost in silence: it is
    // opened for each play and closed when the play stops. Without an
    // output (gone), the pictures play alone.
    closeSound();
    if (hasSound())
        m_player->setAudioOutput(m_audio);
    m_player->play();
}

void QtMediaBackend::closeSound()
{
    if (m_player->audioOutput())
        m_player->setAudioOutput(nullptr);
}

bool QtMediaBackend::awaitsFirstPicture() const
{
    if (m_stampKnown || !m_sink)
        return false;
    // While the file opens, whether it has pictures is not known yet.
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    return status == QMediaPlayer::LoadingMedia || m_player->hasVideo();
}

void QtMediaBackend::startWantedPlay()
{
    // A seek waiting for the file goes first: the play starts from it.
    if (m_pendingMs >= 0)
        return;
    if (std::exchange(m_playWanted, false))
        startPlayer();
}

void QtMediaBackend::pause()
{
    m_playWanted = false;
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    closeSound();
}

bool QtMediaBackend::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

bool QtMediaBackend::hasFailed() const
{
    // Until another file, or the same one, is loaded: the player may keep
    // its last error past that.
    return m_failed;
}

double QtMediaBackend::position() const
{
    if (m_pendingMs >= 0)
        return m_pendingAt;
    if (!isPlaying()) {
        if (m_rest >= 0)
            return m_rest;
        // After the end the player reports a stopped position; it rests on the last frame.
        if (m_atEnd)
            return lastFrameStart();
        if (m_seekingMs >= 0)
            return m_seekingAt;
    }
    return m_player->position() / 1000.0;
}

double QtMediaBackend::duration() const
{
    return std::max<qint64>(m_player->duration(), 0) / 1000.0;
}

double QtMediaBackend::pictureLength() const
{
    if (!(m_pictureSeconds > 0))
        return 0;
    // Whole frames: the header rounds the length up to its time scale.
    const FrameRate rate = pictureRate();
    return FrameTimes::startOf(rate, std::llround(m_pictureSeconds * rate.perSecond()));
}

float QtMediaBackend::playbackRate() const
{
    return float(m_player->playbackRate());
}

void QtMediaBackend::setPlaybackRate(float rate)
{
    if (std::isfinite(rate) && rate > 0)
        m_player->setPlaybackRate(rate);
}

void QtMediaBackend::seek(double seconds, bool exact)
{
    // QMediaPlayer seeks to the millisecond and offers no tolerance to relax.
    Q_UNUSED(exact);
    if (!hasMedia() || !std::isfinite(seconds))
        return;
    m_atEnd = false;
    m_rest = -1;
    m_wantPicture = false; // the seek brings one
    m_pendingAt = std::max(seconds, 0.0);
    m_pendingMs = targetMs(m_pendingAt);
    // While the file is still opening the player drops seeks: keep it for later.
    if (m_player->mediaStatus() != QMediaPlayer::LoadingMedia)
        applyPendingSeek();
}

void QtMediaBackend::applyPendingSeek()
{
    if (!m_player->isSeekable())
        return;
    if (m_pendingMs < 0) {
        // A picture output that came while the file could not seek yet.
        if (std::exchange(m_wantPicture, false) && m_sink && !isPlaying())
            showPlayhead();
        return;
    }
    qint64 ms = std::exchange(m_pendingMs, -1);
    if (m_player->playbackState() == QMediaPlayer::StoppedState)
        m_player->pause();  // a stopped player shows no frame
    if (!isPlaying() && m_player->position() == ms) {
        if (holds(m_lastFrame, ms / 1000.0)) {
            rest(m_pendingAt); // already on show
            if (!awaitsFirstPicture())
                startWantedPlay();
            return;
        }
        // The engine ignores a seek to where it already is, though the
        // picture on show may be another: aim elsewhere in the same frame.
        const FrameRate rate = pictureRate();
        const qint64 frame = FrameTimes::frameAt(rate, ms / 1000.0);
        ms = FrameTimes::frameAt(rate, (ms + 1) / 1000.0) == frame ? ms + 1 : ms - 1;
    }
    m_seekingAt = m_pendingAt;
    m_seekingMs = ms;
    m_seekFromUs = m_lastFrame.isValid() ? m_lastFrame.startTime() : -1;
    m_player->setPosition(ms);
    if (!awaitsFirstPicture())
        startWantedPlay(); // asked while the seek waited for the file
}

void QtMediaBackend::setVideoOutput(QObject *output)
{
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_player->setVideoOutput(output);
    m_sink = m_player->videoSink();
    if (!m_sink) {
        startWantedPlay(); // no picture will come here to wait for
        return;
    }
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &QtMediaBackend::onFrame);
    // A picture built anew (a window rebuilt in another language, the editor
    // shown again) shows the playhead at once, not black until playback.
    if (hasMedia() && !isPlaying())
        showPlayhead();
}

bool QtMediaBackend::holds(const QVideoFrame &frame, double seconds) const
{
    const qint64 us = std::llround(seconds * 1e6) + m_stampUs;
    return frame.isValid() && frame.startTime() >= 0 && frame.startTime() <= us
           && (frame.endTime() > us || (frame.endTime() < 0 && frame.startTime() == us));
}

FrameRate QtMediaBackend::pictureRate() const
{
    if (frameRate() && frameRate()->isValid())
        return *frameRate();
    bool ok = false;
    const double fps = m_player->metaData().value(QMediaMetaData::VideoFrameRate).toDouble(&ok);
    if (ok && fps > 0 && std::isfinite(fps) && fps < 1000) {
        // Read as the probe reads a rate, so that 23.976... is 24000/1001.
        if (const auto rate = FrameRate::fromRatio(std::llround(fps * 1e6), 1000000))
            return *rate;
    }
    return FrameRate{25, 1, false};
}

qint64 QtMediaBackend::targetMs(double seconds) const
{
    const FrameRate rate = pictureRate();
    const qint64 frame = FrameTimes::frameAt(rate, seconds);
    const double ms = seconds * 1000.0;
    for (const double candidate : {std::round(ms), std::ceil(ms - 1e-6), std::floor(ms + 1e-6)}) {
        if (FrameTimes::frameAt(rate, candidate / 1000.0) == frame)
            return qint64(candidate);
    }
    return std::llround(std::ceil(FrameTimes::startOf(rate, frame) * 1000.0 - 1e-6));
}

double QtMediaBackend::startOf(const QVideoFrame &frame) const
{
    const FrameRate rate = pictureRate();
    const double seconds = std::max<qint64>(frame.startTime() - m_stampUs, 0) / 1e6;
    // Stamps are whole microseconds: the frame is the one whose start is nearest.
    return FrameTimes::startOf(rate, std::llround(seconds * rate.perSecond()));
}

double QtMediaBackend::pictureTimeOf(const QVideoFrame &frame) const
{
    if (!m_stampKnown || !frame.isValid() || frame.startTime() < 0)
        return -1;
    if (frame.endTime() >= frame.startTime()) {
        // The picture a seek landed on may be cut to start at the seek's
        // target, but it ends where its frame ends. Cut to nothing (start and
        // end both on the target), it is the frame before the target's.
        const FrameRate rate = pictureRate();
        const double end = std::max<qint64>(frame.endTime() - m_stampUs, 0) / 1e6;
        return FrameTimes::startOf(rate, std::max<qint64>(std::llround(end * rate.perSecond()) - 1, 0));
    }
    return startOf(frame);
}

double QtMediaBackend::lastFrameStart(bool pictures) const
{
    const FrameRate rate = pictureRate();
    const double length = pictures && pictureLength() > 0 ? pictureLength() : playEnd(duration(), pictureLength());
    const double frames = std::ceil(length * rate.perSecond() - 1e-6);
    return FrameTimes::startOf(rate, std::max<qint64>(qint64(frames) - 1, 0));
}

void QtMediaBackend::learnStamps(const QVideoFrame &frame)
{
    if (m_stampKnown)
        return;
    if (m_seekingMs >= 0 && frame.endTime() > frame.startTime()) {
        // The picture a seek landed on: it may be cut to start at the seek's
        // target, but it ends where its frame ends.
        const FrameRate rate = pictureRate();
        const qint64 index = FrameTimes::frameAt(rate, m_seekingMs / 1000.0);
        m_stampUs = frame.endTime() - std::llround(FrameTimes::startOf(rate, index + 1) * 1e6);
    } else if (!m_hasPlayed) {
        // The picture the file opens on is the one at the player's position.
        m_stampUs = frame.startTime() - m_player->position() * 1000;
    } else {
        return; // after a pause the picture may be past the position: a seek's tells
    }
    m_stampKnown = true;
}

void QtMediaBackend::onFrame(const QVideoFrame &frame)
{
    if (!frame.isValid() || frame.startTime() < 0)
        return;
    m_lastFrame = frame;
    if (isPlaying()) {
        // A seek asked for while playing is done once its picture shows.
        if (m_seekingMs >= 0 && holds(frame, m_seekingMs / 1000.0))
            m_seekingMs = -1;
        return;
    }
    onPausedFrame(frame);
    if (m_stampKnown)
        startWantedPlay();
}

void QtMediaBackend::onPausedFrame(const QVideoFrame &frame)
{
    learnStamps(frame);
    if (m_pendingMs >= 0)
        return;
    // Pictures still on their way from before a seek say nothing of where it rests.
    if (m_seekingMs >= 0) {
        if (holds(frame, m_seekingMs / 1000.0)) {
            m_seekingMs = -1;
            rest(m_seekingAt);
        } else if (frame.startTime() > m_seekingMs * 1000 + m_stampUs && frame.startTime() != m_seekFromUs) {
            // Landed past the target: a file whose frames there cannot be
            // decoded from the key frame the engine starts at (an open group).
            // The position names what shows.
            m_seekingMs = -1;
            rest(startOf(frame));
        }
        return;
    }
    // After a pause the engine shows the picture it had ready, a frame or
    // two past the position read at the pause: the position is that picture's.
    restOn(frame);
}

void QtMediaBackend::restOn(const QVideoFrame &frame)
{
    const double at = position();
    rest(holds(frame, at) ? at : startOf(frame));
}

void QtMediaBackend::rest(double seconds)
{
    if (seconds == m_rest)
        return;
    m_rest = seconds;
    emit settled(position());
}

void QtMediaBackend::showPlayhead()
{
    const double at = position();
    if (holds(m_lastFrame, at)) {
        m_sink->setVideoFrame(m_lastFrame);
        return;
    }
    if (m_pendingMs >= 0)
        return; // the picture comes with the seek still waiting
    if (!m_player->isSeekable()) {
        m_wantPicture = true; // once the file can seek
        return;
    }
    m_pendingAt = at;
    m_pendingMs = targetMs(at);
    applyPendingSeek();
}

void QtMediaBackend::forgetPicture()
{
    m_lastFrame = QVideoFrame();
    m_seekingMs = -1;
    m_rest = -1;
    m_stampUs = 0;
    m_stampKnown = m_wantPicture = m_hasPlayed = m_playWanted = false;
}

void QtMediaBackend::onMediaStatus()
{
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
        applyPendingSeek();
        if (!awaitsFirstPicture())
            startWantedPlay(); // a file of sound alone
    } else if (status == QMediaPlayer::InvalidMedia) {
        m_playWanted = false;
    }
    const bool atEnd = status == QMediaPlayer::EndOfMedia;
    if (atEnd == m_atEnd)
        return;
    m_atEnd = atEnd;
    if (!atEnd)
        return;
    m_ranToEnd = true;
    // Whatever this end says, where a play ends is the controller's to
    // decide (from the file's own streams); it is never played on from here.
    if (!isPlaying())
        settleAtEnd();
    emit positionChanged(position());
}

void QtMediaBackend::settleAtEnd()
{
    // The end rests on the last frame of the file. An engine running late
    // drops the last pictures rather than show them late: show it then.
    m_seekingMs = -1;
    const double last = lastFrameStart(true);
    if (m_lastFrame.isValid() && startOf(m_lastFrame) < last - 1e-6)
        seek(last, true);
    else if (lastFrameStart() > last + 1e-6)
        rest(lastFrameStart()); // past the pictures: the sound ran on to its end
    else
        rest(m_lastFrame.isValid() ? startOf(m_lastFrame) : last);
}

float QtMediaBackend::volume() const
{
    return m_audio->volume();
}

void QtMediaBackend::setVolume(float volume)
{
    m_audio->setVolume(volume);
}
