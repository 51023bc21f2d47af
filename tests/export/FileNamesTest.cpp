#include "export/ClipExporter.h"
#include "export/ExportFileNames.h"
#include "export/TranscriptExport.h"

#include "Await.h"
#include "ExportFixtures.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ExportFixtures;

namespace {

// Each name is cut whole: no character (nor accent, nor surrogate pair) is
// split, so the proposed name is still valid UTF-8 text.
bool wholeCharacters(const QString &name)
{
    return QString::fromUtf8(name.toUtf8()) == name && !name.isEmpty() && !name.back().isHighSurrogate();
}

} // namespace

TEST(ExportFileNames, LongNamesAreCutToTheLimitKeepingTheTail)
{
    struct Case {
        QString stem;
        QString tail;
        qsizetype max;
    };
    const QString emoji = QStringLiteral("\U0001F3AC");      // 4 bytes, a surrogate pair
    const QString accented = QStringLiteral("e\u0301");      // 3 bytes, one character
    const QList<Case> cases{{QString(284, QLatin1Char('a')), QStringLiteral("_10-00-12-12.mov"), 255},
                            {QString(200, QChar(0x00E9)), QStringLiteral("_transcription.docx"), 248},
                            {emoji.repeated(80), QStringLiteral("_highlights.pdf"), 248},
                            {accented.repeated(100), QStringLiteral("_01-00-00-00.m4a"), 255},
                            {QStringLiteral("Court"), QStringLiteral("_transcription.txt"), 248}};
    for (const Case &c : cases) {
        const QString name = ExportFileNames::fit(c.stem, c.tail, c.max);
        EXPECT_LE(name.toUtf8().size(), c.max) << name.toStdString();
        if (name != c.stem + c.tail) {
            EXPECT_GT(name.toUtf8().size(), c.max - 4) << name.toStdString(); // no more cut than needed
        }
        EXPECT_TRUE(name.endsWith(c.tail));
        EXPECT_TRUE(c.stem.startsWith(name.chopped(c.tail.size())));
        EXPECT_TRUE(wholeCharacters(name.chopped(c.tail.size())));
    }
    EXPECT_EQ(ExportFileNames::fit(QStringLiteral("Court"), QStringLiteral("_transcription.txt")),
              QStringLiteral("Court_transcription.txt"));
    // Accents stay on their letter.
    const QString cut = ExportFileNames::fit(accented.repeated(100), QStringLiteral(".m4a"), 10);
    EXPECT_EQ(cut, accented.repeated(2) + QStringLiteral(".m4a"));
}

// A 284-character media name: every document export and a clip are written
// under the proposed names (they failed with "File name too long").
TEST(ExportFileNames, AVeryLongMediaNameStillExports)
{
    QTemporaryDir dir;
    const QString longName = QString(280, QChar(0x00E9)) + QStringLiteral(".mov"); // 564 bytes
    MediaItem one = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("Bonjour"), 1, true)})}, longName);
    ExportOptions o;
    for (const ExportContent content : {ExportContent::Full, ExportContent::Highlights}) {
        o.content = content;
        for (const ExportFormat format : ExportFormats::all()) {
            o.format = format;
            const QString name = TranscriptExport::proposedFileName(project({one}), {one}, o);
            EXPECT_TRUE(name.endsWith((content == ExportContent::Full ? QStringLiteral("_transcription.")
                                                                      : QStringLiteral("_highlights."))
                                      + ExportFormats::rawValue(format)));
            const QString path = dir.filePath(name);
            EXPECT_NO_THROW(TranscriptExport::write(project({one}), {one}, o, path)) << name.toStdString();
            EXPECT_TRUE(QFile::exists(path));
        }
    }

    one.info.videoCodec = QStringLiteral("hevc");
    one.startTimecode = QStringLiteral("10:00:00:00");
    const QString clipName = ClipExporter::proposedFileName(one, 12.5);
    EXPECT_TRUE(clipName.endsWith(QStringLiteral("_10-00-12-12.mov")));
    EXPECT_LE(clipName.toUtf8().size(), 255);
    // A clip under a name of the full 255 bytes: its temporary name fits too.
    const QString proxy = dir.filePath(QStringLiteral("proxy.m4a"));
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=300:d=3"),
                    QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod"), proxy});
    MediaItem audio = one;
    audio.info.videoCodec.reset();
    const QString audioName = ClipExporter::proposedFileName(audio, 1);
    EXPECT_EQ(audioName.toUtf8().size(), 255 - 1); // é is two bytes: one byte stays free
    const QString out = dir.filePath(audioName);
    EXPECT_NO_THROW(valueOf(await(ClipExporter::perform(audio, proxy, out, 1, 2, false, {}), std::chrono::seconds(60))));
    EXPECT_TRUE(QFile::exists(out));
}
