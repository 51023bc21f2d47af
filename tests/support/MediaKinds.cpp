/*
 * Builds one test file per media kind from a single synthetic sound, caches it in the caller's
 * folder, and derives truncated and corrupted copies from it. whole() pairs a kind's Recipe with
 * its Kind by name. When the cached file is absent, make() renders the sound through sound(), adds
 * a generated picture for video kinds, and encodes to a temporary file or through a pipe with
 * piped(). cut(), cutBetween() and damaged() start from whole()'s bytes and publish under names
 * carrying kind, percent and suffix, because publish keeps the first file written under each name.
 */
#include "MediaKinds.h"

#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace MediaKinds {

namespace {

// Put before each ffmpeg call here: only errors reach standard error, which the exceptions quote,
// and -y overwrites a partial file left by an interrupted run instead of prompting.
QStringList quiet()
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
}

// The sound every kind is made from: 6 s of the voice, 44.1 kHz mono.
QString sound(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("kinds-sound.wav"));
    if (!QFileInfo::exists(path)) {
        const QString partial = QDir(dir).filePath(QStringLiteral("making-kinds-sound.wav"));
        // apad pads the voice with endless silence and atrim keeps its first 6 s, so the result is
        // exactly 6 s whatever the voice's length; its mono 16-bit 44.1 kHz format is what make()
        // tells sox to expect.
        TestMedia::run(QStringLiteral("ffmpeg"), quiet() << QStringLiteral("-i") << TestMedia::voice(dir)
                                                         << QStringLiteral("-af")
                                                         << QStringLiteral("aresample=44100,apad,atrim=0:6")
                                                         << QStringLiteral("-ac") << QStringLiteral("1")
                                                         << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le")
                                                         << partial);
        QFile::rename(partial, path);
    }
    return path;
}

// A writer's standard output through a real pipe (it cannot go back), fed
// by `feeder`'s output when there is one (set up to write into `process`).
QByteArray piped(QProcess &process, const QString &program, const QStringList &args, QProcess *feeder = nullptr)
{
    // Without a feeder, input is the null device so the writer cannot wait on the test's own
    // input; with one, the feeder was wired to this process's input before it started.
    if (!feeder)
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    // Read while it writes: a full pipe would stop both.
    const bool ended = process.waitForFinished(120000);
    if (feeder && !feeder->waitForFinished(120000))
        throw std::runtime_error("the feeding program did not end");
    // A crash, a timeout or a nonzero exit throws with the writer's error text.
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QStringLiteral(" failed: ")
                                  + QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
    return process.readAllStandardOutput();
}

// `pipe` makes the encoder write to standard output, where it cannot seek back to complete its
// header; `suffix` ends the cached file's name and every derived file's name.
struct Recipe {
    const char *name;
    const char *suffix;
    bool pipe;
    QStringList encoding; // after the inputs
};

