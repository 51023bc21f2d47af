#include "EditorOnFilm.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

// A tape capture or an anamorphic film has pixels that are not square: the
// editor draws its picture in the shape it is shown in, paused and playing.
// The film is grey with a white square in the middle (a square as shown,
// drawn narrower in the file's own pixels).
namespace {

struct Shape {
    const char *name;
    int width, height; // the file's pixels
    const char *pixel; // their shape
    int boxWidth, boxHeight; // the square, in the file's pixels
    double display; // the picture's width over its height as shown
};

const Shape kShapes[] = {
    {"Pal4x3", 720, 576, "16/15", 225, 240, 4.0 / 3.0},
    {"Pal16x9", 720, 576, "64/45", 180, 256, 16.0 / 9.0},
    {"Hdv16x9", 1440, 1080, "4/3", 360, 480, 16.0 / 9.0},
};

struct PictureShapeTest : ::testing::TestWithParam<Shape> {
    QTemporaryDir dir;
    EditorOnFilm editor;

    void TearDown() override { editor.close(); }

    QString film()
    {
        const Shape &s = GetParam();
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return {};
        const QString source = dir.filePath(QStringLiteral("capture.mov"));
        const QString picture = QStringLiteral("color=c=0x808080:s=%1x%2:r=25:d=%3,format=yuv420p,"
                                               "drawbox=x=(iw-%4)/2:y=(ih-%5)/2:w=%4:h=%5:color=white:t=fill,"
                                               "setsar=%6")
                                    .arg(s.width)
                                    .arg(s.height)
                                    .arg(numberedproxy::kSeconds)
                                    .arg(s.boxWidth)
                                    .arg(s.boxHeight)
                                    .arg(QString::fromLatin1(s.pixel));
        const QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                               QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                               QStringLiteral("-i"), picture, QStringLiteral("-f"), QStringLiteral("lavfi"),
                               QStringLiteral("-i"),
                               QStringLiteral("sine=f=440:r=48000:d=%1").arg(numberedproxy::kSeconds),
                               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                               QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"), source};
        if (QProcess::execute(ffmpeg, args) != 0)
            return {};
        return numberedproxy::proxyOf(source, FrameRate{25, 1, false});
    }

    // The picture's extent (what is not black) and the square's (what is
    // white) on the surface as painted.
    void measure(const std::string &when)
    {
        const QImage image = editor.surface->grab().toImage();
        QRect picture, box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(image.pixel(x, y));
                if (grey > 60)
                    picture |= QRect(x, y, 1, 1);
                if (grey > 200)
                    box |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(picture.isEmpty()) << when;
        ASSERT_FALSE(box.isEmpty()) << when;
        const double shown = double(picture.width()) / picture.height();
        EXPECT_NEAR(shown, GetParam().display, 0.03 * GetParam().display)
            << GetParam().name << ", " << when << ": picture " << picture.width() << "×" << picture.height();
        EXPECT_NEAR(double(box.width()) / box.height(), 1.0, 0.04)
            << GetParam().name << ", " << when << ": square drawn " << box.width() << "×" << box.height();
    }
};

} // namespace

TEST_P(PictureShapeTest, ASquareIsDrawnSquare)
{
    const QString proxy = film();
    if (proxy.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_NO_FATAL_FAILURE(editor.open(numberedproxy::readyItem(proxy), proxy));
    PlayerController *player = editor.player();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->pictureAspect() > 0 && editor.surface->frame().isValid(); },
                                EditorOnFilm::kWaitMs));
    measure("paused");

    player->togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() && player->time() > 0.5; }, EditorOnFilm::kWaitMs));
    measure("playing");
    player->pause();
}

INSTANTIATE_TEST_SUITE_P(Pixels, PictureShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });
