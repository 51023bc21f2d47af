#pragma once

#include <cstring>

#include "editor/MediaBackend.h"

#include <QPointer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

// An engine that does what it is told at once; the test moves time and
// finishes loading by hand.
class FakeMediaBackend : public MediaBackend
{
    Q_OBJECT
public:
    bool reverse = false;
    double pos = 0;
    double dur = 0;
    bool lastSeekExact = false;
    bool failed = false;
    int seeks = 0;
    // The sound output is gone (a sound server that ended): a play with the
    // sound fails at once, as an engine loaded anew does; without it, plays.
    bool soundDead = false;

    void load(const QUrl &url) override
    {
        pos = 0;  // stopping rewinds, as a real engine does
        setPlaying(false);
        failed = false;
        m_source = url;
        dur = 0;
    }
    void unload() override { load(QUrl()); emit durationChanged(0); }
    QUrl source() const override { return m_source; }
    void play() override
    {
        if (!hasMedia())
            return;
        if (soundDead && hasSound()) {
            failed = true;
            emit errorOccurred(QStringLiteral("Failed to connect: Connection refused"));
            return;
        }
        setPlaying(true);
    }
    void pause() override { setPlaying(false); }
    bool isPlaying() const override { return m_playing; }
    double position() const override { return pos; }
    double duration() const override { return dur; }
    double pictures = 0; // the video track's length, 0 when not known
    double pictureLength() const override { return pictures; }
    float playbackRate() const override { return m_rate; }
    void setPlaybackRate(float rate) override
    {
        if (rate == m_rate)
            return;
        m_rate = rate;
        emit playbackRateChanged(rate);
    }
    void seek(double seconds, bool exact) override
    {
        pos = seconds;
        lastSeekExact = exact;
        ++seeks;
    }
    bool canPlayReverse() const override { return reverse; }
    bool hasFailed() const override { return failed; }
    void setVideoOutput(QObject *output) override { m_sink = qobject_cast<QVideoSink *>(output); }
    double pictureTimeOf(const QVideoFrame &frame) const override
    {
        return frame.isValid() && frame.startTime() >= 0 ? frame.startTime() / 1e6 : -1;
    }

    // The engine shows its picture of a moment (a small grey one).
    void showPicture(double seconds)
    {
        if (!m_sink)
            return;
        QVideoFrame frame(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_BGRX8888));
        if (frame.map(QVideoFrame::WriteOnly)) {
            std::memset(frame.bits(0), 0x80, size_t(frame.mappedBytes(0)));
            frame.unmap();
        }
        frame.setStartTime(qint64(seconds * 1e6));
        m_sink->setVideoFrame(frame);
    }

    // What the engine reports by itself.
    void finishLoading(double seconds) { dur = seconds; emit durationChanged(seconds); }
    void reachEnd() { pos = dur; setPlaying(false); emit positionChanged(pos); }
    // Stops as an engine does on a failure: the stop first, then the error.
    void fail(const QString &detail)
    {
        failed = true;
        setPlaying(false);
        emit errorOccurred(detail);
    }
    // Stops by itself where it is, as an engine that lost its play does.
    void stopByItself() { setPlaying(false); }

private:
    void setPlaying(bool playing)
    {
        if (playing == m_playing)
            return;
        m_playing = playing;
        emit playingChanged(playing);
    }

    QUrl m_source;
    QPointer<QVideoSink> m_sink;
    bool m_playing = false;
    float m_rate = 1;
};
