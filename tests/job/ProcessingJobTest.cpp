/*
 * End-to-end tests of ProcessingJob through JobFixture's store and pipeline with the scripted
 * recogniser. Each test scripts what is heard, adds or reuses an item, runs a Full, Retranscribe
 * or Speakers job and waits for the queue to go idle. It then checks the status history, the
 * transcript, the quality report, the error text, the toasts and the files left in the working
 * folder. Tests that start from a ready item reuse the voice processed once per program; tests
 * that check a first run process the voice themselves.
 */
#include "JobFixture.h"
#include "TestMedia.h"
#include "model/Json.h"
#include "WidgetParts.h"
#include "editor/EditorController.h"
#include "ui/importer/PropertiesSheet.h"
#include "base/L.h"
#include "LanguageGuard.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using Mode = Pipeline::Mode;
using S = MediaStatus;

class ProcessingJobTest : public JobFixture
{
protected:
    // Processes the voice afresh with kHello scripted; speakerCount is passed through, so 2 asks
    // for speaker detection. A failed run is reported with its error message, but the id is still
    // returned.
    QUuid processed(qint64 speakerCount = 0)
    {
        script(heard(kHello));
        const QUuid id = addAudio(TestMedia::voice(mediaFolder()), speakerCount);
        EXPECT_TRUE(waitIdle());
        EXPECT_EQ(item(id).status, S::Ready) << item(id).errorMessage.value_or("").toStdString();
        return id;
    }
    // The same item, processed once for the whole program: for the tests
    // that start from a ready item.
    QUuid ready()
    {
        // Scripted even for the reused item, because later jobs on it run the recogniser again, as
        // the Full rerun below does without a script of its own.
        script(heard(kHello));
        return addProcessed();
    }
};

TEST_F(ProcessingJobTest, FullJobFromQueuedToReady)
{
    const QUuid id = processed();
    const MediaItem m = item(id);
    EXPECT_EQ(statusesBesideProxy(id), (QList<S>{S::Queued, S::Proxy, S::Transcribing, S::Diarizing, S::Ready}));
    EXPECT_EQ(wordTexts(m), (QStringList{"Hello", "there."}));
    EXPECT_DOUBLE_EQ(m.progress, 1.0);
    EXPECT_FALSE(m.errorMessage.has_value());
    // The job records the file name of the development model the fixture gives it.
    EXPECT_EQ(m.whisperModel, std::optional<QString>("ggml-tiny.bin"));
    ASSERT_TRUE(m.transcript && m.qc);
    EXPECT_EQ(m.transcript->language, "en");
    const QList<Word> words = m.transcript->paragraphs.value(0).words;
    ASSERT_EQ(words.size(), 2);
    // " there" has p 0.2 in kHello and is flagged uncertain, while "Hello" at 0.9 carries no flag
    // at all, not false.
    EXPECT_EQ(words[1].uncertain, std::optional<bool>(true));
    EXPECT_EQ(words[0].uncertain, std::nullopt);
    // Source time: the speech starts after the silence espeak leaves, never before 0.
    EXPECT_GE(words[0].start, 0.0);
    EXPECT_LE(words[1].end, m.info.duration);
    const QCReport &qc = *m.qc;
    EXPECT_TRUE(qc.enabled);
    EXPECT_DOUBLE_EQ(qc.totalSeconds, m.info.duration);
    EXPECT_GE(qc.speechRegions, 1);
    EXPECT_GT(qc.speechSeconds, 0.5);
    EXPECT_LE(qc.speechSeconds, qc.totalSeconds);
    EXPECT_EQ(qc.languageDetected, std::optional<QString>("en"));
    // 0.91 is heard()'s default probability.
    EXPECT_EQ(qc.languageProbability, std::optional<double>(0.91));
    EXPECT_EQ(qc.uncertainWords, 1);
    // The intermediate audio is gone; the proxy and its marker stay.
    EXPECT_EQ(filesIn(id), (QStringList{".proxy-complete", "proxy.m4a"}));
}

