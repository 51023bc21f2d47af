#include "Await.h"
#include "Dialogue.h"
#include "JobFixture.h"
#include "RealEngines.h"
#include "TestMedia.h"
#include "pipeline/ModelManager.h"
#include "pipeline/SpeechDetection.h"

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
    // The job's own choice knows the real catalogue, for which this file is
    // far too small: the job is given the model the pane installed.
    model = ActiveModel{QDir(models.folder()).filePath(QStringLiteral("ggml-tiny.bin")), QStringLiteral("tiny")};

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

// The real detector and the real whisper-cli with a scripted model, through
// the whole job to a stored transcript: what we read of the real program's
// output (JSON words, offsets, probabilities, language) reaches the document.
class ScriptedWhisperJob : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        if (const QString why = RealEngines::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (const QString why = RealEngines::missingDetector(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }

    void useScripted(const QString &language)
    {
        QString why;
        const QString path = RealEngines::scriptedModel(language, &why);
        ASSERT_FALSE(path.isEmpty()) << why.toStdString();
        model = ActiveModel{path, QString()}; // a name outside the catalogue: no DTW preset
    }
};

TEST_F(ScriptedWhisperJob, AutoDetectsFrenchAndStoresTheScriptedWordsInSourceTime)
{
    useScripted(QStringLiteral("fr"));
    const QString dialogue = Dialogue::make(mediaFolder());
    const QUuid id = addAudio(dialogue);
    ASSERT_TRUE(waitIdle(900));

    const MediaItem m = item(id);
    ASSERT_EQ(m.status, MediaStatus::Ready) << m.errorMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(m.transcript && m.qc);
    EXPECT_EQ(m.qc->speechEngine, std::optional<QString>(QStringLiteral("whisper.cpp 1.9.3")));
    EXPECT_EQ(m.qc->transcriptionEngine, std::optional<QString>(QStringLiteral("whisper.cpp 1.9.3")));
    EXPECT_EQ(m.transcript->language, QStringLiteral("fr"));
    EXPECT_EQ(m.qc->languageDetected, std::optional<QString>(QStringLiteral("fr")));
    EXPECT_EQ(m.qc->languageProbability, std::optional<double>(1.0));

    // The same detector on the same audio gives the regions, and so the pieces.
    ToolProcess run;
    const QList<QualityControl::Region> regions =
        valueOf(await(SpeechDetection::detectSpeech(run, dialogue, m.info.duration), std::chrono::minutes(5)));
    EXPECT_EQ(m.qc->speechRegions, regions.size());
    const QList<QList<QualityControl::Region>> groups = QualityControl::pieces(regions, 10.0);
    ASSERT_FALSE(groups.isEmpty());

    QList<Word> words;
    for (const Paragraph &p : m.transcript->paragraphs)
        words.append(p.words);
    const QStringList script{QStringLiteral("witness1"), QStringLiteral("saw1"), QStringLiteral("two1"),
                             QStringLiteral("people1")};
    // Each piece says the script once; cleaning may drop a repeat, never reorder.
    ASSERT_GE(words.size(), script.size());
    ASSERT_EQ(words.size() % script.size(), 0) << words.size();
    for (qsizetype i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i].text, script[i % script.size()]);
        EXPECT_FALSE(words[i].uncertain.has_value()); // p = 1 in the JSON
        EXPECT_LT(words[i].start, words[i].end);
        EXPECT_GE(words[i].start, 0.0);
        EXPECT_LE(words[i].end, m.info.duration + 0.05);
        if (i > 0) {
            EXPECT_GE(words[i].start, words[i - 1].start);
        }
    }
    // The first piece's words, taken back to source time through its map:
    // "witness1" from 0.0 s and "two1" from 2.0 s of the piece.
    const QualityControl::SpeechMap first(groups.first());
    EXPECT_NEAR(words[0].start, first.original(0.0), 0.011);
    EXPECT_NEAR(words[2].start, first.original(2.0), 0.011);
    EXPECT_NEAR(words[3].end, first.original(3.8), 0.011);
    EXPECT_EQ(m.qc->uncertainWords, 0);
    EXPECT_GE(m.transcript->paragraphs.size(), 1);
    EXPECT_FALSE(m.speakers.isEmpty());
}

// Room tone: the real detector finds no speech, the job ends ready with an
// empty transcript, and whisper-cli is never asked.
TEST_F(ScriptedWhisperJob, RoomToneIsReadyWithAnEmptyTranscript)
{
    useScripted(QString());
    const QString tone = QDir(mediaFolder()).filePath(QStringLiteral("room-tone.wav"));
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("anoisesrc=color=pink:seed=3:r=48000:amplitude=0.01"), QStringLiteral("-t"),
                    QStringLiteral("5"), tone});
    const QUuid id = addAudio(tone);
    ASSERT_TRUE(waitIdle(600));
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, MediaStatus::Ready) << m.errorMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(m.transcript && m.qc);
    EXPECT_TRUE(m.transcript->paragraphs.isEmpty());
    EXPECT_EQ(m.qc->speechRegions, 0);
    EXPECT_EQ(m.qc->speechEngine, std::optional<QString>(QStringLiteral("whisper.cpp 1.9.3")));
    EXPECT_FALSE(m.qc->transcriptionEngine.has_value());
}

} // namespace
