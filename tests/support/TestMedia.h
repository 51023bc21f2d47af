#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The one generator of test media: small files made at test time with
// ffmpeg's lavfi sources and espeak-ng, a few seconds each. Every function
// writes its file into `dir` unless it is already there (so a test binary
// can share one folder) and returns its path; it throws std::runtime_error
// when a program fails.
namespace TestMedia {

// espeak-ng speech, mono 22050 Hz, about 4 s.
QString voice(const QString &dir);
// "dropframe.mov": 320x180 H.264 at 30000/1001 with timecode 10:00:00;00,
// audio stream 0 stereo with the voice on the left only, stream 1 silent
// stereo. 4 s.
QString dropFrameMov(const QString &dir);
// "interlaced25.mov": 1920x1080 top-field-first H.264 at 25 fps, timecode
// 01:00:00:00, colour bars, AAC stereo voice. 1 s.
QString interlaced25(const QString &dir);
// Audio only: the voice on both channels of a 48 kHz stereo WAV, and as
// mono MP3 and AAC (.m4a).
QString audioWav(const QString &dir);
QString audioMp3(const QString &dir);
QString audioM4a(const QString &dir);
// "bwf.wav": 48 kHz mono with a bext time reference of one hour (172800000).
QString broadcastWav(const QString &dir);
// "sixchannel.wav": 6 channels at 48 kHz, the voice on channel 3 (index 2).
QString sixChannel(const QString &dir);
// "silence.wav": 2 s of digital silence, stereo.
QString silence(const QString &dir);
// "interview.mov": scripts/make-interview's two-voice English interview,
// 640x360 at 25 fps with timecode 10:00:00:00, AAC mono. 15 s.
QString interview(const QString &dir);

// A folder private to this test process, removed when it ends.
QString sharedDir();

// Runs a program with arguments (no shell); throws with its error output on failure.
void run(const QString &program, const QStringList &arguments);

// A file's bytes; throws when it cannot be read.
QByteArray bytesOf(const QString &path);
// Writes `bytes` as `dir`/`name` unless that file is already there (written
// under another name, then renamed, so a half-written file is never taken up)
// and returns its path; throws when it cannot be written.
QString publish(const QString &dir, const QString &name, const QByteArray &bytes);

} // namespace TestMedia
