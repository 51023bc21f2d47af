#pragma once

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QPointer>
#include <QWidget>

#include <functional>

class PlayerController;
class PlayerSurface;
class QKeyEvent;
class QLabel;

// A slider of the picture's control bar, drawn light on the dark bar. A
// press jumps to the place clicked and the handle follows the mouse from
// there; every move is reported through sliderMoved.
class PictureSlider : public QAbstractSlider
{
    Q_OBJECT
public:
    explicit PictureSlider(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int valueAt(qreal x) const;
};

// A button of the control bar: a symbol, or a short text, light on dark.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    PictureButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The player's picture with its inline controls along the bottom: play and
// pause, one frame back and forward, a position slider that seeks while it
// is dragged, the volume, and full screen (left with Escape or the button).
// The bar is light on dark in both appearances, as the picture is.
class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(PlayerController *player, QWidget *parent = nullptr);

    PlayerSurface *surface() const { return m_surface; }
    QWidget *controlBar() const { return m_bar; }
    PictureButton *playButton() const { return m_play; }
    PictureButton *previousFrameButton() const { return m_previous; }
    PictureButton *nextFrameButton() const { return m_next; }
    PictureSlider *positionSlider() const { return m_position; }
    PictureButton *volumeButton() const { return m_mute; }
    PictureSlider *volumeSlider() const { return m_volume; }
    PictureButton *fullScreenButton() const { return m_fullScreen; }
    // Says why the file cannot be played, over the picture; hidden when it can.
    QLabel *problemLabel() const { return m_problem; }

    // Frames per second of the item, for the frame steps.
    void setFrameRate(double fps) { m_fps = fps; }
    // The item's length as known before the player has read it.
    void setMediaDuration(double seconds);
    // Keys other than Escape while full screen (the editor's transport keys).
    void setTransportKeys(std::function<bool(const QKeyEvent &)> handler) { m_transportKeys = std::move(handler); }

    bool isFullScreenShown() const { return m_home != nullptr; }
    void setFullScreenShown(bool on);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshPlay();
    void refreshPosition();
    void refreshRange();
    void refreshVolume();
    void refreshTexts();
    void refreshProblem();
    void placeProblem();

    QPointer<PlayerController> m_player;
    PlayerSurface *m_surface;
    QWidget *m_bar;
    PictureButton *m_play;
    PictureButton *m_previous;
    PictureButton *m_next;
    PictureSlider *m_position;
    PictureButton *m_mute;
    PictureSlider *m_volume;
    PictureButton *m_fullScreen;
    QLabel *m_problem;
    double m_fps = 25;
    double m_mediaDuration = 0;
    float m_unmutedVolume = 1;
    // Where the picture sits in the panel while it is shown full screen.
    QPointer<QWidget> m_home;
    std::function<bool(const QKeyEvent &)> m_transportKeys;
};
