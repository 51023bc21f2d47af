#include "pipeline/CafEnd.h"

#include <QFile>
#include <QIODevice>

#include <bit>
#include <cmath>
#include <limits>

namespace CafEnd {

namespace {

quint64 bigEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

struct Description {
    double sampleRate = 0;
    quint32 bytesPerPacket = 0;
    quint32 framesPerPacket = 0;
};

} // namespace

Judgement judge(QIODevice &device)
{
    Judgement judgement;
    const qint64 fileSize = device.size();
    if (!device.seek(0) || device.read(4) != "caff")
        return judgement;
    judgement.isCaf = true;
    std::optional<Description> description;
    std::optional<qint64> validFrames;
    std::optional<qint64> dataSize; // -1: left open
    qint64 dataLeft = 0;            // bytes the file holds after the data chunk's head
    qint64 at = 8;
    // Chunks: a four-letter type and a signed 64-bit size, big-endian. A
    // packet table may follow the data.
    while (at + 12 <= fileSize && device.seek(at)) {
        const QByteArray head = device.read(12);
        if (head.size() < 12)
            break;
        const QByteArray type = head.left(4);
        const qint64 size = qint64(bigEndian(head, 4, 8));
        const qint64 body = at + 12;
        const qint64 left = fileSize - body;
        if (type == "desc" && size >= 32 && left >= 32) {
            const QByteArray d = device.read(32);
            if (d.size() < 32)
                break; // the file is shorter than it was a moment ago
            Description desc;
            desc.sampleRate = std::bit_cast<double>(bigEndian(d, 0, 8));
            // The rate, the format's four letters and flags, then these.
            desc.bytesPerPacket = quint32(bigEndian(d, 16, 4));
            desc.framesPerPacket = quint32(bigEndian(d, 20, 4));
            if (std::isfinite(desc.sampleRate) && desc.sampleRate > 0)
                description = desc;
        } else if (type == "pakt" && size >= 24 && left >= 24) {
            const QByteArray p = device.read(24);
            if (p.size() < 24)
                break;
            const qint64 frames = qint64(bigEndian(p, 8, 8));
            if (frames >= 0)
                validFrames = frames;
        } else if (type == "data" && !dataSize) {
            dataSize = size;
            dataLeft = left;
            if (size == -1)
                break; // it runs to the end of the file
        }
        // A negative size, or one past the largest file, ends the walk.
        if (size < 0 || size > std::numeric_limits<qint64>::max() - body)
            break;
        at = body + size;
    }
    if (!description || !dataSize)
        return judgement;
    const bool plain = description->bytesPerPacket > 0 && description->framesPerPacket > 0;
    judgement.plainSamples = plain;
    // The data begins with a 4-byte edit count.
    if (*dataSize == -1) {
        // Left open: only a frame the file ends inside says it was cut.
        if (plain && dataLeft >= 4 && (dataLeft - 4) % description->bytesPerPacket != 0)
            judgement.end = SourceEnd::End::Cut;
        return judgement;
    }
    if (*dataSize < 4)
        return judgement;
    judgement.end = *dataSize > dataLeft ? SourceEnd::End::Cut : SourceEnd::End::Whole;
    if (plain)
        judgement.promised = double((*dataSize - 4) / description->bytesPerPacket)
                             * double(description->framesPerPacket) / description->sampleRate;
    else if (validFrames)
        judgement.promised = double(*validFrames) / description->sampleRate;
    return judgement;
}

Judgement judge(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return judge(file);
}

} // namespace CafEnd