TEST_F(ProcessingJobTest, SilentSourceIsReadyWithoutWords)
{
    script(heard(kHello));
    // Scripted as for the voice, yet the silent source ends with no paragraphs, no Diarizing step
    // and a single default speaker.
    const QUuid id = addAudio(TestMedia::silence(mediaFolder()));
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    EXPECT_EQ(statusesBesideProxy(id), (QList<S>{S::Queued, S::Proxy, S::Transcribing, S::Ready}));
    ASSERT_TRUE(m.transcript && m.qc);
    EXPECT_TRUE(m.transcript->paragraphs.isEmpty());
    // With nothing heard, the language is stored as "?".
    EXPECT_EQ(m.transcript->language, "?");
    EXPECT_EQ(m.speakers, (QList<Speaker>{{"S1", "Speaker 1", 0}}));
    EXPECT_EQ(m.qc->speechRegions, 0);
    EXPECT_DOUBLE_EQ(m.qc->speechSeconds, 0.0);
    EXPECT_FALSE(m.qc->languageDetected.has_value()); // nothing was detected
    EXPECT_FALSE(m.qc->languageProbability.has_value());
}

TEST_F(ProcessingJobTest, QualityControlOffTranscribesTheWholeFile)
{
    // With quality control off, the whole file counts as one speech region.
    settings->setValue(QStringLiteral("qcEnabled"), false);
    script(heard(kHello, QStringLiteral("en")));
    // Asking for "en" explicitly is what leaves languageDetected and its probability empty below.
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Ready);
    EXPECT_EQ(statusesBesideProxy(id), (QList<S>{S::Queued, S::Proxy, S::Transcribing, S::Ready}));
    EXPECT_EQ(m.qc->speechRegions, 1);
    EXPECT_DOUBLE_EQ(m.qc->speechSeconds, m.qc->totalSeconds);
    EXPECT_FALSE(m.qc->enabled);
    EXPECT_FALSE(m.qc->languageDetected.has_value()); // a language was asked for
    EXPECT_FALSE(m.qc->languageProbability.has_value());
    // Whisper heard the whole working WAV: its result lies beside it.
    EXPECT_EQ(filesIn(id), (QStringList{".proxy-complete", "audio16k.wav.json", "proxy.m4a"}));
    // Times of the whole file are source times already.
    EXPECT_NEAR(m.transcript->paragraphs[0].words[0].end, 0.5, 1e-9);
}

TEST_F(ProcessingJobTest, SpeakerCountDecidesSpeakerDetection)
{
    // Only a count of 2 runs speaker detection; -1 and 1 do not. All three runs share one fixture,
    // each with an item of its own.
    for (qint64 count : {-1, 1, 2}) {
        const QUuid id = processed(count);
        const bool diarized = statuses(id).contains(S::Diarizing);
        EXPECT_EQ(diarized, count == 2) << count;
    }
}

TEST_F(ProcessingJobTest, RetranscriptionBacksUpAndTakesTheWavFromTheProxy)
{
    const QUuid id = ready();
    const MediaItem before = item(id);
    // The source is not needed any more: the proxy is there.
    const QString moved = root->filePath(QStringLiteral("elsewhere.wav"));
    ASSERT_TRUE(QFile::copy(before.sourcePath, moved));
    store->mutateMedia(projectId, id, false, [&](MediaItem &m) { m.sourcePath = root->filePath("gone.wav"); });

    script(heard({{" Goodbye", 0.1, 0.6, 0.95}}));
    QSignalSpy about(job, &ProcessingJob::transcriptAboutToBeReplaced);
    QSignalSpy replaced(job, &ProcessingJob::transcriptReplaced);
    std::optional<QStringList> wordsWhenAsked;
    // Reads the words when the signal fires, which shows that the old transcript is still in place
    // at that moment.
    QObject::connect(job, &ProcessingJob::transcriptAboutToBeReplaced, job, [&] { wordsWhenAsked = wordTexts(item(id)); });
    clearStatuses(id);
    enqueue(id, Mode::Retranscribe);
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    // The history starts at Ready because of clearStatuses, and the job goes through Proxy again
    // to rebuild the working WAV.
    EXPECT_EQ(statuses(id), (QList<S>{S::Ready, S::Queued, S::Proxy, S::Transcribing, S::Diarizing, S::Ready}));
    EXPECT_EQ(wordTexts(m), QStringList{"Goodbye"});
    EXPECT_EQ(about.size(), 1);
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_EQ(wordsWhenAsked, std::optional<QStringList>(wordTexts(before)));

    const QStringList backups = filesIn(id, QStringLiteral("transcript-before-"));
    ASSERT_EQ(backups.size(), 1);
    QFile file(QDir(mediaDir(id)).filePath(backups[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The backup holds exactly the transcript from before the run.
    EXPECT_EQ(Json::readTranscript(file.readAll()), *before.transcript);
}

TEST_F(ProcessingJobTest, FullJobOverAnExistingTranscriptBacksItUpToo)
{
    const QUuid id = ready();
    // Marked Failed so that the Full job runs over an item that still has a transcript, which it
    // backs up.
    store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.status = S::Failed; });
    enqueue(id, Mode::Full);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Ready);
    EXPECT_EQ(filesIn(id, QStringLiteral("transcript-before-")).size(), 1);
}

