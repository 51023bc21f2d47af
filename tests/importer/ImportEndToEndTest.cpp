// The import with the real probe, analysis and preview player, and the
// processing job with the development build's stand-in engines.
#include "ImportFakes.h"

#include "../media/RecordedMedia.h"
#include "Await.h"
#include "MediaKinds.h"
#include "TestMedia.h"
#include "base/ToastCenter.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ImportEndToEndTest : ImportFixture {
    Pipeline pipeline;
    ToastCenter toasts;
    QByteArray oldScript;

    void SetUp() override
    {
        ImportFixture::SetUp();
        store->setJobQueue(&pipeline);
        ProcessingJob::Options options;
        options.settings = settings.get();
        options.model = [](const std::optional<QString> &) {
            return std::optional<ActiveModel>(ActiveModel{
                QDir(QStringLiteral(PALOMET_DEV_TOOLS_DIR)).filePath(QStringLiteral("models/ggml-tiny.bin")),
                QStringLiteral("tiny")});
        };
        auto *job = new ProcessingJob(pipeline, *store, toasts, options, &pipeline);
        pipeline.setJobBody([job](Pipeline::Job j) { return job->process(j); });
        // The stand-in recogniser hears one short English sentence.
        oldScript = qgetenv("PL_STANDIN_SCRIPT");
        const QJsonArray tokens{QJsonObject{{"text", " Hello"}, {"start", 0.3}, {"end", 0.7}, {"p", 0.9}},
                                QJsonObject{{"text", " world."}, {"start", 0.7}, {"end", 1.2}, {"p", 0.9}}};
        const QJsonObject heard{{"language", "en"},
                                {"languageProbability", 0.9},
                                {"segments", QJsonArray{QJsonObject{{"tokens", tokens}}}}};
        QFile file(dir.filePath(QStringLiteral("script.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("*"), heard}}).toJson());
        file.close();
        qputenv("PL_STANDIN_SCRIPT", QFile::encodeName(file.fileName()));
    }

    void TearDown() override
    {
        EXPECT_TRUE(waitFor([&] { return !pipeline.isActive(); }, 120000));
        if (oldScript.isNull())
            qunsetenv("PL_STANDIN_SCRIPT");
        else
            qputenv("PL_STANDIN_SCRIPT", oldScript);
        ImportFixture::TearDown();
    }
};

TEST_F(ImportEndToEndTest, LeftOnlyVoiceIsPreselectedCommittedAndProcessedToReady)
{
    LanguageGuard ui("en");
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
    EXPECT_FALSE(QFileInfo::exists(model.workDir()));

    // Processed by the job to the end.
    ASSERT_TRUE(waitFor([&] { return !pipeline.isActive(); }, 120000));
    const MediaItem done = *store->media(project, item.id);
    ASSERT_EQ(done.status, MediaStatus::Ready) << done.errorMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(done.transcript);
    EXPECT_FALSE(done.transcript->paragraphs.isEmpty());
    EXPECT_EQ(done.audio.id(), QStringLiteral("0-0"));
    EXPECT_TRUE(QFileInfo::exists(QDir(store->mediaDir(project, item.id)).filePath(QStringLiteral("proxy.mov"))));

    // The source is only read.
    QFile after(source);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// Imports `source` with the real probe and analysis, commits it with the
// rate chosen and waits for its processing; the stored item.
MediaItem importAndProcess(ImportEndToEndTest &t, const QString &source,
                           const std::function<void(ImportModel &)> &check)
{
    ImportModel model(QUrl::fromLocalFile(source), *t.store, *t.settings);
    model.start();
    EXPECT_TRUE(waitFor([&] { return model.phase() == ImportModel::Phase::Ready
                                     || model.phase() == ImportModel::Phase::Failed; },
                        60000));
    EXPECT_EQ(model.phase(), ImportModel::Phase::Ready) << model.error().value_or(QString()).toStdString();
    if (model.phase() != ImportModel::Phase::Ready)
        return {};
    check(model);
    EXPECT_TRUE(model.commit(t.project));
    const QUuid id = model.mediaID();
    EXPECT_TRUE(waitFor([&] { return !t.pipeline.isActive(); }, 120000));
    const MediaItem done = t.store->media(t.project, id).value_or(MediaItem{});
    EXPECT_EQ(done.status, MediaStatus::Ready) << done.errorMessage.value_or(QString()).toStdString();
    return done;
}

// An old phone's voice note.
TEST_F(ImportEndToEndTest, AnAmrVoiceNoteIsImportedAndProcessed)
{
    const QString source = RecordedMedia::amrVoiceNote(TestMedia::sharedDir());
    ASSERT_TRUE(MediaProbe::isAcceptedFile(source));
    const MediaItem item = importAndProcess(*this, source, [](ImportModel &model) {
        ASSERT_TRUE(model.info());
        EXPECT_EQ(model.info()->audioStreams,
                  (QList<AudioStreamInfo>{{0, QStringLiteral("amr_nb"), 1, 8000, std::nullopt}}));
        EXPECT_FALSE(model.info()->videoCodec);
        EXPECT_EQ(model.selectedTrack(), QStringLiteral("0-all"));
    });
    EXPECT_EQ(item.proxyFileName, QStringLiteral("proxy.m4a"));
    EXPECT_TRUE(QFileInfo::exists(QDir(store->mediaDir(project, item.id)).filePath(QStringLiteral("proxy.m4a"))));
}

// A phone's uneven film is offered at the rate it was recorded at, said to
// vary, and its proxy is made at the rate chosen.
TEST_F(ImportEndToEndTest, AnUnevenPhoneFilmIsCountedAndProxiedAtItsRecordedRate)
{
    const QString source = RecordedMedia::unevenPhoneFilm(TestMedia::sharedDir());
    const MediaItem item = importAndProcess(*this, source, [](ImportModel &model) {
        EXPECT_EQ(model.rate(), (FrameRate{30, 1, false}));
        EXPECT_TRUE(model.variableRate());
        ASSERT_TRUE(model.averageRate());
        EXPECT_NEAR(*model.averageRate(), 32.5, 0.5); // first frame to last, mid-pattern
        EXPECT_EQ(model.tc(), QStringLiteral("00:00:00:00"));
    });
    EXPECT_EQ(item.rate, (FrameRate{30, 1, false}));
    const QString proxy = QDir(store->mediaDir(project, item.id)).filePath(QStringLiteral("proxy.mov"));
    const MediaProbe::Result made = valueOf(await(MediaProbe::probe(proxy)));
    EXPECT_EQ(made.info.rate, (FrameRate{30, 1, false}));
    EXPECT_FALSE(made.variableRate);
}

TEST_F(ImportEndToEndTest, ANameThatIsNotUtf8IsRefusedWithItsReason)
{
    // A real file whose name holds bytes that are not UTF-8 (Latin-1 "é" and 0xff).
    QFile voice(TestMedia::audioWav(TestMedia::sharedDir()));
    ASSERT_TRUE(voice.open(QIODevice::ReadOnly));
    const QByteArray bytes = voice.readAll();
    const QByteArray raw = QFile::encodeName(dir.path()) + "/entretien-\xe9t\xe9-\xff.wav";
    struct Unlink {
        QByteArray path;
        ~Unlink() { ::unlink(path.constData()); }
    } unlinkAtEnd{raw};
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    // As a file manager drops it: its bytes percent-encoded in a file URL.
    const QUrl dropped = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"));
    ASSERT_TRUE(dropped.isLocalFile());
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard ui(lang);
        ImportModel model(dropped, *store, *settings);
        model.start();
        ASSERT_TRUE(waitFor([&] { return model.phase() == ImportModel::Phase::Failed
                                         || model.phase() == ImportModel::Phase::Ready; },
                            60000));
        EXPECT_EQ(model.phase(), ImportModel::Phase::Failed);
        const QString error = model.error().value_or(QString());
        EXPECT_TRUE(error.startsWith(QByteArray(lang) == "fr"
                                         ? QStringLiteral("Le nom de ce fichier contient des octets qui ne sont pas du texte UTF-8")
                                         : QStringLiteral("This file's name holds bytes that are not UTF-8 text")))
            << error.toStdString() << " / " << dropped.toLocalFile().toStdString();
    }
}

// Files that are no sound under a sound file's name: each refusal starts
// with the sentence that says what is wrong, the programs' words below it.
TEST_F(ImportEndToEndTest, NoSoundUnderASoundFilesNameIsRefusedWithASentenceFirst)
{
    // Random bytes (from a fixed seed) pass ffprobe as an MP3 that ffmpeg
    // then cannot decode; a text file does not pass ffprobe at all.
    QByteArray noise(200000, Qt::Uninitialized);
    QRandomGenerator random(61);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    const struct {
        const char *name;
        QByteArray bytes;
        const char *fr;
        const char *en;
    } cases[] = {
        {"bruit.mp3", noise,
         "Le son de ce fichier ne peut pas être lu : le fichier est abîmé, ou n'est pas un fichier audio ou vidéo.",
         "This file's sound cannot be read: the file is damaged, or is not an audio or video file."},
        {"notes.mp3", QByteArray("Interview notes\nSecond line\n").repeated(200),
         "Ce fichier n'est pas un fichier audio ou vidéo lisible.", "This file is not a readable audio or video file."},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        for (const char *lang : {"fr", "en"}) {
            LanguageGuard ui(lang);
            ImportModel model(QUrl::fromLocalFile(path), *store, *settings);
            model.start();
            ASSERT_TRUE(waitFor([&] { return model.phase() == ImportModel::Phase::Failed
                                             || model.phase() == ImportModel::Phase::Ready; },
                                120000));
            EXPECT_EQ(model.phase(), ImportModel::Phase::Failed) << c.name;
            const QStringList lines = model.error().value_or(QString()).split(u'\n');
            EXPECT_EQ(lines.value(0), QString::fromUtf8(QByteArray(lang) == "fr" ? c.fr : c.en))
                << c.name << ": " << model.error().value_or(QString()).toStdString();
            // The program's own words follow, named.
            EXPECT_GE(lines.size(), 2) << c.name;
            EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("ff"))) << lines.value(1).toStdString();
            EXPECT_FALSE(QDir(model.workDir()).exists());
        }
    }
}