// Built once; `words` splits on single spaces, so no option value may contain one. wav-sox-pipe
// needs no options since make() builds its sox chain by hand.
const QList<Recipe> &recipes()
{
    const auto words = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
    static const QList<Recipe> list{
        {"wav", ".wav", false, words("-c:a pcm_s16le -f wav")},
        {"wav-pipe", ".wav", true, words("-c:a pcm_s16le -f wav")},
        {"wav24-pipe", ".wav", true, words("-ac 2 -c:a pcm_s24le -f wav")},
        {"wav-sox-pipe", ".wav", true, {}},
        {"flac", ".flac", false, words("-c:a flac -f flac")},
        {"flac-pipe", ".flac", true, words("-c:a flac -f flac")},
        {"mp3", ".mp3", false, words("-c:a libmp3lame -b:a 64k -f mp3")},
        {"mp3-vbr", ".mp3", false, words("-c:a libmp3lame -q:a 4 -write_xing 0 -f mp3")},
        {"mp3-vbr-silence", ".mp3", false, words("-c:a libmp3lame -q:a 4 -write_xing 0 -f mp3")},
        {"mp3-pipe", ".mp3", true, words("-c:a libmp3lame -q:a 4 -f mp3")},
        {"aac", ".aac", false, words("-c:a aac -b:a 96k -f adts")},
        {"m4a", ".m4a", false, words("-c:a aac -b:a 96k -movflags +faststart -f mp4")},
        {"opus", ".ogg", false, words("-c:a libopus -f ogg")},
        {"mp4", ".mp4", false,
         words("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart -f mp4")},
        {"mp4-pipe", ".mp4", true,
         words("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 96k "
               "-movflags frag_keyframe+empty_moov -f mp4")},
        {"mov", ".mov", false,
         words("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart -f mov")},
        {"mkv", ".mkv", false, words("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -f matroska")},
        {"mkv-pipe", ".mkv", true,
         words("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -f matroska")},
        {"webm", ".webm", false, words("-c:v libvpx -deadline realtime -b:v 200k -c:a libopus -f webm")},
        {"ts", ".ts", false, words("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -f mpegts")},
        {"m2ts", ".m2ts", false,
         words("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a ac3 -b:a 96k -f mpegts -mpegts_m2ts_mode 1")},
        {"au", ".au", false, words("-c:a pcm_s16be -f au")},
        {"au-pipe", ".au", true, words("-c:a pcm_s16be -f au")},
        {"rf64", ".wav", false, words("-c:a pcm_s16le -rf64 always -f wav")},
        {"ac3", ".ac3", false, words("-c:a ac3 -b:a 96k -f ac3")},
    };
    return list;
}

const Recipe &recipe(const QString &name)
{
    for (const Recipe &r : recipes())
        if (name == QLatin1String(r.name))
            return r;
    throw std::runtime_error("no such kind: " + name.toStdString());
}

QByteArray make(const QString &dir, const Recipe &r)
{
    const QString name = QString::fromLatin1(r.name);
    const Kind &k = kind(name);
    const QString voice = sound(dir);
    if (name == QLatin1String("wav-sox-pipe")) {
        // sox fed raw samples from a pipe knows no length to write.
        QProcess raw;
        QProcess sox;
        raw.setStandardInputFile(QProcess::nullDevice());
        // raw's output is joined to sox's input before raw starts; raw PCM carries no format, so
        // sox's -r 44100 -e signed -b 16 -c 1 restate what sound() wrote and the s16le below
        // produces.
        raw.setStandardOutputProcess(&sox);
        raw.start(QStringLiteral("ffmpeg"), quiet() << QStringLiteral("-i") << voice << QStringLiteral("-f")
                                                    << QStringLiteral("s16le") << QStringLiteral("pipe:1"));
        return piped(sox, QStringLiteral("sox"),
                     QString::fromLatin1("-t raw -r 44100 -e signed -b 16 -c 1 - -t wav -").split(u' '), &raw);
    }
    QStringList args = quiet();
    // Input 0 is 4 s of silence at the sound's rate and layout, input 1 the 6 s sound; concat
    // makes one 10 s audio stream, the 10.0 its Kind records.
    if (name == QLatin1String("mp3-vbr-silence"))
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("anullsrc=r=44100:cl=mono:d=4") << QStringLiteral("-i") << voice
             << QStringLiteral("-filter_complex") << QStringLiteral("[0][1]concat=n=2:v=0:a=1");
    else
        args << QStringLiteral("-i") << voice;
    if (k.video) {
        // Matroska's and WebM's picture outlasts the sound by 5 s.
        const bool longer = name.startsWith(QLatin1String("mkv")) || name == QLatin1String("webm");
        // The picture becomes input 1 and the maps take only its video and only the sound's audio;
        // 11 s or 6 s matches Kind.seconds, and nothing stops the output at the shorter stream.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(longer ? 11 : 6)
             << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-map") << QStringLiteral("0:a");
    }
    args << r.encoding;
    // Piped kinds write to pipe:1 and return what piped() captured, without touching disk.
    if (r.pipe) {
        QProcess writer;
        return piped(writer, QStringLiteral("ffmpeg"), args << QStringLiteral("pipe:1"));
    }
    // Other kinds are written to a temporary file that is read back and removed; whole() publishes
    // the bytes under the kind's own name.
    const QString partial = QDir(dir).filePath(QStringLiteral("making-kind") + QString::fromLatin1(r.suffix));
    TestMedia::run(QStringLiteral("ffmpeg"), args << partial);
    const QByteArray bytes = TestMedia::bytesOf(partial);
    QFile::remove(partial);
    return bytes;
}

} // namespace

