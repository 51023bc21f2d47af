// What a source's own structure says of its end, where ffprobe measures only
// what is there: a WAV's header, an Ogg file's last page. And how an end
// found missing is told.

#include "CutAudio.h"
#include "MediaKinds.h"
#include "LanguageGuard.h"
#include "TestMedia.h"

#include "pipeline/Proxy.h"
#include "pipeline/SourceEnd.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CutAudio::Kind;

TEST(SourceEnd, AnOggFileWhoseLastPageIsTornOrMissingHasLostItsEnd)
{
    const QString dir = TestMedia::sharedDir();
    const struct {
        const char *what;
        QString path;
        bool endMissing;
    } cases[] = {
        {"whole Opus", CutAudio::whole(dir, Kind::Opus), false},
        {"whole Vorbis", CutAudio::whole(dir, Kind::Vorbis), false},
        {"Opus cut at 50 %", CutAudio::cut(dir, Kind::Opus, 50), true},
        {"Vorbis cut at 50 %", CutAudio::cut(dir, Kind::Vorbis, 50), true},
        {"Opus cut at 97 %", CutAudio::cut(dir, Kind::Opus, 97), true},
        {"Opus without its end-of-stream page", CutAudio::withoutLastPage(dir, Kind::Opus), true},
        {"Vorbis without its end-of-stream page", CutAudio::withoutLastPage(dir, Kind::Vorbis), true},
        {"a WAV file", CutAudio::cut(dir, Kind::Wav, 50), false},
        {"an MP3 file", TestMedia::audioMp3(dir), false},
        {"no file", QDir(dir).filePath(QStringLiteral("nothing.ogg")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SourceEnd::oggEndMissing(c.path), c.endMissing) << c.what;
}

TEST(SourceEnd, AWavHeaderPromisesTheLengthOfItsSamples)
{
    const QString dir = TestMedia::sharedDir();
    using SourceEnd::End;
    const SourceEnd::Judgement whole = SourceEnd::judge(CutAudio::whole(dir, Kind::Wav));
    EXPECT_EQ(whole, (SourceEnd::Judgement{SourceEnd::Kind::Wav, End::Whole, 10.0}));
    // Cut: the header still says what was meant; how much is missing is
    // judged by its length.
    EXPECT_EQ(SourceEnd::judge(CutAudio::cut(dir, Kind::Wav, 50)),
              (SourceEnd::Judgement{SourceEnd::Kind::Wav, End::Unknown, 10.0}));

    // Sizes a writer left open, or more than a WAV file can hold, promise
    // nothing: the file's length is what it holds.
    QFile file(CutAudio::whole(dir, Kind::Wav));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    ASSERT_GT(data, 0);
    for (const quint32 size : {0u, 0xFFFFFFFFu, 0x7FFFF000u, 0xFFFFFFF0u}) {
        QByteArray open = bytes;
        qToLittleEndian(size, open.data() + data + 4);
        QBuffer buffer(&open);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(SourceEnd::judge(buffer), (SourceEnd::Judgement{SourceEnd::Kind::Wav, End::Unknown, std::nullopt,
                                                                  false}))
            << std::hex << size;
    }
}

// Each kind judged by its own structure, whole, written to a pipe, cut
// inside a unit and cut between two (frames, pages, clusters, fragments,
// PES packets, samples): the end, and the length it truly names.
TEST(SourceEnd, EachKindIsJudgedByItsStructure)
{
    using SourceEnd::End;
    using K = SourceEnd::Kind;
    const QString dir = TestMedia::sharedDir();
    const struct {
        const char *kind;
        K type;
        End whole;
        End cut;     // at 75 % and 40 %
        End between; // at the first boundary after 60 %
        std::optional<double> promise; // the length named
        bool namesLength;
        bool fragmented = false;
    } cases[] = {
        {"wav", K::Wav, End::Whole, End::Unknown, End::Unknown, 6.0, true},
        {"wav-pipe", K::Wav, End::Unknown, End::Unknown, End::Unknown, std::nullopt, false},
        {"wav24-pipe", K::Wav, End::Unknown, End::Unknown, End::Unknown, std::nullopt, false},
        {"wav-sox-pipe", K::Wav, End::Unknown, End::Unknown, End::Unknown, std::nullopt, false},
        {"rf64", K::Wav, End::Whole, End::Unknown, End::Unknown, 6.0, true},
        {"au", K::Au, End::Whole, End::Unknown, End::Unknown, 6.0, true},
        {"au-pipe", K::Au, End::Unknown, End::Unknown, End::Unknown, std::nullopt, false},
        // The last whole frame reaches fewer samples than the header counts.
        {"flac", K::Flac, End::Whole, End::Cut, End::Cut, 6.0, true},
        {"flac-pipe", K::Flac, End::Whole, End::Cut, End::Whole, std::nullopt, false},
        // Its frames end before the bytes its header counts.
        {"mp3", K::Mp3, End::Whole, End::Cut, End::Cut, 6.034, true},
        {"mp3-vbr", K::Mp3, End::Whole, End::Cut, End::Whole, std::nullopt, false},
        {"mp3-vbr-silence", K::Mp3, End::Whole, End::Cut, End::Whole, std::nullopt, false},
        {"mp3-pipe", K::Mp3, End::Whole, End::Cut, End::Whole, std::nullopt, false},
        {"aac", K::Adts, End::Whole, End::Cut, End::Whole, std::nullopt, false},
        {"m4a", K::Mp4, End::Whole, End::Cut, End::Cut, std::nullopt, true},
        {"opus", K::Ogg, End::Whole, End::Cut, End::Cut, std::nullopt, true},
        {"mp4", K::Mp4, End::Whole, End::Cut, End::Cut, std::nullopt, true},
        {"mp4-pipe", K::Mp4, End::Whole, End::Cut, End::Whole, std::nullopt, false, true},
        {"mov", K::Mp4, End::Whole, End::Cut, End::Cut, std::nullopt, true},
        {"mkv", K::Matroska, End::Whole, End::Cut, End::Cut, std::nullopt, true},
        {"mkv-pipe", K::Matroska, End::Whole, End::Cut, End::Whole, std::nullopt, false},
        {"webm", K::Matroska, End::Whole, End::Cut, End::Cut, std::nullopt, true},
        {"ts", K::MpegTs, End::Whole, End::Cut, End::Whole, std::nullopt, true},
        {"m2ts", K::MpegTs, End::Whole, End::Cut, End::Whole, std::nullopt, true},
        {"ac3", K::Other, End::Unknown, End::Unknown, End::Unknown, std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString kind = QString::fromLatin1(c.kind);
        const auto judged = [&](End end) {
            SourceEnd::Judgement j{c.type, end, std::nullopt, c.namesLength, c.fragmented};
            if (c.promise)
                j.promised = *c.promise;
            return j;
        };
        const auto near = [](SourceEnd::Judgement j) { // promises to the millisecond
            if (j.promised)
                j.promised = std::round(*j.promised * 1000) / 1000;
            return j;
        };
        EXPECT_EQ(near(SourceEnd::judge(MediaKinds::whole(dir, kind))), judged(c.whole));
        EXPECT_EQ(near(SourceEnd::judge(MediaKinds::cut(dir, kind, 75))), judged(c.cut));
        EXPECT_EQ(near(SourceEnd::judge(MediaKinds::cut(dir, kind, 40))), judged(c.cut));
        EXPECT_EQ(near(SourceEnd::judge(MediaKinds::cutBetween(dir, kind, 60))), judged(c.between));
        EXPECT_EQ(near(SourceEnd::judge(MediaKinds::damaged(dir, kind))).end, c.whole) << "damaged in the middle";
    }
}

// Sizes read from a file never reach arithmetic unbounded: a data size past
// what a RIFF file holds, an RF64 size of 2^63.
TEST(SourceEnd, SizesAtTheirLargestAreBoundedBeforeAnySum)
{
    using SourceEnd::End;
    const auto judged = [](QByteArray bytes) {
        QBuffer buffer(&bytes);
        EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
        return SourceEnd::judge(buffer);
    };
    QByteArray riff("RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0", 20);
    riff += QByteArray("\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 16);
    riff += QByteArray("data\xf0\xff\xff\xff", 8) + QByteArray(64, '\0');
    EXPECT_EQ(judged(riff), (SourceEnd::Judgement{SourceEnd::Kind::Wav, End::Unknown, std::nullopt, false}));
    QByteArray rf64("RF64\xff\xff\xff\xffWAVEds64\x1c\0\0\0", 20);
    rf64 += QByteArray(8, '\xff') + QByteArray("\0\0\0\0\0\0\0\x80", 8) + QByteArray(12, '\0');
    rf64 += QByteArray("fmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 24);
    rf64 += QByteArray("data\xff\xff\xff\xff", 8) + QByteArray(64, '\0');
    EXPECT_EQ(judged(rf64), (SourceEnd::Judgement{SourceEnd::Kind::Wav, End::Unknown, std::nullopt, false}));
}

// The readers take untrusted bytes: whatever a file holds, they end, read
// within it and fail nothing.
TEST(SourceEnd, HostileBytesAreJudgedWithoutFailing)
{
    const QString dir = TestMedia::sharedDir();
    QList<QByteArray> hostile{
        QByteArray("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0", 20),
        QByteArray("RIFF\0\0\0\0WAVEdata\xff\xff\xff\x7f", 20),
        QByteArray("fLaC\x00\xff\xff\xff", 8),
        QByteArray("fLaC\x80\x00\x00\x22", 8) + QByteArray(34, '\xff'),
        QByteArray("\x1a\x45\xdf\xa3\x01\xff\xff\xff\xff\xff\xff\xff", 12),
        QByteArray("\x1a\x45\xdf\xa3\x80\x18\x53\x80\x67\xff", 10) + QByteArray(64, '\xff'),
        QByteArray("\0\0\0\x01" "ftyp\xff\xff\xff\xff\xff\xff\xff\xff", 16),
        QByteArray("\0\0\0\x08" "ftyp\0\0\0\0moov", 16),
        QByteArray("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10),
        QByteArray("\xff\xfb\x90\x64", 4),
        QByteArray("\xff\xf1\x50\x80\x00\x1f\xfc", 7),
        QByteArray("OggS", 4),
        QByteArray(),
    };
    // Real files with their sizes and counts turned into nonsense.
    for (const char *kind : {"mp4", "mkv", "flac", "mp3", "wav"}) {
        QByteArray bytes = TestMedia::bytesOf(MediaKinds::whole(dir, QString::fromLatin1(kind)));
        for (qsizetype at = 0; at < std::min<qsizetype>(bytes.size(), 4096); at += 7)
            bytes[at] = char(0xFF);
        hostile << bytes << bytes.left(1000);
    }
    for (const QByteArray &bytes : hostile) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const SourceEnd::Judgement j = SourceEnd::judge(buffer, 3);
        if (j.promised) {
            EXPECT_TRUE(std::isfinite(*j.promised)) << bytes.left(16).toHex().toStdString();
        }
    }
}

// Where the source says its end is missing without saying its length, the
// item is told what was read; the proxy's reading keeps what the WAV's said.
TEST(SourceEnd, AnEndMissingIsToldWithWhatWasRead)
{
    MediaItem item;
    item.info.duration = 5.02;
    using File = Proxy::Reading::File;
    item.shortRead = Proxy::shortRead(item, Proxy::Reading{File::Audio, 5.0, false, std::nullopt, true});
    ASSERT_TRUE(item.shortRead);
    EXPECT_TRUE(item.shortRead->endMissing);
    item.shortRead = Proxy::shortRead(item, Proxy::Reading{File::Proxy, 5.02, false, std::nullopt, false});
    ASSERT_TRUE(item.shortRead);
    EXPECT_TRUE(item.shortRead->endMissing);
    {
        const LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(item.shortRead->text(),
                  QStringLiteral("Fichier incomplet : seules 5,0 s ont pu être lues, la fin du fichier manque."));
        EXPECT_EQ(item.shortRead->summary(), QStringLiteral("seules 5,0 s ont pu être lues, la fin du fichier manque"));
    }
    const LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(item.shortRead->text(),
              QStringLiteral("Incomplete file: only 5.0 s could be read, the end of the file is missing."));
    // A length said by the source is said as before, the end missing or not.
    const ShortRead measured{4.0, 10.0, false, true};
    EXPECT_EQ(measured.text(), QStringLiteral("Incomplete file: only 4.0 s of 10.0 s could be read."));
}

} // namespace
