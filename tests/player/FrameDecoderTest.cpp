#include "NumberedProxy.h"

#include "editor/FrameDecoder.h"
#include "model/FrameTimes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

// The application's own decode of its proxy: the picture of every frame,
// whatever order they are asked in, is the frame asked for.
namespace {

using numberedproxy::kFps;
using numberedproxy::numberOf;

struct FrameDecoderTest : numberedproxy::Suite {
    void SetUp() override
    {
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
    }
};

constexpr qint64 kFrames = qint64(numberedproxy::kSeconds * kFps);

} // namespace

TEST_F(FrameDecoderTest, EveryFrameForwardsBackwardsAndAtRandom)
{
    FrameDecoder decoder;
    ASSERT_TRUE(decoder.open(film));
    EXPECT_NEAR(decoder.displayAspect(), 16.0 / 9.0, 1e-3);

    std::vector<qint64> order;
    for (qint64 f = 0; f < kFrames; ++f)
        order.push_back(f);
    for (qint64 f = kFrames - 1; f >= 0; --f)
        order.push_back(f);
    std::mt19937 random(47);
    std::vector<qint64> shuffled(order.begin(), order.begin() + kFrames);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    order.insert(order.end(), shuffled.begin(), shuffled.end());

    int wrong = 0;
    for (const qint64 f : order) {
        const FrameDecoder::Picture picture = decoder.decode(f, numberedproxy::rate());
        if (picture.frame != f || numberOf(picture.image) != f) {
            if (++wrong <= 10)
                ADD_FAILURE() << "frame " << f << ": named " << picture.frame << ", picture "
                              << numberOf(picture.image);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << order.size();

    // Past the last picture: the last one, named as itself.
    const FrameDecoder::Picture past = decoder.decode(kFrames + 20, numberedproxy::rate());
    EXPECT_EQ(past.frame, kFrames - 1);
    EXPECT_EQ(numberOf(past.image), kFrames - 1);

    // Asked to stop: nothing.
    EXPECT_TRUE(decoder.decode(3, numberedproxy::rate(), [] { return true; }).image.isNull());
}

// A proxy made before groups of pictures were closed: the pictures just
// before a key picture need the group before it, which a seek to the key
// picture does not decode. Each is still its own frame.
TEST_F(FrameDecoderTest, AProxyInOpenGroupsGivesEveryFrameToo)
{
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("open-groups.mov"));
    const QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-y"), QStringLiteral("-i"), film, QStringLiteral("-an"),
                           QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                           QStringLiteral("fast"), QStringLiteral("-x265-params"),
                           QStringLiteral("open-gop=1:keyint=25:log-level=error"), QStringLiteral("-tag:v"),
                           QStringLiteral("hvc1"), older};
    ASSERT_EQ(QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), args), 0);
    FrameDecoder decoder;
    ASSERT_TRUE(decoder.open(older));
    int wrong = 0;
    for (qint64 f = kFrames - 1; f >= 0; --f) {
        const FrameDecoder::Picture picture = decoder.decode(f, numberedproxy::rate());
        if (picture.frame != f || numberOf(picture.image) != f) {
            if (++wrong <= 10)
                ADD_FAILURE() << "frame " << f << ": named " << picture.frame << ", picture "
                              << numberOf(picture.image);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Neither a sound file nor a file that is not media has pictures to give.
TEST_F(FrameDecoderTest, NoPictureWithoutVideo)
{
    QTemporaryDir dir;
    FrameDecoder decoder;
    EXPECT_FALSE(decoder.open(dir.filePath(QStringLiteral("missing.mov"))));
    QFile text(dir.filePath(QStringLiteral("notes.mov")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a film at all");
    text.close();
    EXPECT_FALSE(decoder.open(text.fileName()));
    const QString sound = dir.filePath(QStringLiteral("proxy.m4a"));
    ASSERT_EQ(QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=d=1"), QStringLiteral("-c:a"), QStringLiteral("aac"), sound}),
              0);
    EXPECT_FALSE(decoder.open(sound));
    EXPECT_FALSE(decoder.isOpen());
    EXPECT_TRUE(decoder.decode(0, numberedproxy::rate()).image.isNull());
}
