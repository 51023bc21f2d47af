// The proxy's pictures as the proxy stage makes them from recordings that
// browsers and screen recorders leave: a first picture a little after the
// sound, a picture that changes size within the file. Every frame of the
// proxy is read back and compared with the source's.

#include "MediaTestSupport.h"
#include "TestMedia.h"

#include "pipeline/Proxy.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <memory>
#include <vector>

namespace {

constexpr int kStripes = 11; // one always white, then ten bits of the picture's number

// `seconds` of pictures at `fps`, each carrying its number in stripes,
// the first `offset` seconds after the sound begins, in WebM as a browser
// writes it: Opus sound, whose codec delay starts it before 0, and
// pictures at their own times.
QString numberedWebm(const QString &dir, int fps, double offset, double seconds = 3)
{
    const QString name = QStringLiteral("numbered-%1-%2.webm").arg(fps).arg(offset);
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString picture =
        QStringLiteral("color=c=black:s=320x180:r=%1:d=%2,format=yuv420p,"
                       "geq=lum='if(lt(Y\\,H/2)\\,16\\,if(eq(floor(X*%3/W)\\,0)\\,235\\,"
                       "if(bitand(N\\,pow(2\\,floor(X*%3/W)-1))\\,235\\,16)))':cb=128:cr=128,settb=1/1000")
            .arg(fps)
            .arg(seconds)
            .arg(kStripes);
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + name);
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-itsoffset"), QString::number(offset),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), picture,
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=f=440:r=48000:d=%1").arg(seconds + offset), QStringLiteral("-fps_mode"),
                    QStringLiteral("passthrough"), QStringLiteral("-enc_time_base:v"), QStringLiteral("1/1000"),
                    QStringLiteral("-c:v"), QStringLiteral("libvpx"),
                    QStringLiteral("-deadline"), QStringLiteral("realtime"), QStringLiteral("-b:v"),
                    QStringLiteral("2M"), QStringLiteral("-c:a"), QStringLiteral("libopus"), partial});
    QFile::rename(partial, path);
    return path;
}

// Where a file's time line starts (ffprobe's start time, before 0 where
// the sound's codec delay starts it early).
double startOf(const QString &film)
{
    QProcess ffprobe;
    ffprobe.setStandardInputFile(QProcess::nullDevice());
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                              QStringLiteral("-show_entries"), QStringLiteral("format=start_time"),
                                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), film});
    ffprobe.waitForFinished(600000);
    return ffprobe.readAllStandardOutput().trimmed().toDouble();
}

// A screen recording whose picture grows from 1280x720 to 1440x900 after
// 2 s, a white 160x100 block in the middle of both.
QString resizedWebm(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("resized.webm"));
    if (QFileInfo::exists(path))
        return path;
    const auto part = [&](const QString &name, int w, int h) {
        const QString file = QDir(dir).filePath(name);
        TestMedia::run(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=black:s=%1x%2:r=25:d=2,drawbox=x=%3:y=%4:w=160:h=100:c=white:t=fill")
                            .arg(w)
                            .arg(h)
                            .arg((w - 160) / 2)
                            .arg((h - 100) / 2),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=f=440:r=48000:d=2"), QStringLiteral("-c:v"), QStringLiteral("libvpx"),
                        QStringLiteral("-deadline"), QStringLiteral("realtime"), QStringLiteral("-b:v"),
                        QStringLiteral("1M"), QStringLiteral("-c:a"), QStringLiteral("libopus"), file});
        return file;
    };
    const QString list = QDir(dir).filePath(QStringLiteral("resized-parts.txt"));
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the list of parts");
    file.write(QStringLiteral("file '%1'\nfile '%2'\n")
                   .arg(part(QStringLiteral("resized-a.webm"), 1280, 720), part(QStringLiteral("resized-b.webm"), 1440, 900))
                   .toUtf8());
    file.close();
    const QString partial = QDir(dir).filePath(QStringLiteral("making-resized.webm"));
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                    QStringLiteral("0"), QStringLiteral("-i"), list, QStringLiteral("-c"), QStringLiteral("copy"),
                    partial});
    QFile::rename(partial, path);
    return path;
}

