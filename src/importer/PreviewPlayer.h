#pragma once

#include <QString>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

// Plays one short track preview at a time. Nothing is reported: a preview
// that cannot be opened simply plays nothing.
class PreviewPlayer
{
public:
    virtual ~PreviewPlayer() = default;
    // Plays the file from its start, in place of whatever played.
    virtual void play(const QString &path) = 0;
    virtual void stop() = 0;
};

// The preview player over Qt Multimedia.
class QtPreviewPlayer : public PreviewPlayer
{
public:
    QtPreviewPlayer();
    ~QtPreviewPlayer() override;
    void play(const QString &path) override;
    void stop() override;

private:
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<QMediaPlayer> m_player;
};
