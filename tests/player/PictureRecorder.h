#pragma once

#include <QTimer>

#include <functional>
#include <string>

// Looks at the picture on show and the frame the position timecode names
// every frame-time, between whatever else the event loop does: at every
// paused instant the timecode names the picture on show (never one it has
// not reached), and never a frame past the last.
class PictureRecorder
{
public:
    struct Probe {
        std::function<int()> shown;     // the number the picture carries; -1 for none
        std::function<qint64()> named;  // the frame the timecode names; -1 for none
        std::function<bool()> playing;
        qint64 lastFrame = 0;
        double frameSeconds = 0.04;
    };

    explicit PictureRecorder(Probe probe) : m_probe(std::move(probe))
    {
        m_timer.setInterval(std::max(1, int(m_probe.frameSeconds * 1000)));
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        m_timer.start();
    }

    void sample()
    {
        const int shown = m_probe.shown();
        const qint64 named = m_probe.named();
        ++m_samples;
        if (named > m_probe.lastFrame && m_pastEnd++ == 0)
            m_firstPastEnd = "timecode on frame " + std::to_string(named) + " after the last, "
                             + std::to_string(m_probe.lastFrame);
        // Paused, the two are one frame at every instant.
        if (!m_probe.playing() && shown >= 0 && named >= 0 && shown != named && m_apart++ == 0)
            m_firstApart = "picture " + std::to_string(shown) + ", timecode on frame " + std::to_string(named);
        // Playing, the timecode never names a frame the picture has not reached.
        if (m_probe.playing() && shown >= 0 && named > shown && m_ahead++ == 0)
            m_firstAhead = "playing: picture " + std::to_string(shown) + ", timecode on frame "
                           + std::to_string(named);
    }

    int samples() const { return m_samples; }
    int apart() const { return m_apart; }
    int pastEnd() const { return m_pastEnd; }
    int ahead() const { return m_ahead; }
    // What went wrong first, for the failure's message.
    std::string firstApart() const { return m_firstApart; }
    std::string firstPastEnd() const { return m_firstPastEnd; }
    std::string firstAhead() const { return m_firstAhead; }

private:
    Probe m_probe;
    QTimer m_timer;
    int m_samples = 0;
    int m_apart = 0;
    int m_pastEnd = 0;
    int m_ahead = 0;
    std::string m_firstApart;
    std::string m_firstPastEnd;
    std::string m_firstAhead;
};