struct Frames {
    int width = 0;
    int height = 0;
    std::vector<QByteArray> gray; // each frame, one byte a pixel
};

// Every frame of a film as stored, in grey.
Frames framesOf(const QString &film, int width, int height)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), film, QStringLiteral("-map"),
                  QStringLiteral("0:v:0"), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                  QStringLiteral("-vf"), QStringLiteral("scale=%1:%2,format=gray").arg(width).arg(height),
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("pipe:1")});
    QByteArray bytes;
    while (ffmpeg.state() != QProcess::NotRunning || ffmpeg.bytesAvailable() > 0) {
        ffmpeg.waitForReadyRead(1000);
        bytes += ffmpeg.readAllStandardOutput();
    }
    Frames frames{width, height, {}};
    const qsizetype size = qsizetype(width) * height;
    for (qsizetype at = 0; at + size <= bytes.size(); at += size)
        frames.gray.push_back(bytes.mid(at, size));
    return frames;
}

// The number a picture carries; -1 for none.
int numberOf(const QByteArray &gray, int width, int height)
{
    const int y = height * 3 / 4;
    const auto stripe = [&](int i) { return quint8(gray.at(y * width + int((i + 0.5) * width / kStripes))) > 128; };
    if (!stripe(0))
        return -1;
    int n = 0;
    for (int bit = 0; bit + 1 < kStripes; ++bit)
        if (stripe(bit + 1))
            n |= 1 << bit;
    return n;
}

struct Picture {
    int number = -1;
    double seconds = 0; // when the film shows it
    bool operator==(const Picture &) const = default;
};

void PrintTo(const Picture &p, std::ostream *out)
{
    *out << p.number << "@" << p.seconds;
}

// Every picture of a film with its time.
std::vector<Picture> picturesOf(const QString &film)
{
    QProcess ffprobe;
    ffprobe.setStandardInputFile(QProcess::nullDevice());
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("frame=best_effort_timestamp_time"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   film});
    ffprobe.waitForFinished(600000);
    // One line a frame ("0.040000", a comma after it where side data
    // follows, and a line for that).
    QList<QByteArray> times;
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            times.append(line.split(',').first().trimmed());
    const Frames frames = framesOf(film, 320, 180);
    std::vector<Picture> pictures;
    for (size_t i = 0; i < frames.gray.size(); ++i)
        pictures.push_back({numberOf(frames.gray[i], frames.width, frames.height),
                            i < size_t(times.size()) ? times[qsizetype(i)].toDouble() : -1.0});
    return pictures;
}

struct Box {
    int width = 0;
    int height = 0;
};

