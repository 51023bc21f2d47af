// A burnt-in clip across midnight: the timecode drawn into its pictures
// starts again at hour 00, as the transcript and the player count, and
// never reads hour 24. Read back from the real clip's pictures.
#include "export/ClipExporter.h"
#include "model/FrameRate.h"
#include "pipeline/ToolProcess.h"

#include "Await.h"
#include "GrayPictures.h"
#include "TestMedia.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {


// Picture `index` of a movie, the lower half (where the timecode is drawn).
QByteArray lowerHalf(const QString &movie, int index)
{
    // A picture of any other size gives an empty array rather than half of something that is not a
    // whole picture.
    const QByteArray gray = grayPicture(movie, index);
    return gray.size() == kPictureWidth * kPictureHeight ? gray.mid(kPictureWidth * kPictureHeight / 2) : QByteArray();
}

// `text` drawn as the clip draws its timecode, on a black picture.
QByteArray drawnText(const QString &text, const FrameRate &rate, const QString &dir)
{
    // Colons and semicolons are escaped because ffmpeg's filter syntax reads ':' as the separator
    // between options and ';' as the separator between chains; for example "23:59:59;05" becomes
    // "23\:59\:59\;05" inside the quoted text.
    QString escaped = text;
    escaped.replace(QLatin1Char(':'), QStringLiteral("\\:")).replace(QLatin1Char(';'), QStringLiteral("\\;"));
    // Each text gets its own reference file, so the several drawings in one case don't overwrite
    // each other; the colons are swapped on a copy, leaving `text` itself unchanged: "23:59:59:00"
    // gives "text-23-59-59-00.mkv".
    const QString path = QDir(dir).filePath(QStringLiteral("text-%1.mkv").arg(QString(text).replace(u':', u'-')));
    // These drawtext settings stand for the clip's own burn-in; the comparisons below only measure
    // the digits if font, size, box and position are the same as the exporter's.
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=black:s=%1x%2:r=%3/%4:d=0.1")
                        .arg(kPictureWidth)
                        .arg(kPictureHeight)
                        .arg(rate.num)
                        .arg(rate.den),
                    QStringLiteral("-vf"),
                    QStringLiteral("drawtext=fontfile=") + Tools::burnInFont() + QStringLiteral(":text='") + escaped
                        + QStringLiteral("':fontsize=h/16:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=10"
                                         ":x=(w-tw)/2:y=h-th-28"),
                    QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                    path});
    // The reference movie holds a single picture, so picture 0 is the drawn text.
    return lowerHalf(path, 0);
}

// A black 3 s proxy made as processing makes them, starting at `timecode`.
QString blackProxy(const QString &dir, const FrameRate &rate, const QString &timecode)
{
    // The rate as "num/den" serves both the black source and the output's -r, so the proxy's
    // frames fall on exactly that rate.
    const QString r = QStringLiteral("%1/%2").arg(rate.num).arg(rate.den);
    const QString path = QDir(dir).filePath(QStringLiteral("proxy-%1-%2.mov").arg(rate.num).arg(rate.den));
    // -timecode gives the proxy a timecode track starting at the same label as the item's
    // startTimecode; the pictures are plain black, so the fastest preset is enough.
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=black:s=%1x%2:r=%3:d=3").arg(kPictureWidth).arg(kPictureHeight).arg(r),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=f=440:d=3"), QStringLiteral("-r"), r, QStringLiteral("-c:v"),
                    QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                    QStringLiteral("-x265-params"), QStringLiteral("log-level=error"), QStringLiteral("-tag:v"),
                    QStringLiteral("hvc1"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-timecode"),
                    timecode, QStringLiteral("-shortest"), path});
    return path;
}

} // namespace

TEST(ClipMidnight, ABurntInClipAcrossMidnightNeverReadsHour24)
{
    // One non-drop rate and one drop-frame rate (the ';' separator), both starting two seconds
    // before midnight.
    const struct {
        FrameRate rate;
        QString start;
    } cases[] = {
        {{25, 1, false}, QStringLiteral("23:59:58:00")},
        {{30000, 1001, true}, QStringLiteral("23:59:58;00")},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate.label().toStdString());
        MediaItem m;
        m.name = QStringLiteral("Night.mxf");
        m.info.videoCodec = QStringLiteral("hevc");
        m.rate = c.rate;
        m.startTimecode = c.start;
        m.proxyFileName = QStringLiteral("proxy.mov");
        const QString proxy = blackProxy(dir.path(), c.rate, c.start);
        // Named by rate numerator (25 or 30000), so the two cases write different clips into the
        // same directory.
        const QString out = dir.filePath(QStringLiteral("clip-%1.mov").arg(c.rate.num));
        // From a second before midnight to almost a second after it.
        valueOf(await(ClipExporter::perform(m, proxy, out, 1.05, 2.9, true, {}), std::chrono::seconds(120)));

        // An unparsable start becomes -1 and fails the assertion, instead of silently counting as
        // frame 0.
        const qint64 startFrames = Timecode::frames(c.start, c.rate).value_or(-1);
        ASSERT_GE(startFrames, 0);
        // The frame the clip begins on, from the exporter's start of the frame holding 1.05 s,
        // converted back and rounded: 1,040,000 µs at 25/1 gives 26.
        const qint64 first = std::llround(double(ClipExporter::frameStartMicros(c.rate, 1.05)) / 1e6 * c.rate.num
                                          / c.rate.den);
        // The clip's first picture, before midnight, and one well after it.
        int after = 0;
        // Steps forward until the label reads 00:00:00 with a frame field of at least 15, well
        // clear of the frames at midnight, and fails past 60 frames. At 25 fps from 23:59:58:00
        // with first = 26: 23:59:59:01, then 24 frames later 00:00:00:00, so after ends at 39
        // (00:00:00:15).
        while (!Timecode::string(startFrames + first + after, c.rate).startsWith(QLatin1String("00:00:00")) ||
               Timecode::string(startFrames + first + after, c.rate).right(2).toInt() < 15)
            ASSERT_LT(++after, 60);
        const QString before = Timecode::string(startFrames + first, c.rate);
        const QString past = Timecode::string(startFrames + first + after, c.rate);
        // If the first picture is not in the last second before midnight, the clip does not cross
        // midnight and the rest proves nothing.
        ASSERT_TRUE(before.startsWith(QLatin1String("23:59:59"))) << before.toStdString();

        // The first picture must look more like its own label than like the same label one second
        // earlier; mid(8) keeps the separator and frame field, so "23:59:59:01" is also drawn as
        // "23:59:58:01".
        const QByteArray firstPicture = lowerHalf(out, 0);
        EXPECT_LT(meanDifference(firstPicture, drawnText(before, c.rate, dir.path())),
                  meanDifference(firstPicture, drawnText(QStringLiteral("23:59:58") + before.mid(8), c.rate, dir.path())))
            << before.toStdString();
        // Picture `after` of the clip is assumed to show frame first + after, since the clip
        // starts on frame first.
        const QByteArray picture = lowerHalf(out, after);
        const double asCounted = meanDifference(picture, drawnText(past, c.rate, dir.path()));
        // The same label with hour 24 instead of 00, e.g. "24:00:00:15"; the picture must be
        // closer to the 00 form.
        const double hour24 = meanDifference(picture, drawnText(QStringLiteral("24") + past.mid(2), c.rate, dir.path()));
        EXPECT_LT(asCounted, hour24) << past.toStdString();
    }
}
