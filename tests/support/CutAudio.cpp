/*
 * Builds 10-second test sound files with ffmpeg, and truncated copies of them, in a given folder.
 * whole() makes the full file once and reuses it on later calls. cut() and withoutLastPage()
 * derive their files from those bytes and hand them to TestMedia::publish.
 */
#include "CutAudio.h"

#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace CutAudio {

namespace {

QString baseName(Kind kind)
{
    switch (kind) {
    case Kind::Opus:
        return QStringLiteral("voice-opus");
    case Kind::Vorbis:
        return QStringLiteral("voice-vorbis");
    case Kind::Wav:
        // Wav leaves the switch and takes the return below it.
        break;
    }
    return QStringLiteral("voice-wav");
}

QString suffix(Kind kind)
{
    return kind == Kind::Wav ? QStringLiteral(".wav") : QStringLiteral(".ogg");
}

} // namespace

QString whole(const QString &dir, Kind kind)
{
    const QString name = baseName(kind) + suffix(kind);
    const QString path = QDir(dir).filePath(name);
    // A file made by an earlier call or run is reused as it is.
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(dir);
    // ffmpeg writes to a "making-" name that is renamed only on success, so an interrupted run
    // never leaves a half-made file under the final name.
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + name);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-i"), TestMedia::voice(dir), QStringLiteral("-af"),
                     QStringLiteral("aresample=48000,apad,atrim=0:10"), QStringLiteral("-ac"), QStringLiteral("1")};
    switch (kind) {
    case Kind::Opus:
        args << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-f") << QStringLiteral("ogg");
        break;
    case Kind::Vorbis:
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis") << QStringLiteral("-f") << QStringLiteral("ogg");
        break;
    case Kind::Wav:
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << QStringLiteral("-f") << QStringLiteral("wav");
        break;
    }
    args << partial;
    TestMedia::run(QStringLiteral("ffmpeg"), args);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot publish " + path.toStdString());
    return path;
}

QString cut(const QString &dir, Kind kind, int percent)
{
    // Keeps size * percent / 100 bytes: with 100,000 bytes and 37 %, the first 37,000.
    const QByteArray bytes = TestMedia::bytesOf(whole(dir, kind));
    return TestMedia::publish(dir, baseName(kind) + QStringLiteral("-cut%1").arg(percent) + suffix(kind),
                   bytes.left(bytes.size() * percent / 100));
}

QString withoutLastPage(const QString &dir, Kind kind)
{
    const QByteArray bytes = TestMedia::bytesOf(whole(dir, kind));
    // "OggS" begins every Ogg page, so the last match is where the final page starts; cutting
    // there keeps only whole pages.
    const qsizetype last = bytes.lastIndexOf("OggS");
    // Zero or less means no page found or only the first page, and a WAV has no pages at all.
    if (kind == Kind::Wav || last <= 0)
        throw std::runtime_error("not an Ogg file");
    return TestMedia::publish(dir, baseName(kind) + QStringLiteral("-lastpage") + suffix(kind), bytes.left(last));
}

} // namespace CutAudio
