// What a Core Audio Format file's chunks say of its end, on files built
// byte by byte: written to a file, to a pipe, cut, and hostile.

#include "pipeline/CafEnd.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace {

using SourceEnd::End;

// Sizes and the sample rate are written big-endian in the built files; this gives the 8 bytes of a
// 64-bit value, most significant first.
QByteArray bigEndian64(qint64 value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian<qint64>(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// A chunk is its 4-byte type, a 64-bit size and its body; passing size writes a size that differs
// from the body, as -1 for a pipe's open size, a negative size or one larger than any file.
QByteArray chunk(const char *type, const QByteArray &body, std::optional<qint64> size = std::nullopt)
{
    return QByteArray(type, 4) + bigEndian64(size.value_or(body.size())) + body;
}

// 48 kHz mono: plain 16-bit samples (2 bytes, 1 frame a packet), or
// compressed packets (0 bytes, 1024 frames a packet).
QByteArray description(double rate, bool plain)
{
    // bit_cast keeps the double's own bits, so a NaN rate can be written too; the fields after the
    // format name give flags, bytes a packet, frames a packet, one channel and bits a channel.
    QByteArray bytes = bigEndian64(std::bit_cast<qint64>(rate));
    bytes += plain ? QByteArray("lpcm") : QByteArray("aac ");
    bytes += bigEndian32(plain ? 0xC : 0) + bigEndian32(plain ? 2 : 0) + bigEndian32(plain ? 1 : 1024)
             + bigEndian32(1) + bigEndian32(plain ? 16 : 0);
    return chunk("desc", bytes);
}

QByteArray header()
{
    // The 4-byte file type, then version 1 and zero flags.
    return QByteArray("caff", 4) + QByteArray("\x00\x01\x00\x00", 4);
}

// One second of plain samples: the edit count, then 48000 frames.
QByteArray oneSecond()
{
    // 96000 bytes at 2 bytes a frame are 48000 frames, one second at 48 kHz.
    return QByteArray(4, '\0') + QByteArray(96000, '\x11');
}

CafEnd::Judgement judged(const QByteArray &bytes)
{
    // QBuffer needs a writable array, so a copy of the const bytes is given it.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return CafEnd::judge(buffer);
}

TEST(CafEnd, TheDataSizeAndPacketTableTellTheEnd)
{
    // Worked numbers: the plain data is 96000 bytes, so 48000 frames and a promised 1.0 s; the
    // packet table's second value, 48000 or 96000 valid frames at 48000 Hz, gives 1.0 or 2.0 s.
    const QByteArray plain = header() + description(48000, true);
    const QByteArray written = plain + chunk("data", oneSecond());
    const QByteArray piped = plain + chunk("data", oneSecond(), -1);
    const QByteArray compressed = header() + description(48000, false)
                                  + chunk("pakt", bigEndian64(47) + bigEndian64(48000) + QByteArray(8, '\0'))
                                  + chunk("data", QByteArray(4 + 4700, '\x22'));
    // Expected judgements list isCaf, plainSamples, end and the promised seconds, in that order;
    // {} is a judgement with nothing found.
    const struct {
        const char *what;
        QByteArray bytes;
        CafEnd::Judgement expected;
    } cases[] = {
        {"written to a file", written, {true, true, End::Whole, 1.0}},
        {"cut", written.left(written.size() - 3000), {true, true, End::Cut, 1.0}},
        // Its size left open: what the pipe gave is all it says.
        {"written to a pipe", piped, {true, true, End::Unknown, std::nullopt}},
        {"written to a pipe, cut between samples", piped.left(piped.size() - 3000),
         {true, true, End::Unknown, std::nullopt}},
        {"written to a pipe, cut inside a sample", piped.left(piped.size() - 3001),
         {true, true, End::Cut, std::nullopt}},
        // A packet table after the data names the frames.
        {"compressed, its table after the data",
         header() + description(48000, false) + chunk("data", QByteArray(4 + 4700, '\x22'))
             + chunk("pakt", bigEndian64(47) + bigEndian64(96000) + QByteArray(8, '\0')),
         {true, false, End::Whole, 2.0}},
        {"compressed", compressed, {true, false, End::Whole, 1.0}},
        {"compressed, cut", compressed.left(compressed.size() - 100), {true, false, End::Cut, 1.0}},
        // Hostile or broken: judged Unknown, never a failure.
        {"no CAF", QByteArray("RIFF\x00\x00\x00\x00WAVE", 12), {}},
        {"a header alone", header(), {true, false, End::Unknown, std::nullopt}},
        {"no description before its data", header() + chunk("data", oneSecond()),
         {true, false, End::Unknown, std::nullopt}},
        {"a rate that is no number",
         header() + description(std::numeric_limits<double>::quiet_NaN(), true) + chunk("data", oneSecond()),
         {true, false, End::Unknown, std::nullopt}},
        {"a chunk larger than any file",
         plain + chunk("free", {}, std::numeric_limits<qint64>::max()) + chunk("data", oneSecond()),
         {true, false, End::Unknown, std::nullopt}},
        {"a negative chunk size", plain + chunk("free", {}, -5) + chunk("data", oneSecond()),
         {true, false, End::Unknown, std::nullopt}},
        {"a data size smaller than its edit count", plain + chunk("data", QByteArray(2, '\0')),
         {true, true, End::Unknown, std::nullopt}},
    };
    // Promised durations are doubles, so they are compared within 1e-9 once both are present.
    for (const auto &c : cases) {
        const CafEnd::Judgement found = judged(c.bytes);
        EXPECT_EQ(found.isCaf, c.expected.isCaf) << c.what;
        EXPECT_EQ(found.plainSamples, c.expected.plainSamples) << c.what;
        EXPECT_EQ(found.end, c.expected.end) << c.what;
        EXPECT_EQ(found.promised.has_value(), c.expected.promised.has_value()) << c.what;
        if (found.promised && c.expected.promised) {
            EXPECT_NEAR(*found.promised, *c.expected.promised, 1e-9) << c.what;
        }
    }
}

// A file that shrinks while it is read: its size said more than it holds.
class ShrunkBuffer : public QBuffer
{
public:
    // A buffer whose size() claims more bytes than it holds, as a file that shrank after its size
    // was read.
    ShrunkBuffer(QByteArray *bytes, qint64 claimed) : QBuffer(bytes), m_claimed(claimed) {}
    qint64 size() const override { return m_claimed; }

private:
    qint64 m_claimed;
};

TEST(CafEnd, BytesAFileNoLongerHoldsAreNeverRead)
{
    const QByteArray whole = header() + description(48000, true) + chunk("data", oneSecond());
    // Cut inside the description, then inside a packet table.
    QByteArray inDescription = whole.left(8 + 12 + 10);
    // The packet table's size says 24 bytes, but only 6 follow.
    QByteArray inTable = header() + description(48000, false) + chunk("data", QByteArray(8, '\x22'))
                         + QByteArray("pakt", 4) + bigEndian64(24) + QByteArray(6, '\x7f');
    for (QByteArray *bytes : {&inDescription, &inTable}) {
        // The claimed size is 4096 bytes past the end, so a reader trusting size() would go there.
        ShrunkBuffer buffer(bytes, bytes->size() + 4096);
        buffer.open(QIODevice::ReadOnly);
        const CafEnd::Judgement found = CafEnd::judge(buffer);
        EXPECT_TRUE(found.isCaf);
        // No duration is promised from a description or table the bytes cut short.
        EXPECT_FALSE(found.promised.has_value());
    }
}

} // namespace
