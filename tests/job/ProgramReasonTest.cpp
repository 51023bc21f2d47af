// A program's failure is told by its reason, the line that says what went
// wrong, not by whichever warning it printed first.

#include "JobFixture.h"
#include "TestMedia.h"
#include "ui/shell/ProcessingScreen.h"

#include <QDir>
#include <QFileInfo>

using S = MediaStatus;

namespace {

// A video one pixel wide and high, with the voice in mono: the proxy's
// encoder refuses the picture after the audio filter's notes.
QString onePixelVideo(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("one-pixel-ffv1.mov"));
    if (!QFileInfo::exists(path))
        TestMedia::run(QStringLiteral("ffmpeg"),
                       {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=red:s=16x16:d=2:r=25", "-i", TestMedia::voice(dir), "-vf", "scale=1:1", "-c:v",
                        "ffv1", "-c:a", "pcm_s16le", "-shortest", path});
    return path;
}

} // namespace

class ProgramReason : public JobFixture
{
};

TEST_F(ProgramReason, AProxyTheEncoderRefusesIsToldByTheEncodersReason)
{
    script(heard(kHello));
    const QUuid id = addAudio(onePixelVideo(mediaFolder()), 1);
    ASSERT_TRUE(waitIdle(120));
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Failed);
    const QStringList lines = m.errorMessage.value_or(QString()).split(u'\n');
    ASSERT_GE(lines.size(), 2) << m.errorMessage.value_or("").toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Couldn't make the proxy of this file."));
    EXPECT_EQ(lines[1], QStringLiteral("ffmpeg (1): [libx265] Image size is too small (2x1)."))
        << m.errorMessage.value_or("").toStdString();
    // The filter's notes stay below as context, each once.
    EXPECT_EQ(lines.filter(QStringLiteral("Image size is too small")).size(), 1);

    // The card shows the reason right under the sentence.
    ProcessingScreen card(*store, pipeline, projectId, id);
    card.resize(900, 700);
    card.show();
    ASSERT_TRUE(card.isErrorShown());
    const QStringList shown = card.errorText().split(u'\n');
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.mid(0, 2), lines.mid(0, 2));
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
    card.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-proxy-refused.png"));
}
