#pragma once

#include "TestMedia.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Small films made as phones, cameras and recorders make them: uneven frame
// times on a coarse grid, pictures stored as interlaced fields, voice notes.
namespace RecordedMedia {

// Runs ffmpeg with `arguments` and the output path last, once per folder.
inline QString make(const QString &dir, const QString &name, QStringList arguments)
{
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + name);
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-loglevel"));
    arguments.prepend(QStringLiteral("-y"));
    arguments.prepend(QStringLiteral("-hide_banner"));
    arguments << partial; // keeps the suffix that chooses the muxer
    TestMedia::run(QStringLiteral("ffmpeg"), arguments);
    QFile::rename(partial, path);
    return path;
}

// `frames` pictures of a test pattern at `rate` (an ffmpeg rate text), each
// moved off its even time by up to 0.35 of a frame, every odd one (the
// first and last stay on time, so the average is the rate), stored on the
// time grid that `container` (the muxer's options) gives.
inline QString unevenFilm(const QString &dir, const QString &name, const QString &rate, int frames,
                          const QStringList &container)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=320x240:rate=%1").arg(rate), QStringLiteral("-vf"),
                     QStringLiteral("settb=1/90000,setpts='(N/(%1)+0.35/(%1)*sin(N*PI/2))/TB'").arg(rate),
                     QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-fps_mode"),
                     QStringLiteral("passthrough"), QStringLiteral("-enc_time_base"), QStringLiteral("1/90000")};
    return make(dir, name, args + container);
}

// Frames kept from a `rate` test pattern where `keep` (an ffmpeg expression
// of the frame number n) is true, at their own times.
inline QString keptFrames(const QString &dir, const QString &name, const QString &rate, int sourceFrames,
                          const QString &keep, const QStringList &container)
{
    const QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=320x240:rate=%1").arg(rate), QStringLiteral("-frames:v"),
                           QString::number(sourceFrames), QStringLiteral("-vf"),
                           QStringLiteral("select='%1'").arg(keep), QStringLiteral("-fps_mode"),
                           QStringLiteral("passthrough")};
    return make(dir, name, args + container);
}

// "phone-32.5.mp4": 4 s of a phone's uneven film on a 1/60 s grid, two
// ticks apart mostly and one now and then (32.5 frames a second on
// average, recorded at 30), with a tone as its sound.
inline QString unevenPhoneFilm(const QString &dir)
{
    return make(dir, QStringLiteral("phone-32.5.mp4"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=320x240:rate=60"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("sine=f=300:sample_rate=48000"), QStringLiteral("-t"),
                 QStringLiteral("4"), QStringLiteral("-vf"),
                 QStringLiteral("select='not(mod(mod(n,24),2))+eq(mod(n,24),23)'"), QStringLiteral("-fps_mode"),
                 QStringLiteral("passthrough"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                 QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-video_track_timescale"),
                 QStringLiteral("60"), QStringLiteral("-c:a"), QStringLiteral("aac")});
}

// Two seconds of a white bar sweeping across black at 600 pixels a second,
// stored as interlaced frames (`scan` "tff" or "bff") of `width`×`height`
// at `fieldRate`/2, with a 440 Hz tone; `codec` holds the encoder's options.
inline QString sweepingBar(const QString &dir, const QString &name, int width, int height, const QString &fieldRate,
                           const QString &scan, const QStringList &codec)
{
    const QString graph = QStringLiteral("color=c=black:size=%1x%2:rate=%3[bg];color=c=white:size=60x%2:rate=%3[bar];"
                                         "[bg][bar]overlay=x='mod(t*600\\,%1)':y=0")
                              .arg(width)
                              .arg(height)
                              .arg(fieldRate);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph,
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=f=440:sample_rate=48000"), QStringLiteral("-t"), QStringLiteral("2")};
    if (!scan.isEmpty())
        args << QStringLiteral("-vf") << QStringLiteral("interlace=scan=%1:lowpass=0").arg(scan);
    args << codec << QStringLiteral("-ac") << QStringLiteral("2");
    return make(dir, name, args);
}

// "voice-note.amr": an AMR-NB voice note of `seconds` as old phones store
// them (there is no AMR encoder here): the "#!AMR\n" magic, then one 12.2
// kbit/s frame per 20 ms, each a header byte (frame type 7, quality bit
// set) and 31 bytes of speech bits, here a fixed pseudo-random pattern.
inline QString amrVoiceNote(const QString &dir, int seconds = 3)
{
    const QString path = QDir(dir).filePath(QStringLiteral("voice-note.amr"));
    if (QFileInfo::exists(path))
        return path;
    QByteArray bytes("#!AMR\n");
    quint32 state = 12345;
    for (int frame = 0; frame < seconds * 50; ++frame) {
        bytes.append(char(7 << 3 | 0x04));
        for (int i = 0; i < 31; ++i) {
            state = state * 1103515245u + 12345u;
            bytes.append(char(state >> 24));
        }
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace RecordedMedia
