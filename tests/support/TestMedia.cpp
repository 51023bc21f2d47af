/*
 * Generates the shared media fixtures with external programs and provides the file helpers
 * MediaKinds builds on. Each public maker goes through make(), which returns an existing file at
 * once and otherwise has a lambda write a "making-" file that is renamed into place, so a
 * half-written file never carries the final name. Most fixtures start from voice(), called with
 * the same folder so it is made first and shared. Every helper throws std::runtime_error on
 * failure.
 */
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace TestMedia {

namespace {

using Maker = void (*)(const QString &dir, const QString &path);

// Makes the file once: written under a temporary name, renamed when complete.
QString make(const QString &dir, const QString &name, Maker maker)
{
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + name);
    // A maker fails by throwing, which skips the rename; ffmpeg's -y lets the next attempt
    // overwrite the leftover partial file.
    maker(dir, partial);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot publish test media " + name.toStdString());
    return path;
}

void ffmpeg(QStringList arguments)
{
    // Prepending in reverse leaves the arguments starting -hide_banner -y -loglevel error, ahead
    // of every input and output.
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-loglevel"));
    arguments.prepend(QStringLiteral("-y"));
    arguments.prepend(QStringLiteral("-hide_banner"));
    run(QStringLiteral("ffmpeg"), arguments);
}

QStringList lavfi(const QString &graph)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph};
}

} // namespace

QString sharedDir()
{
    // One temporary folder per process, made on the first call and removed with its contents when
    // the static is destroyed at exit.
    static QTemporaryDir dir;
    return dir.path();
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Input is the null device so no program can wait on the test's terminal; a two-minute
    // timeout, a crash or a nonzero exit each throws with the program's error text.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // Failing to open throws instead of returning empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QString publish(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    // An existing file wins and its bytes are not compared, so callers must give different
    // contents different names.
    if (QFileInfo::exists(path))
        return path;
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + name);
    QFile file(partial);
    // A short write counts as failure, so a partial file is never renamed into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + partial.toStdString());
    file.close();
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot publish " + path.toStdString());
    return path;
}

QString voice(const QString &dir)
{
    return make(dir, QStringLiteral("voice.wav"), [](const QString &, const QString &path) {
        // espeak-ng at 160 words per minute writes the English sentence as a WAV straight to the
        // partial path.
        run(QStringLiteral("espeak-ng"),
            {QStringLiteral("-v"), QStringLiteral("en"), QStringLiteral("-s"), QStringLiteral("160"),
             QStringLiteral("-w"), path,
             QStringLiteral("Hello, this is a short interview about the river and the old town.")});
    });
}

