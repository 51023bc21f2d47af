/*
 * Builds 10-second MP4 test clips with ffmpeg from a generated test picture and the test voice,
 * with the index placed first or last. whole() makes each variant once and reuses it. cut() and
 * damaged() derive their files from those bytes and publish them into the same folder.
 */
#include "CutMedia.h"

#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace CutMedia {

QString whole(const QString &dir, Index index)
{
    const bool first = index == Index::First;
    const QString path = QDir(dir).filePath(first ? QStringLiteral("index-first.mp4") : QStringLiteral("index-last.mp4"));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(dir);
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + QFileInfo(path).fileName());
    // testsrc2 supplies the video; the voice is resampled, padded and trimmed to 10 s, and -g 25
    // puts a keyframe every second at 25 fps.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=160x120:rate=25:duration=10"), QStringLiteral("-i"),
                     TestMedia::voice(dir), QStringLiteral("-filter_complex"),
                     QStringLiteral("[1:a]aresample=48000,apad,atrim=0:10[a]"), QStringLiteral("-map"),
                     QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:v"),
                     QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                     QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                     QStringLiteral("-b:a"), QStringLiteral("96k"), QStringLiteral("-t"), QStringLiteral("10")};
    // +faststart moves the index ahead of the media data; without it ffmpeg leaves it at the end.
    if (first)
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    args << QStringLiteral("-f") << QStringLiteral("mp4") << partial;
    TestMedia::run(QStringLiteral("ffmpeg"), args);
    // The rename publishes the file only once ffmpeg has finished, as in CutAudio.
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot publish " + path.toStdString());
    return path;
}

QString cut(const QString &dir, Index index, int percent)
{
    const QByteArray bytes = TestMedia::bytesOf(whole(dir, index));
    const QString name = QStringLiteral("%1-cut%2.mp4")
                             .arg(index == Index::First ? QStringLiteral("index-first") : QStringLiteral("index-last"))
                             .arg(percent);
    // The cut keeps the leading bytes, so an index-last file loses its index at any percent below
    // 100.
    return TestMedia::publish(dir, name, bytes.left(bytes.size() * percent / 100));
}

QString damaged(const QString &dir)
{
    QByteArray bytes = TestMedia::bytesOf(whole(dir, Index::First));
    // A fixed noise: the same damage on every run.
    quint32 state = 2463534242u;
    // Overwrites bytes from 40 % up to 60 % of the size: with 1,000,000 bytes, indices 400,000 to
    // 599,999.
    for (qsizetype i = bytes.size() * 40 / 100; i < bytes.size() * 60 / 100; ++i) {
        // Three xorshift steps on a 32-bit state; the low byte of each new state is written.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xFF);
    }
    return TestMedia::publish(dir, QStringLiteral("damaged-middle.mp4"), bytes);
}

} // namespace CutMedia
