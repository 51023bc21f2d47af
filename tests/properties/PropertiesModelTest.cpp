/*
 * Tests that drive PropertiesModel without widgets: each builds a model over the fixture's item,
 * sets its public fields, calls an action and then reads back the store, the recorded queue, the
 * toasts or the closeRequested signal. They cover relabelling the timecode for drop frame, the
 * rules save keeps, how the transcription model is chosen, speaker detection, the actions an
 * invalid timecode or a busy item blocks, and what a model shows once its item is gone.
 */
#include "PropertiesFixture.h"

#include <QSignalSpy>

// 00:01:00:00 at 30 nominal fps is frame 60 × 30 = 1800. Drop frame skips labels ;00 and ;01 at
// each minute not divisible by ten, so the same frame 1800 reads 00:01:00;02, and switching back
// restores the first label.
TEST_F(PropertiesFixture, DropFrameSwitchKeepsTheFrameCount)
{
    auto model = makeModel();
    EXPECT_TRUE(model->offersDropFrame());
    EXPECT_EQ(model->tc, QStringLiteral("00:01:00:00")); // 1800 frames
    model->setDropFrame(true);
    EXPECT_EQ(model->tc, QStringLiteral("00:01:00;02"));
    model->setDropFrame(false);
    EXPECT_EQ(model->tc, QStringLiteral("00:01:00:00"));

    // Text that does not parse is left as typed.
    model->tc = QStringLiteral("99:99");
    model->setDropFrame(true);
    EXPECT_EQ(model->tc, QStringLiteral("99:99"));

    // A 25 fps item has no drop frame to offer; a fresh model is built because load reads the
    // store once.
    store->mutateMedia(project, media, false, [](MediaItem &item) { item.rate = FrameRate{25, 1, false}; });
    EXPECT_FALSE(makeModel()->offersDropFrame());
}

TEST_F(PropertiesFixture, SaveWritesTheEditedFields)
{
    struct Case {
        const char *name;
        std::function<void(PropertiesModel &)> edit;
        std::function<void(const MediaItem &)> check;
    };
    const QList<Case> cases = {
        {"trimmed name, details kept as typed",
         [](PropertiesModel &m) {
             m.name = QStringLiteral("  Entretien\t");
             m.details = QStringLiteral(" Paris, mai ");
         },
         [](const MediaItem &i) {
             EXPECT_EQ(i.name, QStringLiteral("Entretien"));
             EXPECT_EQ(i.details, QStringLiteral(" Paris, mai "));
         }},
        {"blank name keeps the stored one, empty details stored empty",
         [](PropertiesModel &m) {
             m.name = QStringLiteral("   ");
             m.details = QString();
         },
         [](const MediaItem &i) {
             EXPECT_EQ(i.name, QStringLiteral("interview.mov"));
             EXPECT_EQ(i.details, QString());
         }},
        {"eight digits at drop frame are stored canonical",
         [](PropertiesModel &m) {
             // Drop frame is switched on first, so the eight bare digits parse as 10:00:00;00;
             // this equals the source's timecode, hence timecodeFromSource.
             m.setDropFrame(true);
             m.tc = QStringLiteral("10000000");
         },
         [](const MediaItem &i) {
             EXPECT_EQ(i.startTimecode, QStringLiteral("10:00:00;00"));
             EXPECT_EQ(i.rate, (FrameRate{30000, 1001, true}));
             EXPECT_TRUE(i.timecodeFromSource); // equals the source's
         }},
        {"language, speakers and model",
         [](PropertiesModel &m) {
             m.language = QStringLiteral("en");
             m.speakers = 3;
             m.model = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
         },
         [](const MediaItem &i) {
             EXPECT_EQ(i.requestedLanguage, QStringLiteral("en"));
             EXPECT_EQ(i.speakerCount, 3);
             EXPECT_EQ(i.requestedModel, QStringLiteral("ggml-large-v3-turbo-q5_0.bin"));
             // The timecode is left at 00:01:00:00, which differs from the source's 10:00:00;00.
             EXPECT_FALSE(i.timecodeFromSource);
         }},
        {"no model leaves the requested model",
         [](PropertiesModel &m) { m.model = QString(); },
         [](const MediaItem &i) { EXPECT_FALSE(i.requestedModel); }},
    };
    const MediaItem original = stored();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the stored original, so one case's save never leaks into the next.
        store->mutateMedia(project, media, false, [&](MediaItem &item) { item = original; });
        auto model = makeModel();
        c.edit(*model);
        EXPECT_TRUE(model->save());
        c.check(stored());
    }

    // An invalid timecode writes nothing.
    store->mutateMedia(project, media, false, [&](MediaItem &item) { item = original; });
    auto model = makeModel();
    model->name = QStringLiteral("Changed");
    // Hour 25 is out of range, so the timecode does not parse.
    model->tc = QStringLiteral("25:00:00:00");
    EXPECT_FALSE(model->canSave());
    EXPECT_FALSE(model->save());
    // The whole item is compared, so the name typed alongside the bad timecode must not have been
    // written either.
    EXPECT_EQ(stored(), original);
}

