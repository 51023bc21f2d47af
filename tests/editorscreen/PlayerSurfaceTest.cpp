#include "editor/PlayerController.h"
#include "ui/editor/PlayerSurface.h"

#include <QImage>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

#include <gtest/gtest.h>

// The picture is black before any frame, then the frame kept to its aspect.
TEST(PlayerSurface, PaintsBlackThenTheFrame)
{
    PlayerSurface surface(nullptr);
    surface.resize(320, 180);
    QImage first = surface.grab().toImage();
    EXPECT_EQ(first.pixelColor(160, 90).rgb(), QColor(Qt::black).rgb());

    // A square red frame: bars left and right.
    QVideoFrame red(QVideoFrameFormat(QSize(100, 100), QVideoFrameFormat::Format_BGRX8888));
    ASSERT_TRUE(red.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 100; ++y) {
        auto *line = reinterpret_cast<quint32 *>(red.bits(0) + y * red.bytesPerLine(0));
        std::fill(line, line + 100, 0xFFFF0000u);
    }
    red.unmap();
    surface.sink()->setVideoFrame(red);
    const QImage shown = surface.grab().toImage();
    EXPECT_EQ(shown.pixelColor(160, 90).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(shown.pixelColor(10, 90).rgb(), QColor(Qt::black).rgb());
}

// A surface that goes hands the picture back, unless another took it since.
TEST(PlayerSurface, LetsGoOfThePlayerOnlyWhenItHoldsIt)
{
    PlayerController player;
    QMediaPlayer *media = player.mediaPlayer();
    ASSERT_TRUE(media);
    {
        PlayerSurface surface(&player);
        EXPECT_EQ(player.videoOutput(), surface.sink());
        EXPECT_TRUE(media->videoSink()); // the engine draws for it
    }
    EXPECT_EQ(player.videoOutput(), nullptr);
    EXPECT_EQ(media->videoSink(), nullptr); // and stops once it is gone

    auto old = std::make_unique<PlayerSurface>(&player);
    PlayerSurface next(&player);
    old.reset();
    EXPECT_EQ(player.videoOutput(), next.sink());
    EXPECT_TRUE(media->videoSink());
}