QString dropFrameMov(const QString &dir)
{
    return make(dir, QStringLiteral("dropframe.mov"), [](const QString &d, const QString &path) {
        // Video at 30000/1001 frames per second, 4 s long, is input 0; the voice is input 1 and a
        // silent stereo 48 kHz source input 2.
        QStringList args = lavfi(QStringLiteral("testsrc2=size=320x180:rate=30000/1001:duration=4"));
        args << QStringLiteral("-i") << voice(d);
        args << lavfi(QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000"));
        // The 4 s voice goes left with the right channel silent, the cut silent source becomes a
        // second audio track, and the semicolon in the timecode marks it drop-frame.
        args << QStringLiteral("-filter_complex")
             << QStringLiteral("[1:a]aresample=48000,apad,atrim=0:4,pan=stereo|c0=c0|c1=0*c0[voice];"
                               "[2:a]atrim=0:4[quiet]")
             << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("[voice]")
             << QStringLiteral("-map") << QStringLiteral("[quiet]") << QStringLiteral("-c:v") << QStringLiteral("libx264")
             << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le")
             << QStringLiteral("-timecode") << QStringLiteral("10:00:00;00") << QStringLiteral("-t")
             << QStringLiteral("4") << QStringLiteral("-f") << QStringLiteral("mov") << path;
        ffmpeg(args);
    });
}

QString interlaced25(const QString &dir)
{
    return make(dir, QStringLiteral("interlaced25.mov"), [](const QString &d, const QString &path) {
        // One second of 1920x1080 bars at 25 fps; setfield, +ilme+ildct and tff=1 mark and encode
        // the picture as interlaced, top field first.
        QStringList args = lavfi(QStringLiteral("smptehdbars=size=1920x1080:rate=25:duration=1"));
        args << QStringLiteral("-i") << voice(d);
        args << QStringLiteral("-filter_complex")
             << QStringLiteral("[0:v]setfield=tff[v];[1:a]aresample=48000,apad,atrim=0:1,pan=stereo|c0=c0|c1=c0[a]")
             << QStringLiteral("-map") << QStringLiteral("[v]") << QStringLiteral("-map") << QStringLiteral("[a]")
             << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-flags") << QStringLiteral("+ilme+ildct")
             << QStringLiteral("-x264opts") << QStringLiteral("tff=1") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-timecode")
             << QStringLiteral("01:00:00:00") << QStringLiteral("-t") << QStringLiteral("1") << QStringLiteral("-f")
             << QStringLiteral("mov") << path;
        ffmpeg(args);
    });
}

QString audioWav(const QString &dir)
{
    return make(dir, QStringLiteral("audio.wav"), [](const QString &d, const QString &path) {
        // The voice resampled to 48 kHz and copied into both channels of a 16-bit PCM WAV.
        ffmpeg({QStringLiteral("-i"), voice(d), QStringLiteral("-af"),
                QStringLiteral("aresample=48000,pan=stereo|c0=c0|c1=c0"), QStringLiteral("-c:a"),
                QStringLiteral("pcm_s16le"), QStringLiteral("-f"), QStringLiteral("wav"), path});
    });
}

QString audioMp3(const QString &dir)
{
    return make(dir, QStringLiteral("audio.mp3"), [](const QString &d, const QString &path) {
        ffmpeg({QStringLiteral("-i"), voice(d), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-f"), QStringLiteral("mp3"), path});
    });
}

QString audioM4a(const QString &dir)
{
    return make(dir, QStringLiteral("audio.m4a"), [](const QString &d, const QString &path) {
        ffmpeg({QStringLiteral("-i"), voice(d), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                QStringLiteral("64k"), QStringLiteral("-f"), QStringLiteral("ipod"), path});
    });
}

QString broadcastWav(const QString &dir)
{
    return make(dir, QStringLiteral("bwf.wav"), [](const QString &d, const QString &path) {
        // write_bext adds a broadcast extension chunk whose time reference counts samples, so
        // 172800000 at 48000 Hz puts the start at 3600 s, one hour.
        ffmpeg({QStringLiteral("-i"), voice(d), QStringLiteral("-af"), QStringLiteral("aresample=48000"),
                QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-write_bext"), QStringLiteral("1"),
                QStringLiteral("-metadata"), QStringLiteral("time_reference=172800000"), QStringLiteral("-f"),
                QStringLiteral("wav"), path});
    });
}

QString sixChannel(const QString &dir)
{
    return make(dir, QStringLiteral("sixchannel.wav"), [](const QString &d, const QString &path) {
        // Six 48 kHz channels in 5.1 order with the voice only in the third, the front centre, and
        // the other five zeroed.
        ffmpeg({QStringLiteral("-i"), voice(d), QStringLiteral("-af"),
                QStringLiteral("aresample=48000,pan=5.1|c0=0*c0|c1=0*c0|c2=c0|c3=0*c0|c4=0*c0|c5=0*c0"),
                QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"), QStringLiteral("wav"), path});
    });
}

QString silence(const QString &dir)
{
    return make(dir, QStringLiteral("silence.wav"), [](const QString &, const QString &path) {
        QStringList args = lavfi(QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000"));
        args << QStringLiteral("-t") << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le")
             << QStringLiteral("-f") << QStringLiteral("wav") << path;
        ffmpeg(args);
    });
}

QString interview(const QString &dir)
{
    return make(dir, QStringLiteral("interview.mov"), [](const QString &, const QString &path) {
        // The script gets the partial path as its only argument and must write the movie there.
        run(QStringLiteral("bash"), {QStringLiteral(PALOMET_SOURCE_DIR "/scripts/make-interview"), path});
    });
}

} // namespace TestMedia
