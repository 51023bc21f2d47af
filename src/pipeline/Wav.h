#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Reader of the 16-bit WAV files that ffmpeg writes for us (previews, the
// working audio). The format chunk is not read: the "data" chunk is taken as
// little-endian signed 16-bit samples. Never fails: an unreadable, too short
// or chunk-less file gives no samples. Offsets are 64-bit, so files past
// 2 GiB read right.
namespace Wav {
std::vector<qint16> read16(const QString &path);
// The same walk over bytes already in memory.
std::vector<qint16> parse16(const QByteArray &bytes);
// True for a complete 16-bit PCM WAV: "RIFF"/"WAVE", a PCM format chunk of
// 16 bits, and sizes that match the file (what a cut-off or empty file lacks).
bool isWhole(const QString &path);
// Where the samples of a WAV file lie: offset and byte count (within the
// file), or count -1 without a "data" chunk.
struct DataSpan {
    qint64 offset = 0;
    qint64 bytes = -1;
};
DataSpan dataSpan(const QString &path);
} // namespace Wav
