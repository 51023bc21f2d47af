#include "pipeline/SourceEnd.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace SourceEnd {

namespace {

// Random access to a device through one window of bytes, so that walking a
// file frame by frame costs a read per window, not per frame. Every read is
// bounded by the window and by the file.
class Reader
{
public:
    static constexpr qint64 kWindow = 1 << 16;

    explicit Reader(QIODevice &device) : m_device(device), m_size(std::max<qint64>(device.size(), 0)) {}

    qint64 size() const { return m_size; }

    // Up to `n` bytes (at most a window) at `at`; fewer at the end.
    QByteArray bytes(qint64 at, qint64 n)
    {
        n = std::clamp<qint64>(n, 0, kWindow);
        if (at < 0 || at >= m_size || n == 0)
            return {};
        n = std::min(n, m_size - at);
        if (at < m_base || at + n > m_base + m_window.size()) {
            m_window.clear();
            m_base = at;
            if (m_device.seek(at))
                m_window = m_device.read(kWindow);
            if (m_window.size() < n)
                n = m_window.size();
        }
        return m_window.mid(at - m_base, n);
    }

    bool startsWith(qint64 at, const char *text)
    {
        const qint64 n = qint64(std::strlen(text));
        return bytes(at, n) == QByteArray::fromRawData(text, n);
    }

private:
    QIODevice &m_device;
    qint64 m_size;
    qint64 m_base = -1;
    QByteArray m_window;
};

quint32 be32(const QByteArray &b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

quint64 be64(const QByteArray &b, qsizetype at)
{
    return at + 8 <= b.size() ? qFromBigEndian<quint64>(b.constData() + at) : 0;
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

quint64 le64(const QByteArray &b, qsizetype at)
{
    return at + 8 <= b.size() ? qFromLittleEndian<quint64>(b.constData() + at) : 0;
}

quint8 byteAt(const QByteArray &b, qsizetype at)
{
    return at < b.size() ? quint8(b[at]) : 0;
}

// Where the audio begins after an ID3v2 tag, if there is one.
qint64 afterId3(Reader &r)
{
    const QByteArray tag = r.bytes(0, 10);
    if (tag.size() < 10 || !tag.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (byteAt(tag, i) & 0x7F);
    return 10 + size + ((byteAt(tag, 5) & 0x10) ? 10 : 0);
}

// ---------------------------------------------------------------- WAV

// Sizes that writers which could not go back to the header leave there.
bool isPlaceholder(quint32 size)
{
    return size == 0 || size == 0xFFFFFFFFu || size == 0x7FFFF000u;
}

// The most a size read from an RF64 file may say (256 TiB): a larger one is
// nonsense, and never reaches arithmetic.
constexpr quint64 kMostBytes = quint64(1) << 48;

Judgement wav(Reader &r)
{
    Judgement j{Kind::Wav};
    // RF64 and BW64 keep their sizes in a "ds64" chunk, the 32-bit ones
    // left at 0xFFFFFFFF; written to a pipe, those stay 0.
    const bool sixtyFour = !r.startsWith(0, "RIFF");
    std::optional<quint64> riff; // the whole file's size, where its writer went back to it
    std::optional<quint64> data64;
    if (!sixtyFour) {
        if (const quint32 size = le32(r.bytes(4, 4), 0); !isPlaceholder(size))
            riff = 8 + quint64(size);
    }
    std::optional<quint32> bytesPerSecond;
    // The chunks in order; the format chunk comes before the samples.
    for (qint64 at = 12; at + 8 <= r.size();) {
        const QByteArray head = r.bytes(at, 8);
        if (head.size() < 8)
            break;
        const quint32 length = le32(head, 4);
        if (head.startsWith("ds64")) {
            const QByteArray sizes = r.bytes(at + 8, 16);
            const quint64 riffSize = le64(sizes, 0);
            const quint64 dataSize = le64(sizes, 8);
            if (sizes.size() == 16 && riffSize > 0 && riffSize < kMostBytes)
                riff = 8 + riffSize;
            if (sizes.size() == 16 && dataSize > 0 && dataSize < kMostBytes)
                data64 = dataSize;
        } else if (head.startsWith("fmt ")) {
            const QByteArray format = r.bytes(at + 8, 16);
            if (length < 16 || format.size() < 16)
                break;
            bytesPerSecond = le32(format, 8);
        } else if (head.startsWith("data")) {
            const qint64 start = at + 8;
            std::optional<quint64> size;
            if (sixtyFour && length == 0xFFFFFFFFu)
                size = data64;
            else if (!isPlaceholder(length))
                size = length;
            // More than a RIFF file can hold, or than this one says it
            // holds, is no size either. Every size here is below 2^48, the
            // start within the file: no sum overflows.
            const quint64 end = size ? quint64(start) + *size : 0;
            if (!size || (!sixtyFour && end > 8 + quint64(0xFFFFFFFFu)) || (riff && end > *riff + 1)
                || !bytesPerSecond || *bytesPerSecond == 0) {
                j.namesLength = false;
                return j;
            }
            j.promised = double(*size) / double(*bytesPerSecond);
            // Samples missing at the end are judged by how long they last
            // (the tolerance of a short read), not by a stray byte.
            if (end <= quint64(r.size()))
                j.end = End::Whole;
            return j;
        }
        at += 8 + qint64(length) + (length & 1); // chunks are padded to an even size
    }
    j.namesLength = false;
    return j;
}

// ----------------------------------------------------------------- AU

// An AU (Sun/NeXT) file: a big-endian header naming where the samples
// begin and how many bytes they take, 0xFFFFFFFF when its writer could not
// go back (a pipe).
Judgement au(Reader &r)
{
    Judgement j{Kind::Au};
    const QByteArray h = r.bytes(0, 24);
    const qint64 offset = be32(h, 4);
    const quint32 size = be32(h, 8);
    const quint32 encoding = be32(h, 12);
    const quint32 rate = be32(h, 16);
    const quint32 channels = be32(h, 20);
    // Bytes per sample of the encodings ffmpeg reads.
    qint64 bytes = 0;
    switch (encoding) {
    case 1: case 2: case 27: bytes = 1; break; // mu-law, 8-bit, A-law
    case 3: bytes = 2; break;
    case 4: bytes = 3; break;
    case 5: case 6: bytes = 4; break;
    case 7: bytes = 8; break;
    default: break;
    }
    if (h.size() < 24 || offset < 24 || size == 0xFFFFFFFFu || bytes == 0 || rate == 0 || channels == 0) {
        j.namesLength = false;
        return j;
    }
    j.promised = double(size) / (double(bytes) * double(channels) * double(rate));
    if (offset + qint64(size) <= r.size()) // both below 2^32
        j.end = End::Whole;
    return j;
}

// --------------------------------------------------- frames with sizes

struct Frame {
    qint64 bytes = 0;   // the whole frame, header included
    qint64 samples = 0; // per channel
    qint64 rate = 0;
};

// An MPEG audio (layer I, II or III) frame header.
std::optional<Frame> mpegFrame(const QByteArray &h)
{
    if (h.size() < 4 || byteAt(h, 0) != 0xFF || (byteAt(h, 1) & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (byteAt(h, 1) >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (byteAt(h, 1) >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrateIndex = byteAt(h, 2) >> 4;
    const int rateIndex = (byteAt(h, 2) >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2 and 2.5, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2 and 2.5, II and III
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool one = version == 3;
    const int table = one ? 3 - layer : (layer == 3 ? 3 : 4);
    const qint64 bitrate = qint64(kBitrates[table][bitrateIndex]) * 1000;
    const qint64 rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const qint64 padding = (byteAt(h, 2) >> 1) & 1;
    Frame f;
    f.rate = rate;
    if (layer == 3) {
        f.samples = 384;
        f.bytes = (12 * bitrate / rate + padding) * 4;
    } else {
        f.samples = (layer == 1 && !one) ? 576 : 1152;
        f.bytes = f.samples / 8 * bitrate / rate + padding;
    }
    return f;
}

// An ADTS (raw AAC) frame header.
std::optional<Frame> adtsFrame(const QByteArray &h)
{
    if (h.size() < 7 || byteAt(h, 0) != 0xFF || (byteAt(h, 1) & 0xF6) != 0xF0)
        return std::nullopt;
    static constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
    const int rateIndex = (byteAt(h, 2) >> 2) & 0xF;
    const qint64 length = (qint64(byteAt(h, 3) & 3) << 11) | (qint64(byteAt(h, 4)) << 3) | (byteAt(h, 5) >> 5);
    const qint64 headerBytes = (byteAt(h, 1) & 1) ? 7 : 9;
    if (rateIndex >= 13 || length < headerBytes)
        return std::nullopt;
    return Frame{length, 1024 * ((byteAt(h, 6) & 3) + 1), kRates[rateIndex]};
}

using FrameParser = std::optional<Frame> (*)(const QByteArray &);
constexpr qint64 kHeaderBytes = 7;

// A frame at `at` that is followed by another one (or by the end of the
// file, or by a frame cut there): a sync pattern inside the data seldom is.
bool framesAt(Reader &r, qint64 at, FrameParser parse)
{
    const std::optional<Frame> f = parse(r.bytes(at, kHeaderBytes));
    if (!f)
        return false;
    const qint64 next = at + f->bytes;
    return next >= r.size() || parse(r.bytes(next, kHeaderBytes)).has_value();
}

// Tags that may follow the last frame of an MP3 file.
bool isTrailingTag(Reader &r, qint64 at)
{
    return r.startsWith(at, "TAG") || r.startsWith(at, "APETAGEX") || r.startsWith(at, "LYRICS")
           || r.startsWith(at, "ID3");
}

// Walks frame by frame from `start`: whole when the last frame ends with
// the file (or before a trailing tag), cut when the file ends inside a
// frame. Damage in the middle is stepped over: the walk finds the frames
// again after it. Unknown when the file ends in bytes that are no frame.
// `framesEnd`: where the last whole frame ends, for a whole walk.
End walkFrames(Reader &r, qint64 start, FrameParser parse, bool tagsMayFollow, qint64 *framesEnd = nullptr)
{
    qint64 at = start;
    if (framesEnd)
        *framesEnd = r.size();
    while (at < r.size()) {
        const QByteArray head = r.bytes(at, kHeaderBytes);
        const std::optional<Frame> f = parse(head);
        if (f) {
            if (f->bytes > r.size() - at)
                return End::Cut;
            at += f->bytes;
            continue;
        }
        if (tagsMayFollow && isTrailingTag(r, at)) {
            if (framesEnd)
                *framesEnd = at;
            return End::Whole;
        }
        // A header cut within its first bytes.
        if (r.size() - at < kHeaderBytes && byteAt(head, 0) == 0xFF)
            return End::Cut;
        // Lost: the frames again after the damage, if any.
        qint64 next = -1;
        for (qint64 from = at + 1; from < r.size() && next < 0; from += Reader::kWindow - kHeaderBytes) {
            const QByteArray window = r.bytes(from, Reader::kWindow);
            for (qsizetype i = window.indexOf(char(0xFF)); i >= 0; i = window.indexOf(char(0xFF), i + 1))
                if (framesAt(r, from + i, parse)) {
                    next = from + i;
                    break;
                }
            if (window.size() < Reader::kWindow)
                break;
        }
        if (next < 0)
            return End::Unknown;
        at = next;
    }
    return End::Whole;
}

// What an MP3's first frame names in a Xing/Info or VBRI header: the
// stream's frames and, where it says them, its bytes.
struct Mp3Length {
    std::optional<qint64> frames;
    std::optional<qint64> bytes;
};

Mp3Length mp3Length(Reader &r, qint64 at)
{
    const QByteArray frame = r.bytes(at, 200);
    const std::optional<Frame> f = mpegFrame(frame);
    if (!f)
        return {};
    const bool one = ((byteAt(frame, 1) >> 3) & 3) == 3;
    const bool mono = (byteAt(frame, 3) >> 6) == 3;
    const qsizetype xing = 4 + (one ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const QByteArray tag = frame.mid(xing, 4);
    if (tag == "Xing" || tag == "Info") {
        const quint32 flags = be32(frame, xing + 4);
        Mp3Length length;
        qsizetype field = xing + 8;
        if (flags & 1) {
            length.frames = qint64(be32(frame, field));
            field += 4;
        }
        if (flags & 2)
            length.bytes = qint64(be32(frame, field));
        return length;
    }
    if (frame.mid(36, 4) == "VBRI")
        return {qint64(be32(frame, 36 + 14)), qint64(be32(frame, 36 + 10))};
    return {};
}

Judgement mp3(Reader &r, qint64 start)
{
    qint64 framesEnd = 0;
    Judgement j{Kind::Mp3, walkFrames(r, start, mpegFrame, true, &framesEnd)};
    const Mp3Length length = mp3Length(r, start);
    const std::optional<Frame> first = mpegFrame(r.bytes(start, kHeaderBytes));
    if (length.frames && *length.frames > 0 && first)
        j.promised = double(*length.frames) * double(first->samples) / double(first->rate);
    else
        j.namesLength = false; // ffprobe guesses from the bit rate
    // Cut between two frames: its frames end before the bytes it names
    // (a frame's worth of slack for writers that count the header apart).
    if (j.end == End::Whole && length.bytes && first && framesEnd - start + first->bytes < *length.bytes)
        j.end = End::Cut;
    return j;
}

Judgement adts(Reader &r, qint64 start)
{
    Judgement j{Kind::Adts, walkFrames(r, start, adtsFrame, true)};
    j.namesLength = false;
    return j;
}

// ---------------------------------------------------------------- FLAC

quint8 crc8(const QByteArray &b)
{
    quint8 crc = 0;
    for (const char c : b) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80) ? quint8((crc << 1) ^ 0x07) : quint8(crc << 1);
    }
    return crc;
}

class Crc16
{
public:
    void add(const QByteArray &b)
    {
        for (const char c : b) {
            m_crc ^= quint16(quint8(c)) << 8;
            for (int i = 0; i < 8; ++i)
                m_crc = (m_crc & 0x8000) ? quint16((m_crc << 1) ^ 0x8005) : quint16(m_crc << 1);
        }
    }
    quint16 value() const { return m_crc; }

private:
    quint16 m_crc = 0;
};

// A FLAC frame header whose CRC-8 holds: its length, and the samples it
// covers (its first sample from the frame or sample number it carries).
struct FlacFrame {
    qsizetype length = 0;
    quint64 number = 0;   // the frame's number, or its first sample's where `variable`
    bool variable = false;
    qint64 samples = 0;
};

std::optional<FlacFrame> flacHeader(const QByteArray &h)
{
    if (h.size() < 6 || byteAt(h, 0) != 0xFF || (byteAt(h, 1) & 0xFE) != 0xF8)
        return std::nullopt;
    FlacFrame frame;
    frame.variable = byteAt(h, 1) & 1;
    const int blockCode = byteAt(h, 2) >> 4;
    const int rateCode = byteAt(h, 2) & 0xF;
    const int channels = byteAt(h, 3) >> 4;
    const int sampleSize = (byteAt(h, 3) >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channels > 10 || sampleSize == 3 || (byteAt(h, 3) & 1))
        return std::nullopt;
    // The frame or sample number, UTF-8 coded (36 bits at most).
    const quint8 lead = byteAt(h, 4);
    qsizetype at = 5;
    frame.number = lead;
    if (lead >= 0x80) {
        int extra = 0;
        for (quint8 mask = 0x40; lead & mask; mask >>= 1)
            ++extra;
        if (extra == 0 || extra > 6)
            return std::nullopt;
        frame.number = lead & (0x7F >> (extra + 1));
        for (int i = 0; i < extra; ++i) {
            const quint8 next = byteAt(h, at + i);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            frame.number = (frame.number << 6) | (next & 0x3F);
        }
        at += extra;
    }
    if (blockCode == 1)
        frame.samples = 192;
    else if (blockCode <= 5)
        frame.samples = qint64(576) << (blockCode - 2);
    else if (blockCode == 6)
        frame.samples = qint64(byteAt(h, at)) + 1;
    else if (blockCode == 7)
        frame.samples = ((qint64(byteAt(h, at)) << 8) | byteAt(h, at + 1)) + 1;
    else
        frame.samples = qint64(256) << (blockCode - 8);
    at += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    at += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (at >= h.size() || crc8(h.left(at)) != byteAt(h, at))
        return std::nullopt;
    frame.length = at + 1;
    return frame;
}

Judgement flac(Reader &r, qint64 start)
{
    Judgement j{Kind::Flac};
    j.namesLength = false;
    // Metadata blocks: STREAMINFO first.
    qint64 at = start + 4;
    qint64 maxFrame = 0;
    qint64 maxBlock = 0;
    qint64 total = 0; // samples, 0: a writer that could not go back
    for (bool last = false; !last;) {
        const QByteArray head = r.bytes(at, 4);
        if (head.size() < 4)
            return j;
        last = byteAt(head, 0) & 0x80;
        const qint64 length = (qint64(byteAt(head, 1)) << 16) | (qint64(byteAt(head, 2)) << 8) | byteAt(head, 3);
        if ((byteAt(head, 0) & 0x7F) == 0) {
            const QByteArray info = r.bytes(at + 4, 34);
            if (info.size() < 34)
                return j;
            maxBlock = (qint64(byteAt(info, 2)) << 8) | byteAt(info, 3);
            maxFrame = (qint64(byteAt(info, 7)) << 16) | (qint64(byteAt(info, 8)) << 8) | byteAt(info, 9);
            const quint64 packed = be64(info, 10);
            const qint64 rate = qint64(packed >> 44);
            total = qint64(packed & 0xFFFFFFFFFull);
            if (rate > 0 && total > 0) {
                j.promised = double(total) / double(rate);
                j.namesLength = true;
            }
        }
        at += 4 + length;
    }
    const qint64 framesStart = at;
    if (framesStart >= r.size())
        return j;
    // The last frame ends with the CRC-16 of all its bytes: try each frame
    // header found within the largest frame's reach of the end, nearest
    // first; one whose CRC-16 ends the file makes it end whole, on a frame.
    const qint64 reach = std::min<qint64>(maxFrame > 0 ? maxFrame + 16 : 1 << 20, 1 << 24);
    const qint64 from = std::max(framesStart, r.size() - reach);
    const QByteArray trailer = r.bytes(r.size() - 2, 2);
    const quint16 expected = quint16((byteAt(trailer, 0) << 8) | byteAt(trailer, 1));
    for (qint64 window = r.size(); window > from;) {
        const qint64 base = std::max(from, window - Reader::kWindow);
        const QByteArray bytes = r.bytes(base, window - base);
        for (qsizetype i = bytes.lastIndexOf(char(0xFF)); i >= 0; i = i > 0 ? bytes.lastIndexOf(char(0xFF), i - 1) : -1) {
            const qint64 candidate = base + i;
            if (r.size() - candidate < 8)
                continue;
            const std::optional<FlacFrame> frame = flacHeader(r.bytes(candidate, 16));
            if (!frame)
                continue;
            Crc16 crc;
            for (qint64 p = candidate; p < r.size() - 2; p += Reader::kWindow)
                crc.add(r.bytes(p, std::min<qint64>(Reader::kWindow, r.size() - 2 - p)));
            if (crc.value() != expected)
                continue;
            // A file cut between two frames ends on a whole one: the samples
            // it reaches, against the count the header gives, tell.
            const quint64 first = frame->variable ? frame->number : frame->number * quint64(maxBlock);
            const bool endsEarly = total > 0 && (frame->variable || maxBlock > 0)
                                   && first + quint64(frame->samples) < quint64(total);
            j.end = endsEarly ? End::Cut : End::Whole;
            return j;
        }
        window = base;
    }
    j.end = End::Cut;
    return j;
}

// ---------------------------------------------------------------- Ogg

constexpr int kPageHeader = 27;
constexpr char kBeginsStream = 0x02;
constexpr char kEndsStream = 0x04;

// The next capture pattern at or after `from`; -1 when there is none.
qint64 nextCapture(Reader &r, qint64 from)
{
    for (qint64 at = from; at < r.size(); at += Reader::kWindow - 3) {
        const QByteArray bytes = r.bytes(at, Reader::kWindow);
        const qsizetype found = bytes.indexOf("OggS");
        if (found >= 0)
            return at + found;
        if (bytes.size() < Reader::kWindow)
            return -1;
    }
    return -1;
}

bool oggEndMissing(Reader &r)
{
    QSet<quint32> open; // streams begun and not yet ended
    qint64 at = 0;
    while (at < r.size()) {
        const QByteArray header = r.bytes(at, kPageHeader);
        if (header.size() < 4 || !header.startsWith("OggS")) {
            // A torn capture pattern at the very end, else bytes that are no
            // page: the next page, if any, is looked for.
            if (header.size() < 4 && QByteArray("OggS").startsWith(header))
                return true;
            at = nextCapture(r, at + 1);
            if (at < 0)
                break;
            continue;
        }
        if (header.size() < kPageHeader)
            return true; // the last page's header is cut
        const int segments = byteAt(header, 26);
        const QByteArray table = r.bytes(at + kPageHeader, segments);
        if (table.size() < segments)
            return true;
        qint64 body = 0;
        for (const char lacing : table)
            body += quint8(lacing);
        const qint64 end = at + kPageHeader + segments + body;
        if (end > r.size())
            return true; // the last page's body is cut
        const quint32 serial = le32(header, 14);
        if (header[5] & kBeginsStream)
            open.insert(serial);
        if (header[5] & kEndsStream)
            open.remove(serial);
        at = end;
    }
    return !open.isEmpty();
}

// ------------------------------------------------------------ Matroska

constexpr quint32 kSegment = 0x18538067;
constexpr quint32 kInfo = 0x1549A966;
constexpr quint32 kCluster = 0x1F43B675;
constexpr quint32 kTimecodeScale = 0x2AD7B1;
constexpr quint32 kDuration = 0x4489;
constexpr quint64 kUnknownSize = ~quint64(0);

struct Element {
    quint32 id = 0;
    quint64 size = kUnknownSize; // of the data
    qint64 data = 0;             // where the data begins
    qint64 end() const { return data + qint64(size); }
};

// An EBML variable-length number at `at` of `b`: its value and length.
std::optional<std::pair<quint64, int>> vint(const QByteArray &b, qsizetype at, bool keepMarker)
{
    const quint8 first = byteAt(b, at);
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1))))
        ++length;
    if (length > 8 || at + length > b.size())
        return std::nullopt;
    quint64 value = keepMarker ? first : first & (0xFF >> length);
    bool allOnes = value == quint64(0xFF >> length);
    for (int i = 1; i < length; ++i) {
        value = (value << 8) | byteAt(b, at + i);
        allOnes = allOnes && byteAt(b, at + i) == 0xFF;
    }
    if (!keepMarker && allOnes)
        value = kUnknownSize;
    return std::pair{value, length};
}

std::optional<Element> element(Reader &r, qint64 at)
{
    const QByteArray b = r.bytes(at, 12);
    const auto id = vint(b, 0, true);
    if (!id || id->second > 4)
        return std::nullopt;
    const auto size = vint(b, id->second, false);
    if (!size)
        return std::nullopt;
    return Element{quint32(id->first), size->first, at + id->second + size->second};
}

double ebmlFloat(const QByteArray &b)
{
    if (b.size() == 4) {
        const quint32 bits = qFromBigEndian<quint32>(b.constData());
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    const quint64 bits = be64(b, 0);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// The segment's duration in seconds, from its Info element.
std::optional<double> matroskaDuration(Reader &r, const Element &info)
{
    if (info.size == kUnknownSize || info.size > 4096)
        return std::nullopt;
    double scale = 1e6;
    std::optional<double> duration;
    for (qint64 at = info.data; at < info.end();) {
        const std::optional<Element> e = element(r, at);
        if (!e || e->size == kUnknownSize || e->size > quint64(info.end() - e->data))
            break;
        const QByteArray value = r.bytes(e->data, qint64(std::min<quint64>(e->size, 8)));
        if (e->size > 8) {
            // a text or an identifier
        } else if (e->id == kTimecodeScale && !value.isEmpty()) {
            quint64 v = 0;
            for (const char c : value)
                v = (v << 8) | quint8(c);
            scale = double(v);
        } else if (e->id == kDuration && (value.size() == 4 || value.size() == 8)) {
            duration = ebmlFloat(value);
        }
        at = e->end();
    }
    if (!duration || !(*duration > 0) || !(scale > 0))
        return std::nullopt;
    const double seconds = *duration * scale / 1e9;
    return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

// The next cluster's start after `from`; -1 when there is none.
qint64 nextCluster(Reader &r, qint64 from)
{
    static const QByteArray id("\x1F\x43\xB6\x75");
    for (qint64 at = from; at < r.size(); at += Reader::kWindow - 3) {
        const QByteArray bytes = r.bytes(at, Reader::kWindow);
        const qsizetype found = bytes.indexOf(id);
        if (found >= 0)
            return at + found;
        if (bytes.size() < Reader::kWindow)
            return -1;
    }
    return -1;
}

// Whether the elements from `at` end whole with the file: one cut short is
// a cut. An element of unknown size (a live cluster) is walked into. Bytes
// that are no element (damage) are stepped over to the next cluster.
End walkToTheEnd(Reader &r, qint64 at)
{
    while (at < r.size()) {
        const std::optional<Element> e = element(r, at);
        if (e && e->size == kUnknownSize) {
            at = e->data;
            continue;
        }
        if (e && e->size <= quint64(r.size() - e->data)) {
            at = e->end();
            continue;
        }
        const qint64 next = nextCluster(r, at + 1);
        if (next < 0)
            return e || r.size() - at < 12 ? End::Cut : End::Unknown;
        at = next;
    }
    return End::Whole;
}

Judgement matroska(Reader &r)
{
    Judgement j{Kind::Matroska};
    const std::optional<Element> header = element(r, 0);
    if (!header || header->size == kUnknownSize || header->size > quint64(r.size()))
        return j;
    const std::optional<Element> segment = element(r, header->end());
    if (!segment || segment->id != kSegment)
        return j;
    // The segment's info comes before its clusters. Its duration is the
    // longest stream's, not the sound's: it names a length, promises none.
    j.namesLength = false;
    for (qint64 at = segment->data; at < r.size();) {
        const std::optional<Element> e = element(r, at);
        if (!e || e->id == kCluster || e->size == kUnknownSize || e->size > quint64(r.size() - e->data))
            break;
        if (e->id == kInfo) {
            j.namesLength = matroskaDuration(r, *e).has_value();
            break;
        }
        at = e->end();
    }
    if (segment->size != kUnknownSize) {
        // A writer that went back to the segment's size: the file ends with it.
        j.end = segment->size > quint64(r.size() - segment->data) ? End::Cut : End::Whole;
        return j;
    }
    // Written to a pipe: the last element, cluster or block, whole or not.
    j.end = walkToTheEnd(r, segment->data);
    return j;
}

// ------------------------------------------------------------- MP4/MOV

struct Box {
    QByteArray type;
    qint64 data = 0; // where its content begins
    qint64 end = 0;  // where it ends (may lie past the file)
};

std::optional<Box> box(Reader &r, qint64 at, qint64 limit)
{
    const QByteArray head = r.bytes(at, 16);
    if (head.size() < 8)
        return std::nullopt;
    quint64 size = be32(head, 0);
    qint64 data = at + 8;
    if (size == 1) {
        if (head.size() < 16)
            return std::nullopt;
        size = be64(head, 8);
        data = at + 16;
    } else if (size == 0) {
        size = quint64(limit - at); // to the end
    }
    if (size < quint64(data - at) || size > quint64(std::numeric_limits<qint64>::max() - at))
        return std::nullopt;
    return Box{head.mid(4, 4), data, at + qint64(size)};
}

std::optional<Box> child(Reader &r, const Box &parent, const char *type)
{
    for (qint64 at = parent.data; at + 8 <= parent.end;) {
        const std::optional<Box> b = box(r, at, parent.end);
        if (!b || b->end > parent.end)
            return std::nullopt;
        if (b->type == type)
            return b;
        at = b->end;
    }
    return std::nullopt;
}

std::optional<Box> path(Reader &r, Box from, std::initializer_list<const char *> types)
{
    for (const char *type : types) {
        const std::optional<Box> next = child(r, from, type);
        if (!next)
            return std::nullopt;
        from = *next;
    }
    return from;
}

// Where the last sample of a track's sample table ends in the file; none
// when the table is empty (a fragmented file) or cannot be read.
std::optional<qint64> lastSampleEnd(Reader &r, const Box &stbl)
{
    std::optional<qint64> chunk;
    if (const auto stco = child(r, stbl, "stco")) {
        const QByteArray head = r.bytes(stco->data, 8);
        const qint64 count = be32(head, 4);
        if (count > 0 && stco->data + 8 + count * 4 <= stco->end)
            chunk = be32(r.bytes(stco->data + 8 + (count - 1) * 4, 4), 0);
    } else if (const auto co64 = child(r, stbl, "co64")) {
        const QByteArray head = r.bytes(co64->data, 8);
        const qint64 count = be32(head, 4);
        if (count > 0 && co64->data + 8 + count * 8 <= co64->end)
            chunk = qint64(be64(r.bytes(co64->data + 8 + (count - 1) * 8, 8), 0) & 0x7FFFFFFFFFFFFFFFull);
    }
    const auto stsc = child(r, stbl, "stsc");
    const auto stsz = child(r, stbl, "stsz");
    if (!chunk || !stsc || !stsz)
        return std::nullopt;
    const qint64 entries = be32(r.bytes(stsc->data, 8), 4);
    if (entries <= 0 || stsc->data + 8 + entries * 12 > stsc->end)
        return std::nullopt;
    const qint64 inLastChunk = be32(r.bytes(stsc->data + 8 + (entries - 1) * 12 + 4, 4), 0);
    const QByteArray sizes = r.bytes(stsz->data, 12);
    const qint64 fixed = be32(sizes, 4);
    const qint64 samples = be32(sizes, 8);
    if (inLastChunk <= 0 || inLastChunk > samples)
        return std::nullopt;
    // Past the file's end is all that matters: sums stop there, before
    // any could overflow (each term is below 2^32, the sum below the size).
    const qint64 pastTheEnd = r.size() + 1;
    if (*chunk >= pastTheEnd)
        return pastTheEnd;
    if (fixed > 0)
        return quint64(fixed) * quint64(inLastChunk) >= quint64(pastTheEnd - *chunk) ? pastTheEnd
                                                                                  : *chunk + fixed * inLastChunk;
    if (stsz->data + 12 + samples * 4 > stsz->end)
        return std::nullopt;
    qint64 end = *chunk;
    for (qint64 i = samples - inLastChunk; i < samples; i += 1024) {
        const qint64 n = std::min<qint64>(1024, samples - i);
        const QByteArray table = r.bytes(stsz->data + 12 + i * 4, n * 4);
        for (qint64 k = 0; k < n; ++k) {
            end += be32(table, k * 4);
            if (end >= pastTheEnd)
                return pastTheEnd;
        }
    }
    return end;
}

// The start of the next fragment's box after `from`; -1 when there is none.
qint64 nextFragment(Reader &r, qint64 from)
{
    for (qint64 at = from; at < r.size(); at += Reader::kWindow - 8) {
        const QByteArray bytes = r.bytes(at, Reader::kWindow);
        for (qsizetype found = bytes.indexOf("moof"); found >= 0; found = bytes.indexOf("moof", found + 1))
            if (at + found >= from + 4)
                return at + found - 4;
        if (bytes.size() < Reader::kWindow)
            return -1;
    }
    return -1;
}

Judgement mp4(Reader &r, qint64 audioOrdinal)
{
    Judgement j{Kind::Mp4};
    std::optional<Box> moov;
    bool fragments = false;
    bool torn = false;
    qint64 at = 0;
    while (at + 8 <= r.size()) {
        const std::optional<Box> b = box(r, at, r.size());
        if (!b || b->end > r.size()) {
            // Damage, or the last box cut: the next fragment, if any, after it.
            const qint64 next = fragments ? nextFragment(r, at + 1) : -1;
            if (next < 0) {
                // Bytes that are no box: only the sample tables can tell.
                if (!b && (!moov || fragments))
                    return j;
                torn = b.has_value();
                break;
            }
            at = next;
            continue;
        }
        if (b->type == "moov")
            moov = b;
        fragments = fragments || b->type == "moof";
        at = b->end;
    }
    torn = torn || (at < r.size() && r.size() - at < 8);
    if (!moov)
        return j; // cut before its index: ffprobe refuses it
    // A fragmented file's length is its fragments': what is there.
    j.fragmented = fragments;
    j.namesLength = !fragments;
    if (!fragments) {
        // The chosen audio track's sample table says where its last sample
        // lies: within the file, the sound is whole.
        qint64 audio = 0;
        for (qint64 t = moov->data; t + 8 <= moov->end;) {
            const std::optional<Box> trak = box(r, t, moov->end);
            if (!trak || trak->end > moov->end)
                break;
            t = trak->end;
            if (trak->type != "trak")
                continue;
            const auto hdlr = path(r, *trak, {"mdia", "hdlr"});
            if (!hdlr || r.bytes(hdlr->data + 8, 4) != "soun" || audio++ != audioOrdinal)
                continue;
            const auto stbl = path(r, *trak, {"mdia", "minf", "stbl"});
            const std::optional<qint64> end = stbl ? lastSampleEnd(r, *stbl) : std::nullopt;
            if (end)
                j.end = *end > r.size() ? End::Cut : End::Whole;
            return j;
        }
    }
    // Fragments (or no sample table of that track): the last box whole or not.
    j.end = torn ? End::Cut : End::Whole;
    return j;
}

// ------------------------------------------------------------- MPEG-TS

// A transport stream: 188-byte packets, or 192 with a 4-byte time code
// first (cameras' .mts and .m2ts). The packet size and where the sync byte
// stands in each; none for bytes that are no transport stream.
std::optional<std::pair<qint64, qint64>> tsLayout(Reader &r)
{
    for (const qint64 unit : {qint64(188), qint64(192)}) {
        const qint64 lead = unit - 188;
        int seen = 0;
        bool synced = true;
        for (qint64 at = lead; seen < 4 && at < r.size() && synced; at += unit, ++seen)
            synced = byteAt(r.bytes(at, 1), 0) == 0x47;
        if (synced && seen >= 2)
            return std::pair{unit, lead};
    }
    return std::nullopt;
}

// The last packet torn, or a PES packet that names its length (the sound's
// always do) not all there at the end: a cut. What lies before the last
// megabytes is not read: a PES packet is at most 64 KiB.
Judgement mpegTs(Reader &r, qint64 unit, qint64 lead)
{
    Judgement j{Kind::MpegTs};
    if (r.size() % unit != 0) {
        j.end = End::Cut;
        return j;
    }
    struct Pes {
        qint64 expected = 0; // the PES packet's bytes, its 6-byte head included
        qint64 received = 0;
    };
    QHash<int, Pes> open;
    constexpr qint64 kTailPackets = 8192;
    const qint64 count = r.size() / unit;
    for (qint64 k = std::max<qint64>(0, count - kTailPackets); k < count; ++k) {
        const QByteArray p = r.bytes(k * unit + lead, 188);
        // Damaged or flagged in error: not read.
        if (p.size() < 188 || byteAt(p, 0) != 0x47 || (byteAt(p, 1) & 0x80))
            continue;
        const int pid = ((byteAt(p, 1) & 0x1F) << 8) | byteAt(p, 2);
        const bool starts = byteAt(p, 1) & 0x40;
        const int control = (byteAt(p, 3) >> 4) & 3;
        qint64 payload = 4;
        if (control & 2)
            payload += 1 + byteAt(p, 4);
        const qint64 bytes = (control & 1) && payload < 188 ? 188 - payload : 0;
        if (starts) {
            open.remove(pid);
            const qint64 length = (qint64(byteAt(p, payload + 4)) << 8) | byteAt(p, payload + 5);
            if (bytes >= 6 && byteAt(p, payload) == 0 && byteAt(p, payload + 1) == 0 && byteAt(p, payload + 2) == 1
                && length > 0)
                open.insert(pid, Pes{6 + length, bytes});
        } else if (const auto it = open.find(pid); it != open.end()) {
            it->received += bytes;
        }
    }
    j.end = End::Whole;
    for (const Pes &pes : std::as_const(open))
        if (pes.received < pes.expected)
            j.end = End::Cut;
    return j;
}

// ---------------------------------------------------------------- kinds

bool isMp4(Reader &r)
{
    const QByteArray type = r.bytes(4, 4);
    return type == "ftyp" || type == "moov" || type == "mdat" || type == "wide" || type == "free"
           || type == "skip";
}

} // namespace

Judgement judge(QIODevice &device, qint64 audioOrdinal)
{
    Reader r(device);
    const QByteArray head = r.bytes(0, 12);
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return wav(r);
    if (head.startsWith("OggS"))
        return Judgement{Kind::Ogg, oggEndMissing(r) ? End::Cut : End::Whole};
    if (head.startsWith("\x1A\x45\xDF\xA3"))
        return matroska(r);
    if (isMp4(r))
        return mp4(r, audioOrdinal);
    if (head.startsWith("RF64") || head.startsWith("BW64")) {
        if (head.mid(8, 4) == "WAVE")
            return wav(r);
    }
    if (head.startsWith(".snd"))
        return au(r);
    if (const auto layout = tsLayout(r))
        return mpegTs(r, layout->first, layout->second);
    const qint64 start = afterId3(r);
    if (r.startsWith(start, "fLaC"))
        return flac(r, start);
    if (framesAt(r, start, adtsFrame))
        return adts(r, start);
    if (framesAt(r, start, mpegFrame))
        return mp3(r, start);
    return {};
}

Judgement judge(const QString &path, qint64 audioOrdinal)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.isReadable())
        return {};
    return judge(file, audioOrdinal);
}

bool oggEndMissing(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Reader r(file);
    return r.startsWith(0, "OggS") && oggEndMissing(r);
}

} // namespace SourceEnd