TEST_F(ProcessingJobTest, MissingSourceFailsANewItem)
{
    const QString source = root->filePath(QStringLiteral("voice.wav"));
    ASSERT_TRUE(QFile::copy(TestMedia::voice(mediaFolder()), source));
    // Adds the item while the file exists and deletes the file before the queued job reaches it.
    const QUuid id = [&] {
        // Probed while present, unplugged before its turn.
        const QUuid added = addAudio(source);
        QFile::remove(source);
        return added;
    }();
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    EXPECT_EQ(m.status, S::Failed);
    EXPECT_EQ(m.errorMessage, std::optional<QString>("The source file can't be found (disk disconnected?). "
                                                      "Reconnect it to build the proxy."));
    // A new item that fails raises no toast; the error stays on the item.
    EXPECT_FALSE(toasts->message().has_value());
}

TEST_F(ProcessingJobTest, FailedRerunOfAReadyItemStaysReadyWithAToast)
{
    const QUuid id = ready();
    const MediaItem before = item(id);
    // Removing the marker makes the proxy count as incomplete, and with the source gone it cannot
    // be rebuilt.
    QFile::remove(QDir(mediaDir(id)).filePath(QStringLiteral(".proxy-complete")));
    store->mutateMedia(projectId, id, false, [&](MediaItem &m) { m.sourcePath = root->filePath("gone.wav"); });
    // Both modes fail the same way: each leaves the item Ready with its transcript and an error
    // message, and shows a toast that prefixes that message with "Failed: ".
    for (Mode mode : {Mode::Retranscribe, Mode::Speakers}) {
        enqueue(id, mode);
        ASSERT_TRUE(waitIdle());
        const MediaItem m = item(id);
        EXPECT_EQ(m.status, S::Ready);
        EXPECT_EQ(m.transcript, before.transcript);
        ASSERT_TRUE(m.errorMessage.has_value());
        EXPECT_TRUE(m.errorMessage->startsWith("The source file can't be found"));
        EXPECT_EQ(toasts->message(), std::optional<QString>("Failed: " + *m.errorMessage));
    }
}

TEST_F(ProcessingJobTest, NoModelFailsAfterTheProxyAndKeepsTheTranscript)
{
    const QUuid id = ready();
    const MediaItem before = item(id);
    // The fixture's model lambda now returns nothing, so the job fails after the proxy stage.
    model.reset();
    store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.status = S::Failed; });
    enqueue(id, Mode::Full);
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    EXPECT_EQ(m.status, S::Failed);
    EXPECT_EQ(m.errorMessage,
              std::optional<QString>("No transcription model installed. Open Preferences ▸ Models to download one."));
    EXPECT_EQ(m.transcript, before.transcript);
    // The working WAV is still in the folder, which shows that the failure came after the proxy
    // stage.
    EXPECT_TRUE(filesIn(id, QStringLiteral("audio16k.wav")).size() == 1); // the proxy stage ran
}