// A file from which no sound can be decoded is told so in a sentence: at
// import where the probe read all its packets and found none (an RF64 file
// written to a pipe), else by the job once its working audio comes out
// empty (the first 100 bytes of a WAV whose header promises 6 s), never as
// the speech detector's failure.
TEST_F(ImportEndToEndTest, AFileWithoutSoundIsToldSo)
{
    const auto sentence = [](bool french) {
        return french ? QStringLiteral("Aucun son n'a pu être lu dans ce fichier : il ne contient pas d'audio "
                                       "décodable (il est peut-être abîmé, ou coupé avant ses premiers échantillons).")
                      : QStringLiteral("No sound could be read from this file: it holds no audio that can be decoded "
                                       "(it may be damaged, or cut before its first samples).");
    };
    const QString piped = dir.filePath(QStringLiteral("piped-rf64.wav"));
    QProcess ffmpeg; // its pipe output never goes back to the header
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setStandardOutputFile(piped);
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-i"),
                                            MediaKinds::whole(TestMedia::sharedDir(), QStringLiteral("wav")),
                                            QStringLiteral("-rf64"), QStringLiteral("always"), QStringLiteral("-f"),
                                            QStringLiteral("wav"), QStringLiteral("pipe:1")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    for (const bool french : {true, false}) {
        LanguageGuard ui(french ? "fr" : "en");
        ImportModel model(QUrl::fromLocalFile(piped), *store, *settings);
        model.start();
        ASSERT_TRUE(waitFor([&] { return model.phase() == ImportModel::Phase::Failed
                                         || model.phase() == ImportModel::Phase::Ready; },
                            120000));
        EXPECT_EQ(model.phase(), ImportModel::Phase::Failed);
        EXPECT_EQ(model.error().value_or(QString()), sentence(french));
    }

    const QString prefix = dir.filePath(QStringLiteral("debut.wav"));
    QFile file(prefix);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TestMedia::bytesOf(MediaKinds::whole(TestMedia::sharedDir(), QStringLiteral("wav"))).left(100));
    file.close();
    LanguageGuard ui("fr");
    ImportModel model(QUrl::fromLocalFile(prefix), *store, *settings);
    model.start();
    ASSERT_TRUE(waitFor([&] { return model.phase() == ImportModel::Phase::Failed
                                     || model.phase() == ImportModel::Phase::Ready; },
                        120000));
    ASSERT_EQ(model.phase(), ImportModel::Phase::Ready) << model.error().value_or(QString()).toStdString();
    ASSERT_TRUE(model.commit(project));
    const QUuid id = model.mediaID();
    ASSERT_TRUE(waitFor([&] { return !pipeline.isActive(); }, 120000));
    const MediaItem done = store->media(project, id).value_or(MediaItem{});
    EXPECT_EQ(done.status, MediaStatus::Failed);
    EXPECT_EQ(done.errorMessage.value_or(QString()), sentence(true));
}

