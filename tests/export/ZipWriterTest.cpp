/*
 * Checks the byte layout of archives built by ZipWriter against the ZIP format, reading fields
 * back as little-endian integers at fixed offsets. Entries are added with add(), and finish()
 * returns the whole archive; it may be called again, and more entries may be added after it. Every
 * offset follows from the stored, uncompressed layout: a 30-byte local header plus name and data
 * per entry, a 46-byte central record plus name per entry, then a 22-byte end record. The last
 * test writes an archive to disk and checks that the unzip tool accepts it and lists its entries.
 */
#include "export/ZipWriter.h"

#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads four bytes starting at at as a little-endian unsigned value, the byte order of every ZIP
// field; b must hold at least at + 4 bytes.
quint32 u32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

quint16 u16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

} // namespace

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone)
{
    const QByteArray zip = ZipWriter().finish();
    // With no entries the archive is the end record alone: its signature, then zero counts, a zero
    // directory size and offset, and a zero comment length.
    ASSERT_EQ(zip.size(), 22);
    EXPECT_EQ(u32(zip, 0), 0x06054B50u);
    EXPECT_EQ(zip.mid(4), QByteArray(18, '\0'));
}

TEST(ZipWriter, Crc32MatchesTheStandardCheckValue)
{
    EXPECT_EQ(ZipWriter::crc32(QByteArray()), 0u);
    EXPECT_EQ(ZipWriter::crc32(QByteArrayLiteral("123456789")), 0xCBF43926u);
}

TEST(ZipWriter, OneEntryLayout)
{
    ZipWriter writer;
    writer.add(QStringLiteral("a.txt"), QByteArrayLiteral("abc"));
    const QByteArray zip = writer.finish();
    // 111 bytes is 30 + 5 + 3 = 38 for the local header with its name and data, 46 + 5 = 51 for
    // the central record with its name, and 22 for the end record.
    ASSERT_EQ(zip.size(), 111);
    // Local header.
    EXPECT_EQ(u32(zip, 0), 0x04034B50u);
    EXPECT_EQ(u16(zip, 4), 20);
    // Flag bit 11 marks the entry name as UTF-8.
    EXPECT_EQ(u16(zip, 6), 0x0800);
    // Method 0 means stored, so both sizes below equal the 3 data bytes; time 0 with date 0x0021
    // encodes 1980-01-01 00:00, since day 1 plus month 1 shifted left by 5 gives 33.
    EXPECT_EQ(u16(zip, 8), 0);
    EXPECT_EQ(u16(zip, 10), 0);
    EXPECT_EQ(u16(zip, 12), 0x0021);
    EXPECT_EQ(u32(zip, 14), ZipWriter::crc32("abc"));
    EXPECT_EQ(u32(zip, 18), 3u);
    EXPECT_EQ(u32(zip, 22), 3u);
    EXPECT_EQ(u16(zip, 26), 5);
    EXPECT_EQ(zip.mid(30, 8), QByteArrayLiteral("a.txtabc"));
    // Central record at 38.
    EXPECT_EQ(u32(zip, 38), 0x02014B50u);
    // Offset 42 of a central record holds the offset of its entry's local header, 0 for the first
    // entry.
    EXPECT_EQ(u32(zip, 38 + 42), 0u);
    EXPECT_EQ(zip.mid(38 + 46, 5), QByteArrayLiteral("a.txt"));
    // End record: one entry, directory of 51 bytes at 38.
    const qsizetype end = 89;
    EXPECT_EQ(u32(zip, end), 0x06054B50u);
    EXPECT_EQ(u16(zip, end + 8), 1);
    EXPECT_EQ(u16(zip, end + 10), 1);
    EXPECT_EQ(u32(zip, end + 12), 51u);
    EXPECT_EQ(u32(zip, end + 16), 38u);
}

TEST(ZipWriter, SecondEntryPointsAtItsOwnHeaderAndFinishIsRepeatable)
{
    ZipWriter writer;
    writer.add(QStringLiteral("a.txt"), QByteArrayLiteral("abc"));
    const QByteArray once = writer.finish();
    // A second finish() with no add in between gives the same bytes, and adding an entry
    // afterwards still works.
    EXPECT_EQ(writer.finish(), once);
    writer.add(QStringLiteral("été/b.xml"), QByteArrayLiteral("<x/>"));
    const QByteArray zip = writer.finish();
    // Each é takes two bytes in UTF-8, so the name is 11 bytes long: the second local header
    // starts at 38 and ends at 38 + 30 + 11 + 4 = 83, where the directory begins, and the first
    // central record's 46 + 5 bytes put the second one at 134.
    const qsizetype central = 38 + 30 + QByteArray("été/b.xml").size() + 4;
    const qsizetype second = central + 46 + 5;
    EXPECT_EQ(u32(zip, second), 0x02014B50u);
    EXPECT_EQ(u16(zip, second + 8), 0x0800);
    EXPECT_EQ(u32(zip, second + 42), 38u);
    EXPECT_EQ(zip.mid(second + 46, QByteArray("été/b.xml").size()), QStringLiteral("été/b.xml").toUtf8());
}

TEST(ZipWriter, StandardUnzipTestsAndListsEntriesInOrder)
{
    QTemporaryDir dir;
    ZipWriter writer;
    // The entries cover a small file, one of 5000 bytes and an empty one, whose CRC and sizes are
    // all zero.
    writer.add(QStringLiteral("[Content_Types].xml"), QByteArrayLiteral("<Types/>"));
    writer.add(QStringLiteral("word/document.xml"), QByteArray(5000, 'x'));
    writer.add(QStringLiteral("empty"), QByteArray());
    QFile file(dir.filePath(QStringLiteral("t.zip")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writer.finish());
    file.close();

    QProcess test;
    // unzip -t checks the CRC of every entry and exits with 0 only if all of them pass; its output
    // is printed on failure.
    test.start(QStringLiteral("unzip"), {QStringLiteral("-t"), file.fileName()});
    ASSERT_TRUE(test.waitForFinished());
    EXPECT_EQ(test.exitCode(), 0) << test.readAll().constData();

    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z"), QStringLiteral("-T"), file.fileName()});
    ASSERT_TRUE(list.waitForFinished());
    const QString out = QString::fromUtf8(list.readAllStandardOutput());
    const qsizetype a = out.indexOf(QStringLiteral("[Content_Types].xml"));
    const qsizetype b = out.indexOf(QStringLiteral("word/document.xml"));
    const qsizetype c = out.indexOf(QStringLiteral("empty"));
    EXPECT_TRUE(a >= 0 && a < b && b < c) << out.toStdString();
    // -T prints dates in a sortable decimal format, so the fixed 1980 date shows up as written;
    // "stor" is the listing's name for the stored method.
    EXPECT_TRUE(out.contains(QStringLiteral("19800101.000000"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("stor"))) << out.toStdString();
}
