#include "JobFixture.h"
#include "TestMedia.h"

#include <QFileInfo>

namespace {

class EngineCrashTest : public JobFixture
{
};

} // namespace

// An engine killed by a signal (a damaged model file makes whisper-cli crash)
// fails the item with a message that names the model file and says to
// reinstall it, the tool's own line below.
TEST_F(EngineCrashTest, ATranscriptionEndedByASignalNamesTheModelToReinstall)
{
    QJsonObject crash = heard({{" Hello", 0.1, 0.5, 0.9}});
    crash.insert("exitCode", -9);
    script(crash);
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, MediaStatus::Failed);
    const QString message = m.errorMessage.value_or(QString());
    const QString file = QFileInfo(devModel()).fileName();
    const QStringList lines = message.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << qPrintable(message);
    EXPECT_EQ(lines[0], QStringLiteral("The transcription engine crashed with the model “%1”: this file is probably "
                                       "damaged, reinstall it in Preferences ▸ Transcription models.")
                            .arg(file));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("whisper-cli (signal 9): error: scripted failure for '")))
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" · ") + QDir::toNativeSeparators(devModel()))) << qPrintable(lines[1]);
}
