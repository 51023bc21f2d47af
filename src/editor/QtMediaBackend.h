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
    void reload() override;
    QUrl source() const override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    bool hasFailed() const override;
    bool hasRunToItsEnd() const override { return m_ranToEnd; }
    double position() const override;
    double duration() const override;
    double pictureLength() const override;
    float playbackRate() const override;
    void setPlaybackRate(float rate) override;
    void seek(double seconds, bool exact) override;
    void setVideoOutput(QObject *output) override;
    double pictureTimeOf(const QVideoFrame &frame) const override;
    float volume() const override;
    void setVolume(float volume) override;

private:
    void connectPlayer();
    void onMediaStatus();
    void settleAtEnd();
    void onPlaybackState(int state);
    void applyPendingSeek();
    void onFrame(const QVideoFrame &frame);
    void onPausedFrame(const QVideoFrame &frame);
    // Whether a play must wait for the engine's first picture: until one has
    // come, no picture it shows while playing can be told by its stamp.
    bool awaitsFirstPicture() const;
    void startWantedPlay();
    // Plays, the sound output opened for this play.
    void startPlayer();
    void closeSound();
    // Gives a new picture output the frame at the playhead.
    void showPlayhead();
    void forgetPicture();
    // The rate the pictures are counted at: the one given, else the file's.
    FrameRate pictureRate() const;
    // The millisecond the engine is sent to for a time: one inside the frame
    // that holds the time, never one of the frame before (the engine seeks
    // to whole milliseconds; frame starts at 29.97 are not whole).
    qint64 targetMs(double seconds) const;
    // Where the frame of a picture starts on the player's clock.
    double startOf(const QVideoFrame &frame) const;
    // The start of the last frame of the whole (see playEnd), or of the
    // pictures alone.
    double lastFrameStart(bool pictures = false) const;
    // Learns how the engine stamps pictures from the first one it shows paused.
    void learnStamps(const QVideoFrame &frame);
    // Whether the picture is the one at that moment of the player's clock.
    bool holds(const QVideoFrame &frame, double seconds) const;
    // Paused: the position is the picture on show, kept where it is when
    // the picture holds it, else the start of the picture's frame.
    void restOn(const QVideoFrame &frame);
    void rest(double seconds);

    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    bool m_atEnd = false;
    bool m_ranToEnd = false; // the end reached, and no play since
    bool m_failed = false; // the engine reported an error on the file loaded
    bool m_playWanted = false; // a play asked for before the engine's first picture came
    double m_pictureSeconds = 0; // the video track's length as the file says
    bool m_playing = false;
    qint64 m_pendingMs = -1;  // a seek asked for before the file could seek
    double m_pendingAt = 0;   // its time as asked
    QPointer<QVideoSink> m_sink;
    QVideoFrame m_lastFrame;  // the picture on show
    qint64 m_seekingMs = -1;  // a seek whose picture has not come yet
    double m_seekingAt = 0;   // its time as asked
    qint64 m_seekFromUs = -1; // the stamp of the picture on show when it was asked for
    double m_rest = -1;       // paused: where the picture on show rests, when not where the player says
    // The engine stamps each picture with its time in the file's stream, which
    // runs ahead of the player's clock by the delay the encoder put before the
    // first picture (B-frames in an MP4/MOV edit list): this is that delay.
    qint64 m_stampUs = 0;
    bool m_stampKnown = false;
    bool m_hasPlayed = false;   // since the file was opened
    bool m_wantPicture = false; // a new picture output waits for the file to seek
};
