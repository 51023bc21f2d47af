#include "CutMedia.h"

#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace CutMedia {

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QString publish(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + name);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + partial.toStdString());
    file.close();
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot publish " + path.toStdString());
    return path;
}

} // namespace

QString whole(const QString &dir, Index index)
{
    const bool first = index == Index::First;
    const QString path = QDir(dir).filePath(first ? QStringLiteral("index-first.mp4") : QStringLiteral("index-last.mp4"));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(dir);
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + QFileInfo(path).fileName());
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=160x120:rate=25:duration=10"), QStringLiteral("-i"),
                     TestMedia::voice(dir), QStringLiteral("-filter_complex"),
                     QStringLiteral("[1:a]aresample=48000,apad,atrim=0:10[a]"), QStringLiteral("-map"),
                     QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:v"),
                     QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                     QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                     QStringLiteral("-b:a"), QStringLiteral("96k"), QStringLiteral("-t"), QStringLiteral("10")};
    if (first)
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    args << QStringLiteral("-f") << QStringLiteral("mp4") << partial;
    TestMedia::run(QStringLiteral("ffmpeg"), args);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot publish " + path.toStdString());
    return path;
}

QString cut(const QString &dir, Index index, int percent)
{
    const QByteArray bytes = bytesOf(whole(dir, index));
    const QString name = QStringLiteral("%1-cut%2.mp4")
                             .arg(index == Index::First ? QStringLiteral("index-first") : QStringLiteral("index-last"))
                             .arg(percent);
    return publish(dir, name, bytes.left(bytes.size() * percent / 100));
}

QString damaged(const QString &dir)
{
    QByteArray bytes = bytesOf(whole(dir, Index::First));
    // A fixed noise: the same damage on every run.
    quint32 state = 2463534242u;
    for (qsizetype i = bytes.size() * 40 / 100; i < bytes.size() * 60 / 100; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xFF);
    }
    return publish(dir, QStringLiteral("damaged-middle.mp4"), bytes);
}

} // namespace CutMedia
