/*
 * Builds a ZIP archive in memory. Each add appends a local header and the raw bytes to one buffer.
 * It also appends a matching central-directory record, holding that header's offset, to another
 * buffer. finish joins both buffers and adds the end record, whose offsets count from the start of
 * the archive. All integers are little-endian.
 */
#include "export/ZipWriter.h"

#include <array>

namespace {

constexpr std::uint16_t kVersion = 20;
// General-purpose flag bit 11: the entry names are UTF-8.
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDate1980 = 0x0021; // 1 January 1980, time 00:00

void put16(QByteArray &out, std::uint16_t v)
{
    // Low byte first, as every ZIP field is little-endian.
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

const std::array<std::uint32_t, 256> &crcTable()
{
    // Built once, on first use; each entry is the CRC of one byte value after eight shift steps.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

std::uint32_t ZipWriter::crc32(const QByteArray &data)
{
    const auto &table = crcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    // Starts at all ones and is inverted at the end, as ZIP requires; an empty array gives 0.
    for (const char byte : data)
        crc = table[(crc ^ std::uint8_t(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void ZipWriter::add(const QString &name, const QByteArray &data)
{
    const QByteArray nameBytes = name.toUtf8();
    const std::uint32_t crc = crc32(data);
    const auto size = std::uint32_t(data.size());
    const auto nameLength = std::uint16_t(nameBytes.size());
    // The entry's offset is the local buffer's size before this entry, which is where its header
    // starts; the central record repeats it.
    const auto offset = std::uint32_t(m_local.size());

    put32(m_local, 0x04034B50);
    put16(m_local, kVersion);
    put16(m_local, kUtf8Names);
    put16(m_local, 0); // stored
    // Modification time 00:00.
    put16(m_local, 0);
    put16(m_local, kDate1980);
    put32(m_local, crc);
    put32(m_local, size);
    // Stored data, so the compressed size equals the uncompressed size.
    put32(m_local, size);
    put16(m_local, nameLength);
    put16(m_local, 0);
    m_local.append(nameBytes);
    m_local.append(data);

    put32(m_central, 0x02014B50);
    put16(m_central, kVersion);
    put16(m_central, kVersion);
    put16(m_central, kUtf8Names);
    put16(m_central, 0);
    put16(m_central, 0);
    put16(m_central, kDate1980);
    put32(m_central, crc);
    put32(m_central, size);
    put32(m_central, size);
    put16(m_central, nameLength);
    put16(m_central, 0); // extra field
    put16(m_central, 0); // comment
    put16(m_central, 0); // disk
    put16(m_central, 0); // internal attributes
    put32(m_central, 0); // external attributes
    put32(m_central, offset);
    m_central.append(nameBytes);

    ++m_count;
}

QByteArray ZipWriter::finish() const
{
    QByteArray out;
    // 22 bytes is the fixed size of an end record that has no comment.
    out.reserve(m_local.size() + m_central.size() + 22);
    out.append(m_local);
    out.append(m_central);
    put32(out, 0x06054B50);
    // Disk numbers 0: the archive is a single disk.
    put16(out, 0);
    put16(out, 0);
    // The entry count is written twice, once for this disk and once in total.
    put16(out, m_count);
    put16(out, m_count);
    put32(out, std::uint32_t(m_central.size()));
    // The central directory starts right after all local entries, so its offset is the local
    // buffer's size.
    put32(out, std::uint32_t(m_local.size()));
    put16(out, 0);
    return out;
}
