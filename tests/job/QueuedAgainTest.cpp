// A failed file asked for again while another file is processed: from the
// click on, the screen says it waits, not the old error.

#include "JobFixture.h"
#include "TestMedia.h"
#include "app/StatusText.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/StageView.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>

using S = MediaStatus;

class QueuedAgain : public JobFixture
{
};

TEST_F(QueuedAgain, ARetranscribedFailedFileShowsQueuedWhileAnotherJobRuns)
{
    // The file's disk is gone when its turn comes: it fails.
    const QString card = QDir(root->path()).filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(card));
    const QString source = QDir(card).filePath(QStringLiteral("interview.wav"));
    ASSERT_TRUE(QFile::copy(TestMedia::voice(mediaFolder()), source));
    script(heard(kHello));
    const QUuid failed = addAudio(source, 0, QStringLiteral("en"));
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(item(failed).status, S::Failed);
    ASSERT_TRUE(item(failed).errorMessage);

    // Another file is processed, held at its proxy.
    HeldProxy held;
    ASSERT_TRUE(held.install(root->path()));
    const QUuid other = addAudio(TestMedia::voice(mediaFolder()), 0, QStringLiteral("en"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pipeline.current() && pipeline.current()->media == other; }, 180000));

    ProcessingScreen screen(*store, pipeline, projectId, failed);
    screen.resize(900, 700);
    screen.show();
    ASSERT_TRUE(screen.isErrorShown());

    // The disk is back; the user asks for a retranscription in the file's properties.
    ASSERT_TRUE(QFile::copy(TestMedia::voice(mediaFolder()), source));
    const Properties properties = openProperties(failed);
    ASSERT_TRUE(retranscribe(*properties.sheet));

    // Still behind the other file, and said so.
    ASSERT_TRUE(pipeline.current() && pipeline.current()->media == other);
    ASSERT_TRUE(pipeline.isBusy(failed));
    EXPECT_EQ(toasts->message(), std::optional<QString>(QStringLiteral("Retranscription queued")));
    const MediaItem waiting = item(failed);
    EXPECT_EQ(waiting.status, S::Queued);
    EXPECT_FALSE(waiting.errorMessage) << waiting.errorMessage.value_or("").toStdString();
    EXPECT_EQ(statusText(waiting), QStringLiteral("Queued"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.isErrorShown()) << screen.errorText().toStdString();
    for (int stage = 1; stage <= stageCount; ++stage)
        EXPECT_EQ(screen.stage(stage)->state(), StageState::Pending) << stage;
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
    screen.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-queued-again.png"));

    held.open();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(failed).status, S::Ready) << item(failed).errorMessage.value_or("").toStdString();
    EXPECT_EQ(item(other).status, S::Ready) << item(other).errorMessage.value_or("").toStdString();
}
