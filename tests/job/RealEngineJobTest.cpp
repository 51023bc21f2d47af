#include "JobFixture.h"
#include "RealEngines.h"
#include "TestMedia.h"
#include "pipeline/ModelManager.h"

#include <QDir>
#include <QFile>

namespace {

class RealEngineJob : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        if (const QString why = RealEngines::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
};

// A model installed from a file in the models pane is used by the real
// whisper-cli at the next job; the report says which engines ran.
TEST_F(RealEngineJob, AModelInstalledFromAFileTranscribesWithWhisperCpp)
{
    const QString picked = root->filePath(QStringLiteral("Downloads/ggml-tiny.bin"));
    QDir().mkpath(QFileInfo(picked).absolutePath());
    ASSERT_TRUE(QFile::copy(RealEngines::testModel(), picked));
    ModelManager::Options options = ModelManager::Options::standard();
    options.folder = root->filePath(QStringLiteral("Models"));
    options.copyFolders = {};
    options.settings = settings.get();
    // Upstream's test model is far smaller than the real Tiny, which an
    // install from a file refuses as cut: the catalogue here says its size.
    for (WhisperModelInfo &row : options.catalog)
        if (row.id == QLatin1String("ggml-tiny.bin"))
            row.bytes = QFileInfo(picked).size();
    ModelManager models(options);
    models.installFromFile(picked);
    ASSERT_TRUE(models.isInstalled(QStringLiteral("ggml-tiny.bin"))) << models.lastError().toStdString();
    model = ProcessingJob::chooseModel(std::nullopt, models.folder(), {});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->path, QDir(models.folder()).filePath(QStringLiteral("ggml-tiny.bin")));

    QList<double> progress;
    QObject::connect(store.get(), &ProjectStore::mediaChanged, store.get(), [&](const QUuid &p, const QUuid &m) {
        if (const auto media = store->media(p, m))
            progress.append(media->progress);
    });
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1);
    ASSERT_TRUE(waitIdle(300));

    const MediaItem m = item(id);
    ASSERT_EQ(m.status, MediaStatus::Ready) << m.errorMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(m.transcript && m.qc);
    EXPECT_TRUE(m.transcript->paragraphs.isEmpty()); // no trained weights: nothing heard
    EXPECT_EQ(m.whisperModel, std::optional<QString>(QStringLiteral("ggml-tiny.bin")));
    EXPECT_EQ(m.qc->transcriptionEngine, std::optional<QString>(QStringLiteral("whisper.cpp 1.9.3")));
    EXPECT_TRUE(m.qc->speechEngine.has_value());
    // Detected by the real program: its probability, and a language it named.
    EXPECT_EQ(m.qc->languageProbability, std::optional<double>(0.01));
    EXPECT_TRUE(m.qc->languageDetected && !m.qc->languageDetected->isEmpty());
    for (double p : progress) {
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
    }
}

} // namespace
