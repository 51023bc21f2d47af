// The timecode a clip carries must name the first picture it shows. The
// proxies here carry their own frame number in every picture (twelve
// blocks along the top, block b white when bit b of the number is set), so
// each clip's first picture is read back and compared with its timecode
// track and with the timecode drawn into it.
#include "export/ClipExporter.h"
#include "model/FrameRate.h"
#include "pipeline/ToolProcess.h"

#include "Await.h"
#include "GrayPictures.h"
#include "TestMedia.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kNumberBlocks = 12;
constexpr int blockWidth = kPictureWidth / kNumberBlocks;
constexpr int blockHeight = 48; // the number's rows; the rest stays black for the burnt-in timecode

// The frame number a picture carries, read from the middle of each block.
int frameNumber(const QByteArray &gray)
{
    if (gray.size() != kPictureWidth * kPictureHeight)
        return -1;
    int n = 0;
    for (int b = 0; b < kNumberBlocks; ++b) {
        qint64 sum = 0;
        int count = 0;
        for (int y = blockHeight / 4; y < blockHeight * 3 / 4; ++y) {
            for (int x = b * blockWidth + blockWidth / 4; x < (b + 1) * blockWidth - blockWidth / 4; ++x) {
                sum += quint8(gray[y * kPictureWidth + x]);
                ++count;
            }
        }
        if (sum / count > 128)
            n |= 1 << b;
    }
    return n;
}

QString trackTimecode(const QString &movie)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream_tags=timecode"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), movie});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The lower part of a picture, where the timecode is drawn.
QByteArray lowerPart(const QByteArray &gray)
{
    return gray.mid(blockHeight * kPictureWidth * 2);
}

struct RateCase {
    FrameRate rate;
    QString startTimecode;
};

void PrintTo(const RateCase &c, std::ostream *os)
{
    *os << c.rate.label().toStdString() << " from " << c.startTimecode.toStdString();
}

MediaItem numberedItem(const RateCase &c)
{
    MediaItem m;
    m.name = QStringLiteral("Frames.mov");
    m.info.videoCodec = QStringLiteral("hevc");
    m.rate = c.rate;
    m.startTimecode = c.startTimecode;
    m.proxyFileName = QStringLiteral("proxy.mov");
    return m;
}

// A 3 s proxy made the way processing makes them (H.265 with B-frames, a
// key frame every second and wherever the encoder sees a cut, AAC).
QString numberedProxy(const QString &dir, const RateCase &c)
{
    const QString rate = QStringLiteral("%1/%2").arg(c.rate.num).arg(c.rate.den);
    const QString path = QDir(dir).filePath(QStringLiteral("proxy-%1-%2.mov").arg(c.rate.num).arg(c.rate.den));
    const QString pattern =
        QStringLiteral("nullsrc=s=%1x%2:r=%3:d=3,geq=lum='if(lt(Y,%4),255*mod(floor(N/pow(2,floor(X/%5))),2),0)'"
                       ":cb=128:cr=128")
            .arg(kPictureWidth)
            .arg(kPictureHeight)
            .arg(rate)
            .arg(blockHeight)
            .arg(blockWidth);
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), pattern,
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=f=440:d=3"), QStringLiteral("-r"), rate, QStringLiteral("-c:v"),
                    QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("fast"), QStringLiteral("-crf"),
                    QStringLiteral("20"), QStringLiteral("-g"), QString::number(c.rate.nominal()),
                    QStringLiteral("-x265-params"), QStringLiteral("log-level=error"), QStringLiteral("-tag:v"),
                    QStringLiteral("hvc1"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-timecode"),
                    c.startTimecode, QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
    return path;
}

// The frame numbers of the proxy's key frames.
QList<qint64> keyframes(const QString &movie, const FrameRate &rate)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("v:0"), QStringLiteral("-skip_frame"), QStringLiteral("nokey"),
                                        QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time"),
                                        QStringLiteral("-of"), QStringLiteral("csv=p=0"), movie});
    p.waitForFinished(60000);
    QList<qint64> frames;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        frames.append(std::llround(line.toDouble() * rate.num / rate.den));
    return frames;
}

