// What a source's own structure says of its end, where ffprobe measures only
// what is there: a WAV's header, an Ogg file's last page. And how an end
// found missing is told.

#include "CutAudio.h"
#include "LanguageGuard.h"
#include "TestMedia.h"

#include "pipeline/Proxy.h"
#include "pipeline/SourceEnd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_NEAR(SourceEnd::wavDeclaredSeconds(CutAudio::whole(dir, Kind::Wav)).value_or(-1), 10.0, 0.001);
    EXPECT_NEAR(SourceEnd::wavDeclaredSeconds(CutAudio::cut(dir, Kind::Wav, 50)).value_or(-1), 10.0, 0.001)
        << "cut: the header still says what was meant";
    EXPECT_EQ(SourceEnd::wavDeclaredSeconds(CutAudio::whole(dir, Kind::Opus)), std::nullopt);
    EXPECT_EQ(SourceEnd::wavDeclaredSeconds(TestMedia::audioMp3(dir)), std::nullopt);

    // A writer that could not go back to the header leaves the size open.
    QTemporaryDir temp;
    const QString piped = temp.filePath(QStringLiteral("piped.wav"));
    QFile whole(CutAudio::whole(dir, Kind::Wav));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    const qsizetype data = bytes.indexOf("data");
    ASSERT_GT(data, 0);
    for (const qsizetype at : {qsizetype(4), data + 4})
        bytes.replace(at, 4, QByteArray(4, char(0xFF)));
    QFile out(piped);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();
    EXPECT_EQ(SourceEnd::wavDeclaredSeconds(piped), std::nullopt);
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
