#include "editor/QtMediaBackend.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <cmath>
#include <utility>

QtMediaBackend::QtMediaBackend(QObject *parent)
    : MediaBackend(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audio);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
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
    m_pendingMs = std::llround(std::max(seconds, 0.0) * 1000.0);
    // While the file is still opening the player drops seeks: keep it for later.
    if (m_player->mediaStatus() != QMediaPlayer::LoadingMedia)
        applyPendingSeek();
}

void QtMediaBackend::applyPendingSeek()
{
    if (m_pendingMs < 0 || !m_player->isSeekable())
        return;
    const qint64 ms = std::exchange(m_pendingMs, -1);
    if (m_player->playbackState() == QMediaPlayer::StoppedState)
        m_player->pause();  // a stopped player shows no frame
    m_player->setPosition(ms);
}

void QtMediaBackend::setVideoOutput(QObject *output)
{
    m_player->setVideoOutput(output);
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