// The burnt-in timecode as the clip's filter draws it, on a black picture.
QByteArray drawn(const MediaItem &m, qint64 frame, const QString &dir)
{
    const QString reference = QDir(dir).filePath(QStringLiteral("tc-%1.mov").arg(frame));
    const double at = double(frame) * m.rate.den / m.rate.num;
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=black:s=%1x%2:r=%3/%4:d=0.1")
                        .arg(kPictureWidth)
                        .arg(kPictureHeight)
                        .arg(m.rate.num)
                        .arg(m.rate.den),
                    QStringLiteral("-vf"), ClipExporter::burnInFilter(m, at, Tools::burnInFont()),
                    QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
                    QStringLiteral("ffv1"), reference});
    return lowerPart(grayPicture(reference));
}

// Every rate the system counts, drop-frame included, at start frames of
// every phase within their second and on both sides of a minute that drops
// frame labels. One test a rate, so that the encoding spreads over shards.
class ClipFrames : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(ClipFrames, TheTimecodeOfEveryClipNamesItsFirstPicture)
{
    const RateCase &c = GetParam();
    QTemporaryDir dir;
    const MediaItem m = numberedItem(c);
    const QString proxy = numberedProxy(dir.path(), c);
    const qint64 startFrames = Timecode::frames(c.startTimecode, c.rate).value_or(0);
    const qint64 n = c.rate.nominal();
    // Frames at the start, the middle and the end of a second, one
    // selection starting inside its frame rather than at its start.
    // (2n - 1 is a leading picture of the key frame at 2n.) And one
    // starting half a millisecond before a key frame: its frame is the
    // one before the key frame.
    qint64 next = 0;
    for (const qint64 k : keyframes(proxy, c.rate))
        if (k > n + n / 2 && (next == 0 || k < next))
            next = k;
    ASSERT_GT(next, 0);
    const QList<std::pair<qint64, double>> starts{{n + n / 3, 0},
                                                  {2 * n - 1, 0},
                                                  {2 * n + 5, 0.6},
                                                  {2 * n + n / 2 + 1, 0},
                                                  {next - 1, 1 - 0.0005 * c.rate.perSecond()}};
    for (const auto &[frame, phase] : starts) {
        const double start = (double(frame) + phase) * c.rate.den / c.rate.num;
        for (const bool burnIn : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 fps, frame %2, %3")
                             .arg(c.rate.label())
                             .arg(frame)
                             .arg(burnIn ? QStringLiteral("burn-in") : QStringLiteral("copy"))
                             .toStdString());
            const QString out = dir.filePath(QStringLiteral("clip-%1-%2.mov").arg(frame).arg(burnIn));
            valueOf(await(ClipExporter::perform(m, proxy, out, start, start + 0.3, burnIn, {}),
                          std::chrono::seconds(120)));
            const QByteArray picture = grayPicture(out);
            const int shown = frameNumber(picture);
            ASSERT_GE(shown, 0);
            if (burnIn)
                EXPECT_EQ(shown, frame); // re-encoded from the selection's own frame
            else
                EXPECT_LE(shown, frame); // copied from the key frame before it
            const QString expected = Timecode::string(startFrames + shown, c.rate);
            EXPECT_EQ(trackTimecode(out), expected);
            if (burnIn && frame == 2 * n + 5) {
                // The drawn digits are closest to the picture's own timecode.
                const QByteArray lower = lowerPart(picture);
                const double own = meanDifference(lower, drawn(m, shown, dir.path()));
                EXPECT_LT(own, meanDifference(lower, drawn(m, shown - 1, dir.path())));
                EXPECT_LT(own, meanDifference(lower, drawn(m, shown + 1, dir.path())));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRate, ClipFrames,
                         ::testing::Values(RateCase{{24000, 1001, false}, QStringLiteral("10:00:00:00")},
                                           RateCase{{25, 1, false}, QStringLiteral("09:59:59:00")},
                                           RateCase{{30000, 1001, true}, QStringLiteral("00:00:58;00")},
                                           RateCase{{60000, 1001, true}, QStringLiteral("01:09:58;00")}),
                         [](const ::testing::TestParamInfo<RateCase> &info) {
                             return QStringLiteral("Fps%1_%2").arg(info.param.rate.num).arg(info.param.rate.den).toStdString();
                         });

} // namespace
