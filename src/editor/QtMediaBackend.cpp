#include "editor/QtMediaBackend.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoSink>

#include <cmath>
#include <utility>

QtMediaBackend::QtMediaBackend(QObject *parent)
    : MediaBackend(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audio);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        if (s == QMediaPlayer::PlayingState) {
            m_restMs = m_seekingMs = -1;
            m_hasPlayed = true;
        }
        emit playingChanged(s == QMediaPlayer::PlayingState);
    });
    connect(m_player, &QMediaPlayer::playbackRateChanged, this,
            [this](qreal rate) { emit playbackRateChanged(float(rate)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this] { emit positionChanged(position()); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] { emit durationChanged(duration()); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaBackend::onMediaStatus);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &QtMediaBackend::applyPendingSeek);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        // The player stays "playing" after a failure; nothing will play, so say so.
        m_player->stop();
        emit errorOccurred(text);
    });
}

QtMediaBackend::~QtMediaBackend()
{
    // Stop the pipeline before the outputs it writes to go away.
    m_player->stop();
}

void QtMediaBackend::load(const QUrl &url)
{
    m_atEnd = false;
    m_pendingMs = -1;
    forgetPicture();
    m_player->stop();
    m_player->setSource(url);
    // Paused rather than stopped, so that the first frame and every seek show.
    if (!url.isEmpty())
        m_player->pause();
}

void QtMediaBackend::unload()
{
    load(QUrl());
}

QUrl QtMediaBackend::source() const
{
    return m_player->source();
}

void QtMediaBackend::play()
{
    if (!hasMedia())
        return;
    m_player->play();
}

void QtMediaBackend::pause()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}

bool QtMediaBackend::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

double QtMediaBackend::position() const
{
    // After the end the player reports a stopped position; it rests on the last frame.
    if (m_pendingMs >= 0)
        return m_pendingMs / 1000.0;
    if (m_atEnd)
        return duration();
    if (m_restMs >= 0 && !isPlaying())
        return m_restMs / 1000.0;
    return m_player->position() / 1000.0;
}

double QtMediaBackend::duration() const
{
    return std::max<qint64>(m_player->duration(), 0) / 1000.0;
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
    m_restMs = -1;
    m_wantPicture = false; // the seek brings one
    m_pendingMs = std::llround(std::max(seconds, 0.0) * 1000.0);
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
    const qint64 ms = std::exchange(m_pendingMs, -1);
    if (m_player->playbackState() == QMediaPlayer::StoppedState)
        m_player->pause();  // a stopped player shows no frame
    m_seekingMs = ms;
    m_player->setPosition(ms);
}

void QtMediaBackend::setVideoOutput(QObject *output)
{
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_player->setVideoOutput(output);
    m_sink = m_player->videoSink();
    if (!m_sink)
        return;
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &QtMediaBackend::onFrame);
    // A picture built anew (a window rebuilt in another language, the editor
    // shown again) shows the playhead at once, not black until playback.
    if (hasMedia() && !isPlaying())
        showPlayhead();
}

bool QtMediaBackend::holds(const QVideoFrame &frame, qint64 ms) const
{
    const qint64 us = ms * 1000 + m_stampUs;
    return frame.isValid() && frame.startTime() >= 0 && frame.startTime() <= us
           && (frame.endTime() > us || (frame.endTime() < 0 && frame.startTime() == us));
}

double QtMediaBackend::frameRate() const
{
    bool ok = false;
    const double fps = m_player->metaData().value(QMediaMetaData::VideoFrameRate).toDouble(&ok);
    return ok && fps > 0 && std::isfinite(fps) ? fps : 25.0;
}

void QtMediaBackend::learnStamps(const QVideoFrame &frame)
{
    if (m_stampKnown)
        return;
    if (m_seekingMs >= 0 && frame.endTime() > frame.startTime()) {
        // The picture a seek landed on: it may be cut to start at the seek's
        // target, but it ends where its frame ends.
        const double fps = frameRate();
        const double index = std::floor(m_seekingMs * fps / 1000.0 + 1e-6);
        m_stampUs = frame.endTime() - std::llround((index + 1) * 1e6 / fps);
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
    if (isPlaying())
        return;
    learnStamps(frame);
    if (m_pendingMs >= 0 || m_atEnd)
        return;
    // Pictures still on their way from before a seek say nothing of where it rests.
    if (m_seekingMs >= 0) {
        if (!holds(frame, m_seekingMs))
            return;
        m_seekingMs = -1;
    }
    // After a pause the engine shows the picture it had ready, a frame or
    // two past the position read at the pause: the position is that picture's.
    const qint64 player = m_player->position();
    const qint64 rest = holds(frame, player) ? -1 : std::max<qint64>(frame.startTime() - m_stampUs, 0) / 1000;
    if (rest == m_restMs)
        return;
    m_restMs = rest;
    emit settled(position());
}

void QtMediaBackend::showPlayhead()
{
    const qint64 ms = std::llround(position() * 1000.0);
    if (holds(m_lastFrame, ms)) {
        m_sink->setVideoFrame(m_lastFrame);
        return;
    }
    if (m_pendingMs >= 0)
        return; // the picture comes with the seek still waiting
    if (!m_player->isSeekable()) {
        m_wantPicture = true; // once the file can seek
        return;
    }
    // The engine ignores a seek to where it already is: aim elsewhere in the
    // same frame (every frame lasts some milliseconds).
    qint64 target = ms;
    if (m_player->position() == ms) {
        const double fps = frameRate();
        const double frame = std::floor(ms * fps / 1000.0 + 1e-6);
        const qint64 first = std::llround(std::ceil(frame * 1000.0 / fps - 1e-6));
        target = first != ms ? first : first + 1;
    }
    m_seekingMs = target;
    m_player->setPosition(target);
}

void QtMediaBackend::forgetPicture()
{
    m_lastFrame = QVideoFrame();
    m_seekingMs = m_restMs = -1;
    m_stampUs = 0;
    m_stampKnown = m_wantPicture = m_hasPlayed = false;
}

void QtMediaBackend::onMediaStatus()
{
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
        applyPendingSeek();
    const bool atEnd = status == QMediaPlayer::EndOfMedia;
    if (atEnd == m_atEnd)
        return;
    m_atEnd = atEnd;
    if (atEnd)
        emit positionChanged(position());
}

float QtMediaBackend::volume() const
{
    return m_audio->volume();
}

void QtMediaBackend::setVolume(float volume)
{
    m_audio->setVolume(volume);
}