// A named pipe with a film's name, as a drop or the file panel hands it:
// refused with its reason at once, where ffprobe would wait on it for ever.
TEST_F(ImportEndToEndTest, ANamedPipeIsRefusedWithItsReason)
{
    const QString fifo = dir.filePath(QStringLiteral("entretien.mov"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard ui(lang);
        ImportModel model(QUrl::fromLocalFile(fifo), *store, *settings);
        model.start();
        ASSERT_TRUE(waitFor([&] { return model.phase() == ImportModel::Phase::Failed
                                         || model.phase() == ImportModel::Phase::Ready; },
                            30000))
            << "still probing";
        EXPECT_EQ(model.phase(), ImportModel::Phase::Failed);
        EXPECT_FALSE(model.info());
        EXPECT_EQ(model.error(),
                  QByteArray(lang) == "fr"
                      ? QStringLiteral("Ce n'est pas un fichier ordinaire mais un tube nommé (FIFO) : seul un fichier "
                                       "audio ou vidéo peut être importé.")
                      : QStringLiteral("This is not a regular file but a named pipe (FIFO): only an audio or video "
                                       "file can be imported."));
    }
}

// The dialog closed while ffprobe, then the analysis's ffmpeg, still run on
// the file: the programs end on their own, and what resumes after them
// touches nothing that went with the dialog (the analysis's folder goes).
TEST_F(ImportEndToEndTest, ClosedWhileItsCheckRuns)
{
    const QString source = TestMedia::dropFrameMov(TestMedia::sharedDir());
    auto probes = std::make_shared<int>(0);
    auto analyses = std::make_shared<int>(0);
    ImportModel::Services services = ImportModel::Services::real();
    services.probe = [probes](QString path) -> QCoro::Task<MediaProbe::Result> {
        const MediaProbe::Result result = co_await MediaProbe::probe(path);
        ++*probes;
        co_return result;
    };
    services.analyze = [analyses](QString path, SourceInfo info, QString work) -> QCoro::Task<QList<TrackCandidate>> {
        QList<TrackCandidate> found;
        try {
            found = co_await TrackAnalyzer::analyze(path, info, work);
        } catch (...) {
            ++*analyses;
            throw;
        }
        ++*analyses;
        co_return found;
    };

    auto probing = std::make_unique<ImportModel>(QUrl::fromLocalFile(source), *store, *settings, services);
    probing->start();
    probing.reset();
    ASSERT_TRUE(waitFor([&] { return *probes == 1; }, 180000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(*analyses, 0); // nothing goes on for a closed dialog

    auto analysing = std::make_unique<ImportModel>(QUrl::fromLocalFile(source), *store, *settings, services);
    analysing->start();
    ASSERT_TRUE(waitFor([&] { return analysing->phase() != ImportModel::Phase::Probing; }, 180000));
    ASSERT_EQ(analysing->phase(), ImportModel::Phase::Analyzing);
    const QString folder = analysing->workDir();
    analysing.reset();
    ASSERT_TRUE(waitFor([&] { return *analyses == 1; }, 180000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ImportEndToEndTest, ClosedWhilePreviewPlays)
{
    const QString source = TestMedia::dropFrameMov(TestMedia::sharedDir());
    auto model = std::make_unique<ImportModel>(QUrl::fromLocalFile(source), *store, *settings);
    model->start();
    ASSERT_TRUE(waitFor([&] { return model->phase() == ImportModel::Phase::Ready; }, 180000));
    model->togglePreview(QStringLiteral("0-0"));
    EXPECT_EQ(model->playing(), QStringLiteral("0-0"));
    waitFor([] { return false; }, 300); // let the player get going
    const QString folder = model->workDir();
    model.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // what the closing left to delete
    QCoreApplication::processEvents();
}

} // namespace
