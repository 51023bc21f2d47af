#pragma once

#include "model/FrameRate.h"

#include <QObject>
#include <algorithm>
#include <optional>
#include <QString>
#include <QUrl>
#include <QVideoFrame>

// Where a play of the whole file ends: where the longer stream ends (sound
// may run on past the pictures, the last picture held meanwhile), or where
// the pictures end when the sound runs past them only by its last packet.
inline double playEnd(double duration, double pictures)
{
    constexpr double kLastPacket = 0.1;
    if (!(pictures > 0) || !(duration > 0) || duration - pictures >= kLastPacket)
        return duration;
    return std::min(pictures, duration);
}

// What the player controller needs of a media engine. Times are seconds.
// The real engine is QtMediaBackend; tests drive the controller through a fake.
class MediaBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces the current media (stopped, at 0); an empty URL drops it.
    virtual void load(const QUrl &url) = 0;
    virtual void unload() = 0;
    // The file loaded anew, after a failure, at the same speed: nothing of
    // the failed play stays.
    virtual void reload()
    {
        const QUrl url = source();
        unload();
        load(url);
    }
    virtual QUrl source() const = 0;
    bool hasMedia() const { return !source().isEmpty(); }

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;

    virtual double position() const = 0;
    // 0 until known.
    virtual double duration() const = 0;
    // How long the pictures last, when the file says (0: not known or no
    // pictures). The sound may run on past them.
    virtual double pictureLength() const { return 0; }
    // Speed while playing; kept while paused.
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;
    // With exact false the engine may land on a nearby key frame.
    virtual void seek(double seconds, bool exact) = 0;
    virtual bool canPlayReverse() const { return false; }
    // The engine failed on the media: the error it told stands.
    virtual bool hasFailed() const { return false; }
    // The engine played to the end of the media and has not played since.
    virtual bool hasRunToItsEnd() const { return false; }

    // The rate the pictures are counted at (the open item's), so that a
    // picture's time is the start of its frame; without one the engine
    // reads it from the file.
    virtual void setFrameRate(const std::optional<FrameRate> &rate) { m_frameRate = rate; }
    const std::optional<FrameRate> &frameRate() const { return m_frameRate; }

    // Where video frames go (a QVideoWidget or a QVideoSink); ignored without video.
    virtual void setVideoOutput(QObject *output) { Q_UNUSED(output); }
    // Where the frame of one of the engine's pictures starts on the player's
    // clock; -1 when not known.
    virtual double pictureTimeOf(const QVideoFrame &frame) const
    {
        Q_UNUSED(frame);
        return -1;
    }

    // Whether the sound goes to the sound output. After the output failed,
    // the engine loaded next plays without it, until the sound is given back
    // (another file opened, or the same one opened again).
    bool hasSound() const { return m_sound; }
    void dropSound() { m_sound = false; }
    void restoreSound() { m_sound = true; }

    // Loudness of the sound, 0 (silent) to 1 (full).
    virtual float volume() const { return m_volume; }
    virtual void setVolume(float volume) { m_volume = volume; }

signals:
    void playingChanged(bool playing);
    void playbackRateChanged(float rate);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void errorOccurred(const QString &message);
    // While paused, the picture on show came to rest on another moment than
    // the position last read (a picture that came after the pause, the last
    // picture at the end): seconds is that moment, which position() now
    // answers.
    void settled(double seconds);

private:
    float m_volume = 1;
    bool m_sound = true;
    std::optional<FrameRate> m_frameRate;
};
