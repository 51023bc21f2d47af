#pragma once

#include <QObject>
#include <QString>

// The editor's player. For now it keeps the transport state only; the media
// backend is attached when the editor is built out.
class PlayerController : public QObject
{
    Q_OBJECT
public:
    explicit PlayerController(QObject *parent = nullptr);

    double time() const { return m_time; }
    float rate() const { return m_rate; }
    bool isPlaying() const { return m_rate != 0; }

    // Seeks to the position, raised to 0 when negative (NaN counts as 0).
    void seek(double seconds, bool exact = true);
    void togglePlay();
    void pressJ();
    void pause();
    // Sets the rate on the media player itself (Playback menu).
    void setRate(float rate);
    void unload();

signals:
    void timeChanged(double seconds);
    void rateChanged(float rate);

private:
    double m_time = 0;
    float m_rate = 0;
};
