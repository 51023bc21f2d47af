#include "editor/QtMediaBackend.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <cmath>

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
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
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
    m_player->stop();
    m_player->setSource(url);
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
    m_player->setPosition(std::llround(std::max(seconds, 0.0) * 1000.0));
}

void QtMediaBackend::setVideoOutput(QObject *output)
{
    m_player->setVideoOutput(output);
}

void QtMediaBackend::onMediaStatus()
{
    const bool atEnd = m_player->mediaStatus() == QMediaPlayer::EndOfMedia;
    if (atEnd == m_atEnd)
        return;
    m_atEnd = atEnd;
    if (atEnd)
        emit positionChanged(position());
}