TEST_F(ProcessingJobTest, SpeakersJobKeepsNamesAndWords)
{
    const QUuid id = ready();
    // The first speaker is renamed so the test can check that a speakers job keeps names.
    store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.speakers[0].name = QStringLiteral("Marie"); });
    const MediaItem before = item(id);
    clearStatuses(id);
    enqueue(id, Mode::Speakers);
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    EXPECT_EQ(statuses(id), (QList<S>{S::Ready, S::Queued, S::Proxy, S::Diarizing, S::Ready}));
    EXPECT_EQ(wordTexts(m), wordTexts(before));
    EXPECT_EQ(m.speakers.value(0).name, "Marie");
    EXPECT_EQ(m.qc, before.qc);
    // A speakers job makes no transcript backup, unlike a retranscription.
    EXPECT_TRUE(filesIn(id, QStringLiteral("transcript-before-")).isEmpty());

    // Without a stored transcript there is nothing to re-cut.
    store->mutateMedia(projectId, id, false, [](MediaItem &m) {
        // With no stored transcript, a speakers job has nothing to work on and fails with "no
        // transcript".
        m.transcript.reset();
        m.status = S::Failed;
    });
    enqueue(id, Mode::Speakers);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Failed);
    EXPECT_EQ(item(id).errorMessage, std::optional<QString>("no transcript"));
}

// A failed speaker detection beside a transcription still gives the
// transcript, all with one speaker, and the item keeps why (saved with it);
// a speakers job that fails leads with a sentence in the interface language.
// A later speaker detection that works clears the note.
TEST_F(ProcessingJobTest, FailedSpeakerDetectionIsKeptAndSaid)
{
    // A diarization program on PATH comes before the development one.
    QTemporaryDir bin;
    // This program writes one line to stderr and exits with 4; both make up the cause text checked
    // below.
    const QString fake = QDir(bin.path()).filePath(QStringLiteral("sherpa-onnx-offline-speaker-diarization"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho 'cannot load model' >&2\nexit 4\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

    const QUuid id = processed(2);
    EXPECT_EQ(item(id).speakers, (QList<Speaker>{{"S1", "Speaker 1", 0}}));
    ASSERT_TRUE(item(id).qc);
    // The cause is the program name, its exit code in parentheses and its stderr line.
    const QString cause = QStringLiteral("sherpa-onnx-offline-speaker-diarization (4): cannot load model");
    EXPECT_EQ(item(id).qc->speakerDetectionError, std::optional<QString>(cause));
    // Kept with the item: the saved document holds it.
    store->flushAll();
    // Read back from disk after flushAll, which proves the note is saved and not only held in
    // memory.
    const std::optional<Project> saved = ProjectStore::readProject(store->projectFolder(projectId));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->media.value(0).qc->speakerDetectionError, std::optional<QString>(cause));

    // Asked for from the file's properties, as a user does.
    EditorController editor(*store, *settings);
    for (const char *language : {"en", "fr"}) {
        LanguageGuard lang(QString::fromLatin1(language));
        PropertiesSheet sheet(projectId, id,
                              PropertiesModel::Services{*store, pipeline, editor, *toasts, *settings,
                                                        [] { return QStringList{QStringLiteral("ggml-tiny.bin")}; }});
        sheet.show();
        clickNamed(sheet, "detectSpeakers");
        // The click enqueues the job at once, so the item is already busy before the wait.
        ASSERT_TRUE(pipeline.isBusy(id));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(item(id).status, S::Ready);
        const QString lead = L::tr(QStringLiteral("Les locuteurs n'ont pas pu être détectés : la transcription et ses "
                                                  "locuteurs restent tels quels."),
                                   QStringLiteral("Speakers couldn't be detected: the transcript and its speakers stay "
                                                  "as they were."));
        // The program's line in the interface's typography.
        const QString told = QStringLiteral("sherpa-onnx-offline-speaker-diarization (4)")
                             + L::tr(QStringLiteral(" : "), QStringLiteral(": ")) + QStringLiteral("cannot load model");
        EXPECT_EQ(item(id).errorMessage, std::optional<QString>(lead + u'\n' + told));
        // The toast joins the lead and the program line with " — " on one line, while the item's
        // message puts them on two lines.
        EXPECT_EQ(toasts->message(),
                  std::optional<QString>(L::tr(QStringLiteral("Échec : "), QStringLiteral("Failed: ")) + lead
                                         + QStringLiteral(" — ") + told));
    }

    // Detected at last: the note goes.
    qputenv("PATH", path);
    enqueue(id, Mode::Speakers);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Ready);
    ASSERT_TRUE(item(id).qc);
    EXPECT_FALSE(item(id).qc->speakerDetectionError);
}

