#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A minimal in-memory ZIP archive of stored (uncompressed) entries: enough to
// package a DOCX file. Entries are dated 1 January 1980 and named in UTF-8.
// Limits: 65,535 entries, sizes and offsets below 4 GiB (no ZIP64).
class ZipWriter
{
public:
    // Appends one entry; `name` is a path inside the archive with "/"
    // separators and no leading "/".
    void add(const QString &name, const QByteArray &data);
    // The complete archive. Leaves the writer as it is: more entries may follow.
    QByteArray finish() const;

    // CRC-32 as ZIP uses it (reflected 0xEDB88320, complemented).
    static std::uint32_t crc32(const QByteArray &data);

private:
    QByteArray m_local;
    QByteArray m_central;
    std::uint16_t m_count = 0;
};
