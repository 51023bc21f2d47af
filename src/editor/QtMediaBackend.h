#pragma once

#include "editor/MediaBackend.h"

#include <QPointer>
#include <QVideoFrame>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// The media engine of the application: QMediaPlayer with an audio output.
// At the end of the media it stays paused on the last frame.
class QtMediaBackend : public MediaBackend
{
    Q_OBJECT
public:
    explicit QtMediaBackend(QObject *parent = nullptr);
    ~QtMediaBackend() override;

    // For the ui layer, which attaches its QVideoWidget here.
    QMediaPlayer *mediaPlayer() const { return m_player; }

    void load(const QUrl &url) override;
    void unload() override;
    QUrl source() const override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    double position() const override;
    double duration() const override;
    float playbackRate() const override;
    void setPlaybackRate(float rate) override;
    void seek(double seconds, bool exact) override;
    void setVideoOutput(QObject *output) override;
    float volume() const override;
    void setVolume(float volume) override;

private:
    void onMediaStatus();
    void applyPendingSeek();
    void onFrame(const QVideoFrame &frame);
    // Gives a new picture output the frame at the playhead.
    void showPlayhead();
    void forgetPicture();
    double frameRate() const;
    // Learns how the engine stamps pictures from the first one it shows paused.
    void learnStamps(const QVideoFrame &frame);
    // Whether the picture is the one at ms on the player's clock.
    bool holds(const QVideoFrame &frame, qint64 ms) const;

    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    bool m_atEnd = false;
    qint64 m_pendingMs = -1;  // a seek asked for before the file could seek
    QPointer<QVideoSink> m_sink;
    QVideoFrame m_lastFrame;  // the picture on show
    qint64 m_seekingMs = -1;  // a seek whose picture has not come yet
    qint64 m_restMs = -1;     // paused: where the picture on show rests, when not where the player says
    // The engine stamps each picture with its time in the file's stream, which
    // runs ahead of the player's clock by the delay the encoder put before the
    // first picture (B-frames in an MP4/MOV edit list): this is that delay.
    qint64 m_stampUs = 0;
    bool m_stampKnown = false;
    bool m_hasPlayed = false;   // since the file was opened
    bool m_wantPicture = false; // a new picture output waits for the file to seek
};
