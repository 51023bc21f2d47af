/*
 * Reads 16-bit little-endian samples from RIFF WAV files, from disk or from bytes already in
 * memory, and checks whether a file is a complete 16-bit PCM WAV. The file and memory readers
 * share one chunk walker, findData, which gets each 8-byte chunk header through a callback, so
 * both step through chunks by the same rules: a four-letter id, a little-endian size, and one pad
 * byte after an odd size. isWhole walks the chunks itself because it must also read the format
 * chunk and compare sizes exactly. Failure shows as an empty vector, a -1 count or false.
 */
#include "pipeline/Wav.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Wav {

namespace {

constexpr qint64 kMinimumSize = 45;
constexpr qint64 kFirstChunk = 12; // after "RIFF", size, "WAVE" (not checked)

// Where the "data" chunk's samples lie: offset and byte count, or count -1.
struct Span {
    qint64 offset = 0;
    qint64 bytes = -1;
};

// Walks the chunks through `readHeader(offset, out8)`, which fills 8 bytes or fails.
template<typename ReadHeader>
Span findData(qint64 fileSize, ReadHeader readHeader)
{
    qint64 offset = kFirstChunk;
    char header[8];
    // The walk stops once fewer than 8 bytes remain, so a header is never read past the end;
    // running out of chunks this way gives a Span with count -1.
    while (fileSize - offset >= 8) {
        if (!readHeader(offset, header))
            return {};
        const quint32 size = qFromLittleEndian<quint32>(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            const qint64 start = offset + 8;
            // The count is capped to what the file holds: a declared size of 1000 with only 600
            // bytes after the header gives 600.
            return {start, std::min<qint64>(size, fileSize - start)};
        }
        // An odd-sized chunk is followed by a pad byte, so a 7-byte chunk at offset 12 leads to 12
        // + 8 + 7 + 1 = 28; widening to 64 bits first keeps a large 32-bit size from wrapping.
        offset += 8 + qint64(size) + (size & 1);
    }
    return {};
}

std::vector<qint16> decode(const char *data, qint64 bytes)
{
    // Integer division drops a trailing odd byte.
    std::vector<qint16> samples(static_cast<size_t>(bytes / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(data + 2 * i);
    return samples;
}

} // namespace

bool isWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;
    // The RIFF size counts everything after the "RIFF" id and the size field itself, so it must
    // equal the file size minus 8; a cut-off file fails here.
    if (qint64(qFromLittleEndian<quint32>(riff.constData() + 4)) != size - 8)
        return false;
    bool pcm16 = false;
    qint64 offset = kFirstChunk;
    char header[8];
    while (size - offset >= 8) {
        if (!file.seek(offset) || file.read(header, 8) != 8)
            return false;
        const quint32 chunk = qFromLittleEndian<quint32>(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            char format[16];
            if (chunk < 16 || file.read(format, 16) != 16)
                return false;
            // The format tag sits at byte 0 and the bits per sample at byte 14; because pcm16
            // starts false, a "data" chunk met before "fmt " is rejected.
            pcm16 = qFromLittleEndian<quint16>(format) == 1 && qFromLittleEndian<quint16>(format + 14) == 16;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // The samples run exactly to the end (a pad byte at most).
            const qint64 rest = size - offset - 8;
            return pcm16 && (rest == chunk || rest == qint64(chunk) + (chunk & 1));
        }
        offset += 8 + qint64(chunk) + (chunk & 1);
    }
    return false;
}

DataSpan dataSpan(const QString &path)
{
    QFile file(path);
    // Files shorter than kMinimumSize give offset 0 and count -1.
    if (!file.open(QIODevice::ReadOnly) || file.size() < kMinimumSize)
        return {};
    const Span span = findData(file.size(), [&](qint64 offset, char *out) {
        return file.seek(offset) && file.read(out, 8) == 8;
    });
    return {span.offset, span.bytes};
}

std::vector<qint16> parse16(const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    if (size < kMinimumSize)
        return {};
    const Span span = findData(size, [&](qint64 offset, char *out) {
        // The loop condition in findData keeps offset + 8 within the buffer, so this copy always
        // has 8 bytes to take.
        std::memcpy(out, bytes.constData() + offset, 8);
        return true;
    });
    if (span.bytes < 0)
        return {};
    return decode(bytes.constData() + span.offset, span.bytes);
}

std::vector<qint16> read16(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size < kMinimumSize)
        return {};
    const Span span = findData(size, [&](qint64 offset, char *out) {
        return file.seek(offset) && file.read(out, 8) == 8;
    });
    if (span.bytes < 0 || !file.seek(span.offset))
        return {};
    // Read straight into the samples: a long working WAV is never held twice.
    std::vector<qint16> samples(static_cast<size_t>(span.bytes / 2));
    // Rounded down to whole samples, so an odd byte count never asks for a byte that is not
    // stored.
    const qint64 wanted = qint64(samples.size()) * 2;
    if (wanted > 0 && file.read(reinterpret_cast<char *>(samples.data()), wanted) != wanted)
        return {};
    // The bytes land in host order; only on a big-endian host is each sample swapped, and
    // elsewhere this branch compiles away.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (qint16 &s : samples)
            s = qFromLittleEndian(s);
    }
    return samples;
}

} // namespace Wav
