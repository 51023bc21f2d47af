#include "importer/PreviewPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

QtPreviewPlayer::QtPreviewPlayer()
    : m_audio(std::make_unique<QAudioOutput>()), m_player(std::make_unique<QMediaPlayer>())
{
    m_player->setAudioOutput(m_audio.get());
    // A file that cannot be played stops the player; no message is shown.
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [player = m_player.get()](QMediaPlayer::Error error) {
                         if (error != QMediaPlayer::NoError)
                             player->stop();
                     });
}

QtPreviewPlayer::~QtPreviewPlayer()
{
    // The pipeline stops before the output it writes to goes away.
    m_player->stop();
    m_player.reset();
}

void QtPreviewPlayer::play(const QString &path)
{
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void QtPreviewPlayer::stop()
{
    m_player->stop();
}
