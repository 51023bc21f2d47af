#include "pipeline/SourceEnd.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace SourceEnd {

namespace {

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

std::optional<double> wavDeclaredSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    char head[12];
    if (file.read(head, 12) != 12 || QByteArray(head, 4) != "RIFF" || QByteArray(head + 8, 4) != "WAVE")
        return std::nullopt;
    std::optional<quint32> bytesPerSecond;
    // The chunks in order; the format chunk comes before the samples.
    for (qint64 at = 12; at + 8 <= size;) {
        char chunk[16];
        if (!file.seek(at) || file.read(chunk, 8) != 8)
            return std::nullopt;
        const QByteArray id(chunk, 4);
        const quint32 length = le32(chunk + 4);
        if (id == "data") {
            if (!bytesPerSecond || *bytesPerSecond == 0 || length == 0 || length == 0xFFFFFFFFu)
                return std::nullopt;
            return double(length) / double(*bytesPerSecond);
        }
        if (id == "fmt ") {
            if (length < 16 || file.read(chunk, 16) != 16)
                return std::nullopt;
            bytesPerSecond = le32(chunk + 8);
        }
        at += 8 + qint64(length) + (length & 1); // chunks are padded to an even size
    }
    return std::nullopt;
}

namespace {

constexpr int kPageHeader = 27;
constexpr char kBeginsStream = 0x02;
constexpr char kEndsStream = 0x04;

// The next capture pattern at or after `from`; -1 when there is none.
qint64 nextCapture(QFile &file, qint64 from)
{
    constexpr qint64 block = 1 << 16;
    for (qint64 at = from; at < file.size(); at += block - 3) {
        if (!file.seek(at))
            return -1;
        const QByteArray bytes = file.read(block);
        const qsizetype found = bytes.indexOf("OggS");
        if (found >= 0)
            return at + found;
        if (bytes.size() < block)
            return -1;
    }
    return -1;
}

} // namespace

bool oggEndMissing(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.peek(4) != "OggS")
        return false;
    const qint64 size = file.size();
    QSet<quint32> open; // streams begun and not yet ended
    qint64 at = 0;
    while (at < size) {
        char header[kPageHeader];
        if (!file.seek(at))
            return false;
        const qint64 got = file.read(header, kPageHeader);
        if (got < 4 || QByteArray(header, 4) != "OggS") {
            // A torn capture pattern at the very end, else bytes that are no
            // page: the next page, if any, is looked for.
            if (got < 4 && QByteArray("OggS").startsWith(QByteArray(header, int(std::max<qint64>(got, 0)))))
                return true;
            at = nextCapture(file, at + 1);
            if (at < 0)
                break;
            continue;
        }
        if (got < kPageHeader)
            return true; // the last page's header is cut
        const int segments = quint8(header[26]);
        const QByteArray table = file.read(segments);
        if (table.size() < segments)
            return true;
        qint64 body = 0;
        for (const char lacing : table)
            body += quint8(lacing);
        const qint64 end = at + kPageHeader + segments + body;
        if (end > size)
            return true; // the last page's body is cut
        const quint32 serial = le32(header + 14);
        if (header[5] & kBeginsStream)
            open.insert(serial);
        if (header[5] & kEndsStream)
            open.remove(serial);
        at = end;
    }
    return !open.isEmpty();
}

} // namespace SourceEnd