TEST_F(PropertiesFixture, ModelChain)
{
    // Sets the requested and used models and the setting, then returns the model a fresh dialog
    // picks. Each link of requested, used, setting, first installed counts only when its file is
    // installed.
    auto choose = [&](std::optional<QString> requested, std::optional<QString> used, std::optional<QString> setting) {
        store->mutateMedia(project, media, false, [&](MediaItem &item) {
            item.requestedModel = requested;
            item.whisperModel = used;
        });
        if (setting)
            settings.setValue(QStringLiteral("whisperModel"), *setting);
        else
            settings.remove(QStringLiteral("whisperModel"));
        return makeModel()->model;
    };
    const QString base = QStringLiteral("ggml-base.bin");
    const QString turbo = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    const QString gone = QStringLiteral("ggml-medium-q5_0.bin");
    EXPECT_EQ(choose(turbo, base, std::nullopt), turbo);
    // gone is not installed, so the used model base wins over the setting.
    EXPECT_EQ(choose(gone, base, turbo), base);
    EXPECT_EQ(choose(gone, gone, turbo), turbo);
    EXPECT_EQ(choose(gone, gone, gone), base); // the first installed
    installed.clear();
    // With nothing installed no link holds, the choice is empty and retranscribing is refused.
    EXPECT_EQ(choose(turbo, base, turbo), QString());
    EXPECT_FALSE(makeModel()->canRetranscribe());

    // A known file gets a display name; an unknown one is shown as its file name.
    EXPECT_EQ(PropertiesModel::modelName(turbo), QStringLiteral("Large v3 Turbo (q5)"));
    EXPECT_EQ(PropertiesModel::modelName(QStringLiteral("custom.bin")), QStringLiteral("custom.bin"));
}

TEST_F(PropertiesFixture, DetectSpeakersStoresAutomaticForLaterOrOne)
{
    // -1 and 1 are stored as 0 (automatic) and 3 is kept; each round queues one Speakers job and
    // asks once to close.
    for (const qint64 chosen : {qint64(-1), qint64(1), qint64(3)}) {
        SCOPED_TRACE(chosen);
        queue.entries.clear();
        auto model = makeModel();
        QSignalSpy closed(model.get(), &PropertiesModel::closeRequested);
        model->speakers = chosen;
        model->detectSpeakers();
        EXPECT_EQ(stored().speakerCount, chosen == 3 ? 3 : 0);
        EXPECT_EQ(queue.entries, (QList<PropertiesQueue::Entry>{{project, media, JobMode::Speakers}}));
        EXPECT_EQ(closed.size(), 1);
    }
}