TEST_F(ProcessingJobTest, CancelledJobsLeaveTheStatusAsItWas)
{
    QJsonObject slow = heard(kHello);
    // A 20000 ms delay keeps the recogniser running long enough to cancel it mid-run.
    slow.insert("delayMs", 20000);
    script(slow);
    // Cancelled while the recogniser runs.
    const auto programRunning = [this] {
        // True once the pipeline's latest process has started and is still running.
        return !pipeline.processes().isEmpty() && pipeline.processes().last()->isRunning();
    };
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(id).status == S::Transcribing; }, 180000));
    // Waiting for both the status and a running process makes the cancel reach the recogniser, not
    // an earlier step.
    ASSERT_TRUE(QTest::qWaitFor(programRunning, 180000));
    pipeline.cancel(id);
    ASSERT_TRUE(waitIdle(10));
    EXPECT_EQ(item(id).status, S::Transcribing); // a full job writes nothing
    EXPECT_FALSE(item(id).errorMessage.has_value());

    store->mutateMedia(projectId, id, false, [](MediaItem &m) {
        m.status = S::Ready;
        // Ready with an empty transcript, so the retranscription has an item to return to.
        m.transcript = Transcript{QStringLiteral("en"), {}, std::nullopt};
    });
    enqueue(id, Mode::Retranscribe);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(id).status == S::Transcribing; }, 180000));
    ASSERT_TRUE(QTest::qWaitFor(programRunning, 180000));
    pipeline.cancel(id);
    ASSERT_TRUE(waitIdle(10));
    // A cancelled rerun of a ready item puts it back to Ready with no error and no toast.
    EXPECT_EQ(item(id).status, S::Ready);
    EXPECT_FALSE(item(id).errorMessage.has_value());
    EXPECT_FALSE(toasts->message().has_value());
}

TEST_F(ProcessingJobTest, AJobForARemovedItemWritesNothing)
{
    // An id that was never added to the store.
    const QUuid ghost = QUuid::createUuid();
    enqueue(ghost, Mode::Full);
    ASSERT_TRUE(waitIdle());
    // No working folder is created for it.
    EXPECT_FALSE(QFileInfo::exists(mediaDir(ghost)));
}

TEST_F(ProcessingJobTest, InstalledJobUsesTheDevelopmentModelWhenNoneIsInstalled)
{
    // An empty models folder, so no model is installed.
    QTemporaryDir models;
    ModelManager::Options options;
    options.folder = models.path();
    options.settings = settings.get();
    ModelManager manager(options);
    ProcessingJob *installed = installProcessingJob(pipeline, *store, manager, *toasts);
    // The installed job is parented to the pipeline, and the item is then processed with the
    // development model, ggml-tiny.bin.
    EXPECT_EQ(installed->parent(), &pipeline);
    const QUuid id = processed(1);
    EXPECT_EQ(item(id).whisperModel, std::optional<QString>("ggml-tiny.bin"));
}

// Progress is shown from memory at every tick but written coalesced: in a
// large project each write costs far more than a tick is worth. A change of
// status is written at once.
TEST_F(ProcessingJobTest, ProgressTicksAreShownAtOnceAndWrittenCoalesced)
{
    int ticks = 0, statusChanges = 0, writes = 0;
    std::optional<MediaStatus> last;
    QObject::connect(store.get(), &ProjectStore::mediaChanged, store.get(), [&](const QUuid &p, const QUuid &m) {
        const auto item = store->media(p, m);
        if (!item)
            return;
        // A signal with the same status as the last one is a progress tick; a different status is
        // a status change.
        if (last == item->status)
            ++ticks;
        else
            ++statusChanges;
        last = item->status;
    });
    QObject::connect(store.get(), &ProjectStore::saved, store.get(), [&] { ++writes; });
    processed();
    store->saveAllAndWait(); // a coalesced write still due comes now
    EXPECT_GT(ticks, 2);
    // How many ticks share a write depends on the machine's speed; that they
    // share writes does not.
    EXPECT_LT(writes, statusChanges + ticks) << ticks << " ticks, " << statusChanges << " status changes";
}
