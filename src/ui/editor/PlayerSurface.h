#pragma once

#include <QPointer>
#include <QVideoFrame>
#include <QWidget>

class PlayerController;
class QVideoSink;

// The player's picture: frames from a QVideoSink painted over black, kept
// to their aspect ratio. Unlike QVideoWidget it can be grabbed, it paints
// black from its first show, and it lets go of the player when it goes, so
// no frame ever reaches a widget being destroyed.
class PlayerSurface : public QWidget
{
    Q_OBJECT
public:
    explicit PlayerSurface(PlayerController *player, QWidget *parent = nullptr);
    ~PlayerSurface() override;

    QVideoSink *sink() const { return m_sink; }
    // The last frame received (invalid until one came).
    const QVideoFrame &frame() const { return m_frame; }
    // Hands the picture back: the player stops sending frames here.
    void detach();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<PlayerController> m_player;
    QVideoSink *m_sink;
    QVideoFrame m_frame;
};
