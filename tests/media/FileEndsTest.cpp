// Every kind of file users bring, whole, written to a pipe, cut short at two
// places and damaged in the middle, through the probe and the first stage
// as an import runs them: a whole file is never told cut, a cut one never
// passes (but for the kinds that cannot tell, which the README lists), a
// damaged middle with a whole end is told damaged, and what the user is told
// and shown carries the length that was read.

#include "MediaKinds.h"
#include "MediaTestSupport.h"
#include "RecordedMedia.h"
#include "TestMedia.h"

#include "pipeline/MediaProbe.h"
#include "pipeline/Proxy.h"
#include "pipeline/ToolProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

enum class Variant { Whole, Cut40, Cut75, Damaged };

struct Case {
    QString kind;
    Variant variant;
};

void PrintTo(const Case &c, std::ostream *out)
{
    static const char *const variants[] = {"whole", "cut at 40 %", "cut at 75 %", "damaged"};
    *out << c.kind.toStdString() << ", " << variants[int(c.variant)];
}

std::string nameOf(const ::testing::TestParamInfo<Case> &info)
{
    static const char *const variants[] = {"Whole", "Cut40", "Cut75", "Damaged"};
    QString name = info.param.kind;
    name.remove(u'-');
    return name.toStdString() + variants[int(info.param.variant)];
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const MediaKinds::Kind &k : MediaKinds::all())
        for (const Variant v : {Variant::Whole, Variant::Cut40, Variant::Cut75})
            all.push_back({QString::fromLatin1(k.name), v});
    // Damage that the decoders see, in a file whose end is whole.
    for (const char *k : {"mp3", "aac", "flac", "mp4", "mkv"})
        all.push_back({QString::fromLatin1(k), Variant::Damaged});
    return all;
}

QString sourceOf(const Case &c)
{
    const QString dir = TestMedia::sharedDir();
    switch (c.variant) {
    case Variant::Whole:
        return MediaKinds::whole(dir, c.kind);
    case Variant::Cut40:
        return MediaKinds::cut(dir, c.kind, 40);
    case Variant::Cut75:
        return MediaKinds::cut(dir, c.kind, 75);
    case Variant::Damaged:
        break;
    }
    return MediaKinds::damaged(dir, c.kind);
}

QString seconds(double value, bool french)
{
    QString text = QString::number(value, 'f', 1);
    return french ? text.replace(u'.', u',') : text;
}

class Processing : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::vector<std::unique_ptr<ToolProcess>> runs;

    // The item as an import makes it and the first stage leaves it.
    MediaItem processed(const QString &source)
    {
        MediaItem item = probedItem(source);
        if (!item.info.audioStreams.isEmpty())
            item.audio.codec = item.info.audioStreams.first().codec;
        Proxy::Callbacks callbacks;
        callbacks.newProcess = [&] { return runs.emplace_back(std::make_unique<ToolProcess>()).get(); };
        callbacks.read = [&](const Proxy::Reading &r) { item.shortRead = Proxy::shortRead(item, r); };
        valueOf(await(Proxy::makeProxy(item, dir.path(), dir.filePath(QStringLiteral("audio16k.wav")), callbacks),
                      std::chrono::minutes(10)));
        return item;
    }
};

class FileEnds : public Processing, public ::testing::WithParamInterface<Case>
{
};