// The white block's size in a frame.
Box blockIn(const QByteArray &gray, int width, int height)
{
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (quint8(gray.at(y * width + x)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? Box{} : Box{right - left + 1, bottom - top + 1};
}

class ProxyPictures : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // The proxy the stage makes of `source`, imported at `fps`.
    QString proxyOf(const QString &source, int fps)
    {
        MediaItem item = probedItem(source);
        item.rate = FrameRate{fps, 1, false};
        valueOf(await(Proxy::buildProxy(item, dir.path(), {}), std::chrono::minutes(10)));
        return dir.filePath(item.proxyFileName);
    }
};

TEST(ProxyPictureStart, AFirstPictureWithinAFrameOfTheStartIsTheFirstFrame)
{
    const auto report = [](const char *picture, const char *file) {
        return QStringLiteral("{\"streams\": [{\"start_time\": \"%1\"}], \"format\": {\"start_time\": \"%2\"}}")
            .arg(QString::fromLatin1(picture), QString::fromLatin1(file))
            .toUtf8();
    };
    const FrameRate thirty{30, 1, false};
    const FrameRate sixty{60, 1, false};
    // A browser's: the picture 14 ms in, the sound's codec delay before 0;
    // ffmpeg's clock starts at the sound's first packet.
    EXPECT_DOUBLE_EQ(Proxy::firstPictureShift(report("0.014000", "-0.006500"), thirty), 0.0205);
    EXPECT_DOUBLE_EQ(Proxy::firstPictureShift(report("0.014000", "-0.006500"), sixty), 0.0205);
    EXPECT_EQ(Proxy::firstPictureShift(report("0.021000", "-0.006500"), sixty), 0.0);
    // A transport stream starts late: its pictures count from its start.
    EXPECT_NEAR(Proxy::firstPictureShift(report("1.430000", "1.400000"), thirty), 0.03, 1e-9);
    EXPECT_EQ(Proxy::firstPictureShift(report("2.400000", "1.400000"), thirty), 0.0);
    EXPECT_EQ(Proxy::firstPictureShift(report("0.000000", "0.000000"), thirty), 0.0);
    // Nothing to judge by: the pictures stay where ffmpeg puts them.
    EXPECT_EQ(Proxy::firstPictureShift(report("N/A", "0.0"), thirty), 0.0);
    EXPECT_EQ(Proxy::firstPictureShift("{}", thirty), 0.0);
    EXPECT_EQ(Proxy::firstPictureShift(report("0.01", "0.0"), FrameRate{30, 0, false}), 0.0);
    MediaItem item;
    item.info.videoCodec = QStringLiteral("vp8");
    EXPECT_TRUE(Proxy::filterGraph(item, {}, 0.0205).startsWith(QLatin1String("[0:v:0]setpts=PTS-0.020500/TB,scale=")));
}

TEST_F(ProxyPictures, EachPictureStandsInTheFrameOfItsOwnTime)
{
    const struct {
        int fps;
        double offset;  // the pictures after the sound
        double frames;  // the first picture after the start, in frames, at least
        int late;       // the proxy's frames before the first picture's
    } cases[] = {
        // A browser's film: its first picture 14 ms after its sound, 21 ms
        // after the start its sound's codec delay sets: most of a frame at
        // 30 fps, more than one at 60.
        {30, 0.007, 0.55, 0},
        {60, 0.007, 1.1, 0},
        // Pictures that start later keep their place.
        {25, 1.0, 25, 25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, offset " << c.offset);
        const QString source = numberedWebm(TestMedia::sharedDir(), c.fps, c.offset);
        const std::vector<Picture> stored = picturesOf(source);
        ASSERT_GE(stored.size(), size_t(3 * c.fps));
        for (int n = 0; n < int(stored.size()); ++n)
            ASSERT_EQ(stored[n].number, n) << "the film as made";
        const double first = (stored[0].seconds - startOf(source)) * c.fps;
        ASSERT_GE(first, c.frames) << "the first picture's place in the film as made";
        ASSERT_LT(first, c.frames + 0.5);
        // Every picture of the proxy is the source's picture of its time:
        // frame k of the proxy's clock holds picture k - late.
        const std::vector<Picture> shown = picturesOf(proxyOf(source, c.fps));
        ASSERT_GE(shown.size() + 1, stored.size() + c.late);
        std::vector<Picture> expected;
        for (const Picture &p : shown) {
            const int frame = int(std::lround(p.seconds * c.fps));
            expected.push_back({std::clamp(frame - c.late, 0, int(stored.size()) - 1), p.seconds});
        }
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(ProxyPictures, APictureThatChangesSizeKeepsItsShape)
{
    const QString source = resizedWebm(TestMedia::sharedDir());
    const QString proxy = proxyOf(source, 25);
    const Frames frames = framesOf(proxy, 1280, 720); // the proxy's own size, unscaled
    ASSERT_GE(frames.gray.size(), 95u);
    const Box before = blockIn(frames.gray[25], 1280, 720);
    const Box after = blockIn(frames.gray[75], 1280, 720);
    // 160x100 at first; after, 1440x900 fitted in 1280x720: 128x80.
    EXPECT_NEAR(before.width, 160, 3);
    EXPECT_NEAR(before.height, 100, 3);
    EXPECT_NEAR(after.width, 128, 3);
    EXPECT_NEAR(after.height, 80, 3);
    // And the picture's sides are black: it is fitted, not stretched.
    EXPECT_NEAR(double(after.width) / after.height, 1.6, 0.06);
}

} // namespace