// Initialisers follow Kind's field order: name, seconds, promised, then cutTold and video where
// they differ from true and false.
const QList<Kind> &all()
{
    static const QList<Kind> list{
        {"wav", 6.0, 6.0},
        // A WAV written to a pipe names no size: cut, it cannot tell.
        {"wav-pipe", 6.0, std::nullopt, false},
        {"wav24-pipe", 6.0, std::nullopt, false},
        {"wav-sox-pipe", 6.0, std::nullopt, false},
        {"flac", 6.0, 6.0},
        {"flac-pipe", 6.0, std::nullopt},
        // The Info header names the frames of a constant-rate file.
        {"mp3", 6.0, 6.034},
        {"mp3-vbr", 6.0, std::nullopt},
        {"mp3-vbr-silence", 10.0, std::nullopt},
        {"mp3-pipe", 6.0, std::nullopt},
        {"aac", 6.0, std::nullopt},
        {"m4a", 6.0, 6.0},
        {"opus", 6.0, std::nullopt},
        {"mp4", 6.0, 6.0, true, true},
        {"mp4-pipe", 6.0, std::nullopt, true, true},
        {"mov", 6.0, 6.0, true, true},
        {"mkv", 11.0, std::nullopt, true, true},
        {"mkv-pipe", 11.0, std::nullopt, true, true},
        {"webm", 11.0, std::nullopt, true, true},
        // A transport stream's length is its timestamps', what is there.
        {"ts", 6.0, std::nullopt, true, true},
        {"m2ts", 6.0, std::nullopt, true, true},
        {"au", 6.0, 6.0},
        // An AU written to a pipe names no size: cut, it cannot tell.
        {"au-pipe", 6.0, std::nullopt, false},
        {"rf64", 6.0, 6.0},
        // ffprobe only ever estimates a raw AC-3 stream's length.
        {"ac3", 6.0, std::nullopt, false},
    };
    return list;
}

const Kind &kind(const QString &name)
{
    for (const Kind &k : all())
        if (name == QLatin1String(k.name))
            return k;
    throw std::runtime_error("no such kind: " + name.toStdString());
}

QString whole(const QString &dir, const QString &name)
{
    const Recipe &r = recipe(name);
    const QString file = QStringLiteral("kind-") + name + QString::fromLatin1(r.suffix);
    // A cached file is returned as is, without checking it against the current recipe.
    if (const QString path = QDir(dir).filePath(file); QFileInfo::exists(path))
        return path;
    QDir().mkpath(dir);
    return TestMedia::publish(dir, file, make(dir, r));
}

QString cut(const QString &dir, const QString &name, int percent)
{
    const QByteArray bytes = TestMedia::bytesOf(whole(dir, name));
    qsizetype at = bytes.size() * percent / 100;
    // A transport stream torn inside a packet: one cut between two packets
    // is cutBetween's case.
    const qsizetype packet = name == QLatin1String("m2ts") ? 192 : name == QLatin1String("ts") ? 188 : 0;
    // An offset exactly on a packet boundary moves on half a packet, so this cut always tears one:
    // 188000 bytes at 50 % give 94000, which is 500 packets of 188, and become 94094.
    if (packet > 0 && at % packet == 0)
        at += packet / 2;
    return TestMedia::publish(dir, QStringLiteral("kind-%1-cut%2%3").arg(name).arg(percent).arg(QString::fromLatin1(recipe(name).suffix)),
                              bytes.left(at));
}