TEST_P(FileEnds, AFileIsWholeOrCutByWhatItHolds)
{
    const Case c = GetParam();
    const MediaKinds::Kind &kind = MediaKinds::kind(c.kind);
    const MediaItem item = processed(sourceOf(c));
    const double read = Proxy::wavSeconds(dir.filePath(QStringLiteral("audio16k.wav")));
    const auto told = [&](bool french) {
        const LanguageGuard language(french ? QStringLiteral("fr") : QStringLiteral("en"));
        return item.shortRead ? item.shortRead->text().toStdString() : std::string();
    };

    if (c.variant == Variant::Whole) {
        EXPECT_EQ(told(false), "");
        EXPECT_NEAR(item.info.duration, kind.seconds, 0.15);
        EXPECT_NEAR(item.length(), kind.seconds, 0.15);
        EXPECT_NEAR(read, kind.video ? 6.0 : kind.seconds, 0.15); // the sound
        return;
    }
    if (c.variant == Variant::Damaged) {
        // Its end whole: damaged, with what was read where the file named
        // its length and more than a second of it was lost.
        ASSERT_TRUE(item.shortRead);
        const ShortRead &said = *item.shortRead;
        const bool lengthSaid = said.isShort();
        if (!kind.promised) {
            EXPECT_FALSE(lengthSaid) << "no length named, none to fall short of";
        }
        if (lengthSaid) {
            EXPECT_NEAR(said.expectedSeconds, kind.promised.value_or(0), 0.1);
            EXPECT_NEAR(said.readSeconds, read, 0.1);
            EXPECT_EQ(item.length(), said.readSeconds);
        } else {
            EXPECT_TRUE(said.decodingErrors);
            EXPECT_EQ(item.length(), item.info.duration);
        }
        EXPECT_GT(item.length(), kind.seconds * 0.6);
        const std::string x = seconds(said.readSeconds, false).toStdString();
        const std::string y = seconds(said.expectedSeconds, false).toStdString();
        EXPECT_EQ(told(false), lengthSaid ? "Damaged file: only " + x + " s of " + y
                                                + " s could be read, some passages may be missing."
                                          : "Damaged file: FFmpeg reported decoding errors, some passages may be "
                                            "missing.");
        const std::string fx = seconds(said.readSeconds, true).toStdString();
        const std::string fy = seconds(said.expectedSeconds, true).toStdString();
        EXPECT_EQ(told(true), lengthSaid ? "Fichier endommagé : seules " + fx + " s sur " + fy
                                               + " s ont pu être lues, des passages peuvent manquer."
                                         : "Fichier endommagé : FFmpeg a signalé des erreurs de décodage, des "
                                           "passages peuvent manquer.");
        return;
    }
    if (!kind.cutTold) {
        // Cut where it cannot tell: whole, shorter, its length what was read.
        EXPECT_EQ(told(false), "");
        EXPECT_NEAR(item.length(), read, 0.15);
        EXPECT_LT(item.length(), kind.seconds - 1);
        return;
    }
    ASSERT_TRUE(item.shortRead);
    const ShortRead &said = *item.shortRead;
    // What was read: the shorter of the working audio and the proxy.
    EXPECT_GT(said.readSeconds, 0.5);
    EXPECT_LE(said.readSeconds, read + 0.05);
    EXPECT_LT(said.readSeconds, kind.seconds - 0.3);
    EXPECT_EQ(item.length(), said.readSeconds);
    const bool lengthSaid = kind.promised && said.readSeconds < *kind.promised - ShortRead::tolerance;
    if (kind.promised) {
        EXPECT_NEAR(said.expectedSeconds, *kind.promised, 0.1);
    }
    for (const bool french : {true, false}) {
        const QString x = seconds(said.readSeconds, french);
        const QString y = seconds(said.expectedSeconds, french);
        QString expected;
        if (lengthSaid)
            expected = french ? QStringLiteral("Fichier incomplet : seules %1 s sur %2 s ont pu être lues.").arg(x, y)
                              : QStringLiteral("Incomplete file: only %1 s of %2 s could be read.").arg(x, y);
        else
            expected = french ? QStringLiteral("Fichier incomplet : seules %1 s ont pu être lues, la fin du fichier "
                                               "manque.")
                                    .arg(x)
                              : QStringLiteral("Incomplete file: only %1 s could be read, the end of the file is "
                                               "missing.")
                                    .arg(x);
        EXPECT_EQ(told(french), expected.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FileEnds, ::testing::ValuesIn(cases()), nameOf);

// A fragmented MP4 names no length: cut inside a fragment, it is told that
// its end is missing with what was read, never "of" ffprobe's length of
// what is left (its torn last fragment counted).
TEST_F(Processing, ACutFragmentedMp4QuotesNoLengthItNeverPromised)
{
    const QString media = TestMedia::sharedDir();
    const QString whole = RecordedMedia::make(
        media, QStringLiteral("fragments-18.7.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=f=300:d=18.7:sample_rate=44100"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=25:duration=18.7"), QStringLiteral("-map"),
         QStringLiteral("1:v"), QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("100"), QStringLiteral("-c:a"),
         QStringLiteral("aac"), QStringLiteral("-movflags"), QStringLiteral("frag_keyframe+empty_moov")});
    const QByteArray bytes = TestMedia::bytesOf(whole);
    const QString cut = TestMedia::publish(media, QStringLiteral("fragments-cut43.mp4"), bytes.left(bytes.size() * 43 / 100));
    const MediaItem item = processed(cut);
    ASSERT_TRUE(item.shortRead);
    const LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ(item.shortRead->text(),
              QStringLiteral("Fichier incomplet : seules %1 s ont pu être lues, la fin du fichier manque.")
                  .arg(seconds(item.shortRead->readSeconds, true)));
    EXPECT_LT(item.shortRead->readSeconds, 9.0);
    EXPECT_EQ(item.length(), item.shortRead->readSeconds);
}

// A raw AC-3 stream has no timestamps of its own: ffmpeg counts them from
// each frame's length, rounded down, so at 44.1 kHz they fall behind its
// samples by some 20 ms every 90 s (the sound follows them, a frame's
// time at most). Whole, such a file is not told damaged.
TEST_F(Processing, AWholeRawStreamWhoseCountedTimesLagIsNotToldDamaged)
{
    const QString whole = RecordedMedia::make(TestMedia::sharedDir(), QStringLiteral("raw-44100-100s.ac3"),
                                              {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                               QStringLiteral("sine=f=300:d=100:sample_rate=44100"),
                                               QStringLiteral("-c:a"), QStringLiteral("ac3"), QStringLiteral("-b:a"),
                                               QStringLiteral("96k")});
    const MediaItem item = processed(whole);
    const LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ(item.shortRead ? item.shortRead->text().toStdString() : std::string(), "");
    EXPECT_NEAR(Proxy::wavSeconds(dir.filePath(QStringLiteral("audio16k.wav"))), 100.0, 0.05);
}

// The README's list of files that cannot tell they were cut, kind by kind,
// and the kinds it leaves out, each cut where nothing is torn (between two
// frames, pages, clusters, fragments or PES packets) or within its last
// second, and told as the README says.
enum class Told { Nothing, OfItsLength, EndMissing };

struct Unit {
    const char *kind;
    int percent;    // cut at the first boundary at or after it
    Told told;
};

void PrintTo(const Unit &u, std::ostream *out)
{
    *out << u.kind << " cut between units after " << u.percent << " %";
}

class CutBetweenUnits : public Processing, public ::testing::WithParamInterface<Unit>
{
};

TEST_P(CutBetweenUnits, IsToldAsTheReadmeSays)
{
    const Unit u = GetParam();
    const QString kind = QString::fromLatin1(u.kind);
    const MediaItem item = processed(MediaKinds::cutBetween(TestMedia::sharedDir(), kind, u.percent));
    const double read = Proxy::wavSeconds(dir.filePath(QStringLiteral("audio16k.wav")));
    EXPECT_LT(read, 5.5) << "sound cut off";
    const LanguageGuard french(QStringLiteral("fr"));
    const std::string told = item.shortRead ? item.shortRead->text().toStdString() : std::string();
    switch (u.told) {
    case Told::Nothing:
        EXPECT_EQ(told, "");
        // Whole, shorter: its length is what was read (a picture's may run
        // a little past it), or, within the tolerance, what the header says.
        if (u.percent < 90) {
            EXPECT_NEAR(item.length(), read, 0.3);
        }
        break;
    case Told::OfItsLength:
        ASSERT_TRUE(item.shortRead);
        EXPECT_EQ(told, QStringLiteral("Fichier incomplet : seules %1 s sur %2 s ont pu être lues.")
                            .arg(seconds(item.shortRead->readSeconds, true),
                                 seconds(*MediaKinds::kind(kind).promised, true))
                            .toStdString());
        EXPECT_NEAR(item.shortRead->readSeconds, read, 0.15);
        break;
    case Told::EndMissing:
        ASSERT_TRUE(item.shortRead);
        EXPECT_EQ(told, QStringLiteral("Fichier incomplet : seules %1 s ont pu être lues, la fin du fichier manque.")
                            .arg(seconds(item.shortRead->readSeconds, true))
                            .toStdString());
        break;
    }
}

std::string unitName(const ::testing::TestParamInfo<Unit> &info)
{
    QString name = QString::fromLatin1(info.param.kind);
    name.remove(u'-');
    return name.toStdString() + std::to_string(info.param.percent);
}

INSTANTIATE_TEST_SUITE_P(
    TheReadmesList, CutBetweenUnits,
    ::testing::Values(
        // Listed: nothing in them can tell.
        Unit{"wav-pipe", 50, Told::Nothing}, Unit{"wav24-pipe", 50, Told::Nothing},
        Unit{"wav-sox-pipe", 50, Told::Nothing}, Unit{"au-pipe", 50, Told::Nothing},
        Unit{"wav", 90, Told::Nothing}, Unit{"rf64", 90, Told::Nothing}, Unit{"au", 90, Told::Nothing},
        Unit{"flac-pipe", 50, Told::Nothing},
        Unit{"mp3-vbr", 50, Told::Nothing}, Unit{"mp3-pipe", 50, Told::Nothing}, Unit{"aac", 50, Told::Nothing},
        Unit{"ac3", 50, Told::Nothing}, Unit{"mkv-pipe", 50, Told::Nothing}, Unit{"mp4-pipe", 50, Told::Nothing},
        Unit{"ts", 50, Told::Nothing}, Unit{"m2ts", 50, Told::Nothing},
        // Not listed: their structure tells.
        Unit{"wav", 50, Told::OfItsLength}, Unit{"au", 50, Told::OfItsLength}, Unit{"rf64", 50, Told::OfItsLength},
        Unit{"flac", 50, Told::OfItsLength}, Unit{"mp3", 50, Told::OfItsLength}, Unit{"m4a", 50, Told::OfItsLength},
        Unit{"mp4", 50, Told::OfItsLength}, Unit{"mov", 50, Told::OfItsLength}, Unit{"opus", 50, Told::EndMissing},
        Unit{"mkv", 50, Told::EndMissing}, Unit{"webm", 50, Told::EndMissing}),
    unitName);

} // namespace
