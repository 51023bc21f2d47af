// The import with the real probe, analysis and preview player.
#include "ImportFakes.h"

#include "TestMedia.h"

#include <QFileInfo>

namespace {

using ImportEndToEndTest = ImportFixture;

TEST_F(ImportEndToEndTest, LeftOnlyVoiceIsPreselectedAndCommitted)
{
    UiLanguage ui("en");
    const QString source = TestMedia::dropFrameMov(TestMedia::sharedDir());
    const QByteArray before = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ImportModel model(QUrl::fromLocalFile(source), *store, *settings);
    model.start();
    ASSERT_TRUE(waitFor([&] { return model.phase() != ImportModel::Phase::Probing
                                     && model.phase() != ImportModel::Phase::Analyzing; },
                        60000));
    ASSERT_EQ(model.phase(), ImportModel::Phase::Ready) << model.error().value_or(QString()).toStdString();
    EXPECT_EQ(model.rate(), (FrameRate{30000, 1001, true}));
    EXPECT_EQ(model.tc(), QStringLiteral("10:00:00;00"));
    EXPECT_TRUE(model.tcFromSource());
    EXPECT_TRUE(model.needsChoice()); // the left channel and the stream's mix differ
    EXPECT_EQ(model.selectedTrack(), QStringLiteral("0-0"));
    EXPECT_EQ(model.selectedCandidate()->choice.label, QStringLiteral("Track 1 — left"));
    ASSERT_TRUE(QFileInfo::exists(model.workDir()));

    model.setLanguage(QStringLiteral("en"));
    ASSERT_TRUE(model.commit(project));
    const MediaItem item = store->project(project)->media.value(0);
    EXPECT_EQ(item.id, model.mediaID());
    EXPECT_EQ(item.audio.id(), QStringLiteral("0-0"));
    EXPECT_EQ(item.startTimecode, QStringLiteral("10:00:00;00"));
    EXPECT_TRUE(item.timecodeFromSource);
    EXPECT_EQ(item.status, MediaStatus::Queued);
    EXPECT_EQ(item.proxyFileName, QStringLiteral("proxy.mov"));
    EXPECT_TRUE(QFileInfo::exists(store->mediaDir(project, item.id)));
    ASSERT_EQ(queue.entries.size(), 1);
    EXPECT_EQ(queue.entries[0].media, item.id);
    EXPECT_FALSE(QFileInfo::exists(model.workDir()));

    // The source is only read.
    QFile after(source);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(ImportEndToEndTest, ClosedWhilePreviewPlays)
{
    const QString source = TestMedia::dropFrameMov(TestMedia::sharedDir());
    auto model = std::make_unique<ImportModel>(QUrl::fromLocalFile(source), *store, *settings);
    model->start();
    ASSERT_TRUE(waitFor([&] { return model->phase() == ImportModel::Phase::Ready; }, 60000));
    model->togglePreview(QStringLiteral("0-0"));
    EXPECT_EQ(model->playing(), QStringLiteral("0-0"));
    waitFor([] { return false; }, 300); // let the player get going
    const QString folder = model->workDir();
    model.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    waitFor([] { return false; }, 100);
}

} // namespace