namespace {

// Where the units of a file begin (frames, pages, clusters, fragments, PES
// packets, samples), in order.
QList<qint64> boundaries(const QString &path, const QString &name)
{
    const QByteArray bytes = TestMedia::bytesOf(path);
    QList<qint64> found;
    // Records each match of `mark` moved back `back` bytes, dropping matches too near the start to
    // move back; searching on from at + 1 also finds overlapping matches.
    const auto every = [&](const QByteArray &mark, qint64 back) {
        for (qsizetype at = bytes.indexOf(mark); at >= 0; at = bytes.indexOf(mark, at + 1))
            if (at >= back)
                found.append(at - back);
    };
    if (name == QLatin1String("opus")) {
        every("OggS", 0);
    } else if (name.startsWith(QLatin1String("mkv")) || name == QLatin1String("webm")) {
        every(QByteArray("\x1F\x43\xB6\x75"), 0);
    } else if (name == QLatin1String("mp4-pipe")) {
        // An MP4 box's 4-byte size comes before its type, so each fragment starts 4 bytes before
        // the moof it is found by.
        every("moof", 4);
    } else if (name.contains(QLatin1String("wav")) || name.startsWith(QLatin1String("au"))) {
        // Whole sample frames after the header (the data's start is even).
        const qint64 frame = name == QLatin1String("wav24-pipe") ? 6 : 2;
        for (qint64 at = 4096; at < bytes.size(); at += frame * 64)
            found.append(at);
    } else {
        // The packets' positions, as ffprobe reads them.
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-show_entries"), QStringLiteral("packet=pos"),
                                                QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
        if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
            throw std::runtime_error("ffprobe could not list the packets of " + path.toStdString());
        for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
            bool ok = false;
            // Lines that don't parse as a number, such as the empty last one, are skipped.
            const qint64 at = line.trimmed().split(',').value(0).toLongLong(&ok);
            if (ok)
                found.append(at);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

QString cutBetween(const QString &dir, const QString &name, int percent)
{
    const QString source = whole(dir, name);
    const QByteArray bytes = TestMedia::bytesOf(source);
    // Same rounded-down offset as cut(); a boundary exactly at it is used as the cut point, and
    // the first boundary past it otherwise.
    const qint64 from = bytes.size() * percent / 100;
    for (const qint64 at : boundaries(source, name))
        if (at >= from)
            return TestMedia::publish(dir,
                                      QStringLiteral("kind-%1-between%2%3").arg(name).arg(percent).arg(
                                          QString::fromLatin1(recipe(name).suffix)),
                                      bytes.left(at));
    throw std::runtime_error("no boundary after " + std::to_string(percent) + " % in " + name.toStdString());
}

QString damaged(const QString &dir, const QString &name)
{
    QByteArray bytes = TestMedia::bytesOf(whole(dir, name));
    // The same noise each time: a generator of its own, seeded.
    quint32 state = 0x2545F491;
    // The range is [40 %, 60 %) of the size rounded down: in a 1000-byte file bytes 400 to 599 are
    // replaced and the last 400 stay whole.
    for (qsizetype i = bytes.size() * 40 / 100; i < bytes.size() * 60 / 100; ++i) {
        // A linear congruential step whose unsigned arithmetic wraps modulo 2^32; the top 8 bits
        // of the state become each byte.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return TestMedia::publish(dir, QStringLiteral("kind-%1-damaged%2").arg(name, QString::fromLatin1(recipe(name).suffix)),
                              bytes);
}

} // namespace MediaKinds
