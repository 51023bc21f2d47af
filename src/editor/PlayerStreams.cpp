#include "editor/PlayerStreams.h"

#include <QFile>
#include <QtEndian>

#include <optional>

namespace {

// A box of a QuickTime / MP4 file: its type and where its contents lie.
struct Box {
    QByteArray type;
    qint64 body = 0;
    qint64 end = 0;
};

std::optional<Box> boxAt(const QByteArray &data, qint64 at, qint64 end)
{
    if (at + 8 > end)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    qint64 size = qFromBigEndian<quint32>(p);
    qint64 header = 8;
    if (size == 1) {
        if (at + 16 > end)
            return std::nullopt;
        size = qint64(qFromBigEndian<quint64>(p + 8));
        header = 16;
    } else if (size == 0) {
        size = end - at;
    }
    if (size < header || at + size > end)
        return std::nullopt;
    return Box{data.mid(at + 4, 4), at + header, at + size};
}

std::optional<Box> child(const QByteArray &data, const Box &parent, const char *type)
{
    for (qint64 at = parent.body; at < parent.end;) {
        const std::optional<Box> box = boxAt(data, at, parent.end);
        if (!box)
            return std::nullopt;
        if (box->type == type)
            return box;
        at = box->end;
    }
    return std::nullopt;
}

quint64 bigEndian(const QByteArray &data, qint64 at, int bytes)
{
    if (at < 0 || at + bytes > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return bytes == 8 ? qFromBigEndian<quint64>(p) : qFromBigEndian<quint32>(p);
}

} // namespace

namespace PlayerStreams {

// The presented length of the first video track of a QuickTime / MP4 file:
// its track header's duration over the movie's time scale. 0 when the file
// is not one or holds no video. The sound track often runs a little longer
// (whole AAC frames), which the player's duration includes.
double pictureSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    for (qint64 at = 0; at + 8 <= size;) {
        file.seek(at);
        const QByteArray head = file.read(16);
        qint64 boxSize = qint64(bigEndian(head, 0, 4));
        if (boxSize == 1)
            boxSize = qint64(bigEndian(head, 8, 8));
        else if (boxSize == 0)
            boxSize = size - at;
        if (boxSize < 8 || at + boxSize > size)
            return 0;
        if (head.mid(4, 4) != "moov" || boxSize > (qint64(256) << 20)) {
            at += boxSize;
            continue;
        }
        file.seek(at);
        const QByteArray moov = file.read(boxSize);
        const std::optional<Box> whole = boxAt(moov, 0, moov.size());
        if (!whole)
            return 0;
        const std::optional<Box> mvhd = child(moov, *whole, "mvhd");
        if (!mvhd)
            return 0;
        const bool wide = moov.size() > mvhd->body && moov.at(mvhd->body) == 1;
        const quint64 scale = bigEndian(moov, mvhd->body + (wide ? 20 : 12), 4);
        if (scale == 0)
            return 0;
        for (qint64 t = whole->body; t < whole->end;) {
            const std::optional<Box> trak = boxAt(moov, t, whole->end);
            if (!trak)
                return 0;
            t = trak->end;
            if (trak->type != "trak")
                continue;
            const std::optional<Box> mdia = child(moov, *trak, "mdia");
            const std::optional<Box> hdlr = mdia ? child(moov, *mdia, "hdlr") : std::nullopt;
            if (!hdlr || moov.mid(hdlr->body + 8, 4) != "vide")
                continue;
            const std::optional<Box> tkhd = child(moov, *trak, "tkhd");
            if (!tkhd)
                return 0;
            if (tkhd->body >= moov.size())
                return 0; // a header with no body: a damaged file
            const bool v1 = moov.at(tkhd->body) == 1;
            const quint64 length = bigEndian(moov, tkhd->body + (v1 ? 28 : 20), v1 ? 8 : 4);
            return double(length) / double(scale);
        }
        return 0;
    }
    return 0;
}


} // namespace PlayerStreams