TEST_F(PropertiesFixture, InvalidTimecodeDisablesTheActionsThatSave)
{
    auto model = makeModel();
    EXPECT_TRUE(model->canRetranscribe());
    EXPECT_TRUE(model->canDetectSpeakers());
    EXPECT_TRUE(model->canMove());
    // Frames run 0 to 29 at 30 nominal fps, so frame 30 does not exist; the actions that save are
    // disabled and, called anyway, queue nothing.
    model->tc = QStringLiteral("00:00:00:30"); // frame 30 at 30 fps
    EXPECT_FALSE(model->canRetranscribe());
    EXPECT_FALSE(model->canDetectSpeakers());
    EXPECT_FALSE(model->canMove());
    model->retranscribe();
    model->detectSpeakers();
    EXPECT_TRUE(queue.entries.isEmpty());

    // A busy item blocks retranscribing and moving even with a valid timecode.
    queue.busy.insert(media);
    model->tc = QStringLiteral("00:00:00:00");
    EXPECT_FALSE(model->canRetranscribe());
    EXPECT_FALSE(model->canMove());
}

TEST_F(PropertiesFixture, RetranscribeSavesFirstAndQueues)
{
    // Pins the interface language so the toast's text can be compared.
    LanguageGuard english(QStringLiteral("en"));
    auto model = makeModel();
    model->language = QStringLiteral("de");
    model->retranscribe();
    // The edited language is saved before the job is queued.
    EXPECT_EQ(stored().requestedLanguage, QStringLiteral("de"));
    EXPECT_EQ(queue.entries, (QList<PropertiesQueue::Entry>{{project, media, JobMode::Retranscribe}}));
    EXPECT_EQ(toasts.message(), QStringLiteral("Retranscription started"));
}

TEST_F(PropertiesFixture, MoveRefusedKeepsTheDialogWithTheStoresMessage)
{
    LanguageGuard english(QStringLiteral("en"));
    auto model = makeModel();
    QSignalSpy closed(model.get(), &PropertiesModel::closeRequested);
    ASSERT_EQ(model->moveTargets().size(), 1);
    // The store refuses: the item became busy after the menu was built.
    model->name = QStringLiteral("Renamed");
    store->setJobQueue(nullptr);
    PropertiesQueue busyQueue;
    busyQueue.busy.insert(media);
    store->setJobQueue(&busyQueue);
    // await runs the move's task to its end before the checks.
    valueOf(await(model->move(other)));
    EXPECT_EQ(model->error(), QStringLiteral("This file is being processed; try again when it's ready."));
    EXPECT_EQ(closed.size(), 0);
    // The edit is saved before the store refuses, so it survives the refusal.
    EXPECT_EQ(stored().name, QStringLiteral("Renamed")); // saved before the move
    store->setJobQueue(&queue);

    valueOf(await(model->move(other)));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(store->media(other, media));
    // The toast names the target project, "Archives".
    EXPECT_EQ(toasts.message(), QStringLiteral("File moved to “Archives”"));
}

TEST_F(PropertiesFixture, RemoveClosesTheEditorWhateverItShows)
{
    MediaItem second;
    second.name = QStringLiteral("second.wav");
    store->addMedia(second, project);
    // The editor shows the second item, not the one removed, and still ends up showing nothing.
    editor->open(project, second.id);
    ASSERT_EQ(editor->mediaID(), second.id);
    auto model = makeModel();
    QSignalSpy closed(model.get(), &PropertiesModel::closeRequested);
    valueOf(await(model->remove()));
    EXPECT_FALSE(editor->mediaID());
    EXPECT_FALSE(store->media(project, media));
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(PropertiesFixture, ARemovedItemLeavesDefaults)
{
    auto model = makeModel();
    // The model was loaded before the removal; what it reports next comes from defaults: 25 fps,
    // no speaker detection and an empty used line.
    valueOf(await(store->removeMedia(project, media)));
    EXPECT_EQ(model->rate(), (FrameRate{25, 1, false}));
    EXPECT_FALSE(model->canDetectSpeakers());
    EXPECT_TRUE(model->usedLine().isEmpty());
}
