#include "ui/editor/PlayerSurface.h"

#include "editor/PlayerController.h"
#include "editor/PlayerPicture.h"

#include <QPainter>
#include <QVideoSink>

PlayerSurface::PlayerSurface(PlayerController *player, QWidget *parent)
    : QWidget(parent), m_player(player), m_sink(new QVideoSink(this))
{
    // Every pixel is painted each time: nothing of the previous screen shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame;
        update();
    });
    if (m_player) {
        // The shape is known from the file, and may come after the first frames.
        connect(m_player, &PlayerController::pictureChanged, this, qOverload<>(&QWidget::update));
        m_player->setVideoOutput(m_sink);
    }
}

PlayerSurface::~PlayerSurface()
{
    detach();
}

void PlayerSurface::detach()
{
    if (!m_player)
        return;
    // Another surface may have taken the picture meanwhile: leave it alone.
    disconnect(m_player, nullptr, this, nullptr);
    if (m_player->videoOutput() == m_sink)
        m_player->setVideoOutput(nullptr);
    m_player = nullptr;
}

void PlayerSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid())
        return;
    // Converted only when painted: frames that come faster than the screen
    // redraws cost nothing. In the frame's own colour matrix (Qt's
    // conversion takes every frame for standard definition).
    const QImage image = PlayerPicture::imageOf(m_frame);
    if (image.isNull())
        return;
    // Drawn in the shape it is shown in: a tape capture's or an anamorphic
    // film's pixels are not square.
    const double aspect = m_player ? m_player->pictureAspect() : 0;
    QSizeF size = aspect > 0 ? QSizeF(aspect * image.height(), image.height()) : QSizeF(image.size());
    size.scale(QSizeF(rect().size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}
