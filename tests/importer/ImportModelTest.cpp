/*
 * Tests ImportModel against the scripted fakes: each test fills a FakeImport with what the probe
 * and the analysis answer, builds a model on the fixture's store through makeModel, and usually
 * lets run() take it to Ready or Failed before checking it. The checks cover the default rate and
 * start timecode, failures and their messages, track preselection, timecode conversion on rate
 * changes, the item and queue entry a commit produces, removal of the work folder and preview
 * playback. Counters and player logs live in shared pointers inside FakeImport, so a test can
 * still read them after the model is destroyed.
 */
#include "ImportFakes.h"

#include <QFileInfo>

namespace {

// 29.97 drop-frame, whose timecodes use ';' before the frames, is what the model falls back to
// when a file gives no usable rate, as in the mp3 and 0 fps cases.
const FrameRate ntscDF{30000, 1001, true};
const FrameRate pal{25, 1, false};

using ImportModelTest = ImportFixture;

// The optional second value is the broadcast wave start in seconds; the fields go in the aggregate
// order of MediaProbe::Result.
MediaProbe::Result probeResult(SourceInfo info, std::optional<double> bwf = std::nullopt)
{
    return {std::move(info), bwf};
}

// --- Defaults ---------------------------------------------------------------

TEST_F(ImportModelTest, DefaultRateAndStartTimecodeByKindOfFile)
{
    // fromSource is the expected tcFromSource(), which is true only when the start came from the
    // file's own timecode or broadcast wave start.
    struct Case {
        const char *name;
        MediaProbe::Result probed;
        FrameRate rate;
        QString tc;
        bool fromSource;
    };
    // PCM audio, which becomes a broadcast wave once probeResult is given 3600 seconds below.
    SourceInfo bwf = audioInfo(QStringLiteral("pcm_s24le"));
    // At 25 fps frame 30 does not exist, so "10:00:00:30" is dropped for zero and tcFromSource
    // stays false. 59.94 NDF keeps ':' separators. A 0/1 rate counts as unusable, so ntscDF
    // remains.
    const Case cases[] = {
        {"video with a drop-frame timecode", probeResult(videoInfo(ntscDF, QStringLiteral("01:00:00;00"))), ntscDF,
         QStringLiteral("01:00:00;00"), true},
        {"timecode that does not parse at the rate", probeResult(videoInfo(pal, QStringLiteral("10:00:00:30"))), pal,
         QStringLiteral("00:00:00:00"), false},
        {"29.97 DF without timecode", probeResult(videoInfo(ntscDF)), ntscDF, QStringLiteral("00:00:00;00"), false},
        {"59.94 NDF without timecode", probeResult(videoInfo({60000, 1001, false})), FrameRate{60000, 1001, false},
         QStringLiteral("00:00:00:00"), false},
        {"broadcast wave of one hour", probeResult(bwf, 3600.0), ntscDF, QStringLiteral("01:00:00;00"), true},
        {"mp3", probeResult(audioInfo()), ntscDF, QStringLiteral("00:00:00;00"), false},
        {"a rate of 0 fps keeps the default", probeResult(videoInfo({0, 1, false})), ntscDF,
         QStringLiteral("00:00:00;00"), false},
    };
    // A fresh fake and model per case, each with a single audible candidate so that the analysis
    // ends Ready.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeImport fake;
        fake.probed = c.probed;
        fake.candidates = {candidate(0, std::nullopt, -20)};
        auto model = makeModel(fake);
        // ASSERT stops the case if the model never reaches Ready or Failed.
        ASSERT_TRUE(run(*model));
        EXPECT_EQ(model->phase(), ImportModel::Phase::Ready);
        EXPECT_EQ(model->rate(), c.rate);
        EXPECT_EQ(model->tc(), c.tc);
        EXPECT_EQ(model->tcFromSource(), c.fromSource);
    }
    // The hour of a broadcast wave is the timecode of its frame count at 29.97.
    EXPECT_EQ(QStringLiteral("01:00:00;00"), Timecode::string(qint64(std::floor(3600 * 30000.0 / 1001)), ntscDF));
}

TEST_F(ImportModelTest, FilesThatCannotBeImportedFailWithTheirReason)
{
    // A probe that succeeds but finds no audio stream fails after the probe, so info() is still
    // set.
    SourceInfo picture = videoInfo(pal);
    picture.audioStreams.clear();
    // Every message is checked under both languages; the expected text is picked with fr.
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard ui(lang);
        const bool fr = QByteArray(lang) == "fr";
        struct Case {
            std::variant<MediaProbe::Result, ToolError, JsonError> probed;
            QString error;
            bool hasInfo;
        };
        // A ToolError message is shown verbatim, a JsonError is replaced by a generic translated
        // message, and only the no-audio case keeps info().
        const Case cases[] = {
            {probeResult(picture),
             fr ? QStringLiteral("Ce fichier ne contient aucune piste audio à transcrire.")
                : QStringLiteral("This file has no audio track to transcribe."),
             true},
            {ToolError(QStringLiteral("ffprobe (1): No such file")), QStringLiteral("ffprobe (1): No such file"), false},
            {JsonError(QStringLiteral("ffprobe"), QStringLiteral("garbage")),
             fr ? QStringLiteral("Format de fichier non reconnu.") : QStringLiteral("Unrecognised file format."), false},
        };
        for (const Case &c : cases) {
            FakeImport fake;
            fake.probed = c.probed;
            auto model = makeModel(fake);
            ASSERT_TRUE(run(*model));
            EXPECT_EQ(model->phase(), ImportModel::Phase::Failed);
            EXPECT_EQ(model->error(), c.error);
            EXPECT_EQ(model->info().has_value(), c.hasInfo);
            // A failed probe never starts the analysis, so the shared start counter stays 0.
            EXPECT_EQ(*fake.analyses, 0);
        }
    }
}

// --- Track choice -----------------------------------------------------------

TEST_F(ImportModelTest, VoiceTrackPreselection)
{
    // Track ids read "stream-channel" or "stream-all" for a whole stream; distinct is how many
    // candidates have no duplicateOf.
    struct Case {
        const char *name;
        QList<TrackCandidate> candidates;
        bool needsChoice;
        QString selected;
        qsizetype distinct;
    };
    // "all silent" picks the first track without asking. In the second case the loud non-duplicate
    // 0-all wins. With two distinct voices the first audible one, 1-0, is picked even though 1-1
    // is louder, and a choice is needed. A duplicate of an id that no candidate has still falls
    // back to the first track, and no candidates gives an empty selection.
    const Case cases[] = {
        {"all silent",
         {candidate(0, 0, -120), candidate(0, 1, -120, QStringLiteral("0-0")), candidate(1, std::nullopt, -90)},
         false, QStringLiteral("0-0"), 2},
        {"duplicates of one voice and a silent track",
         {candidate(0, 0, -20, QStringLiteral("0-all")), candidate(0, 1, -20, QStringLiteral("0-all")),
          candidate(0, std::nullopt, -20), candidate(1, std::nullopt, -120)},
         false, QStringLiteral("0-all"), 2},
        {"two distinct voices after a silent track",
         {candidate(0, std::nullopt, -80), candidate(1, 0, -24), candidate(1, 1, -18)}, true, QStringLiteral("1-0"), 3},
        {"only duplicates", {candidate(0, 0, -20, QStringLiteral("9-all"))}, false, QStringLiteral("0-0"), 0},
        {"nothing", {}, false, QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeImport fake;
        fake.probed = probeResult(videoInfo(pal));
        fake.candidates = c.candidates;
        auto model = makeModel(fake);
        ASSERT_TRUE(run(*model));
        EXPECT_EQ(model->needsChoice(), c.needsChoice);
        EXPECT_EQ(model->selectedTrack(), c.selected);
        EXPECT_EQ(model->distinct().size(), c.distinct);
    }
}

// --- Rate changes -----------------------------------------------------------

TEST_F(ImportModelTest, RateChangeKeepsTheFrameCount)
{
    // An mp3 carries no timecode, so every value here is typed.
    FakeImport fake;
    fake.probed = probeResult(audioInfo());
    fake.candidates = {candidate(0, std::nullopt, -20)};
    auto model = makeModel(fake);
    ASSERT_TRUE(run(*model));

    // 00:00:01:00 at 25 fps is frame 25; at 24 fps frame 25 is one second and one frame, hence
    // 00:00:01:01.
    model->setRate(pal);
    model->setTc(QStringLiteral("00:00:01:00"));
    model->setRate({24, 1, false});
    EXPECT_EQ(model->tc(), QStringLiteral("00:00:01:01"));

    // Past the first minute, drop-frame counting changes the digits too.
    model->setRate({30000, 1001, false});
    // At 29.97 NDF this is 10 × 60 × 30 = 18000 frames; ten drop-frame minutes hold only 17982
    // frames, so in DF the same count lands 18 frames past 00:10:00;00.
    model->setTc(QStringLiteral("00:10:00:00"));
    model->setRate(ntscDF);
    EXPECT_EQ(model->tc(), Timecode::string(qint64(18000), ntscDF));
    EXPECT_NE(model->tc(), QStringLiteral("00:10:00;00"));

    // A text that does not parse becomes frame 0.
    model->setTc(QStringLiteral("25:00:00:00"));
    // Hour 25 is out of range, so the text fails to parse and the next rate change falls back to
    // frame 0.
    EXPECT_FALSE(model->tcParses());
    model->setRate(pal);
    EXPECT_EQ(model->tc(), QStringLiteral("00:00:00:00"));
    // Any unparsable text ends the same way; at ntscDF zero prints with ';'.
    model->setTc(QStringLiteral("nonsense"));
    model->setRate(ntscDF);
    EXPECT_EQ(model->tc(), QStringLiteral("00:00:00;00"));
}

// A broadcast wave start is held as seconds, not as a frame count, until the user types a value.
TEST_F(ImportModelTest, BroadcastWaveStartKeepsItsSecondsAcrossRateChanges)
{
    FakeImport fake;
    fake.probed = probeResult(audioInfo(QStringLiteral("pcm_s24le")), 3600.0);
    fake.candidates = {candidate(0, std::nullopt, -20)};
    auto model = makeModel(fake);
    ASSERT_TRUE(run(*model));
    ASSERT_TRUE(model->tcFromSource());

    // Leaving source mode alone does not switch to frame counting. At 25 fps 3600 s gives
    // 01:00:00:00, whereas keeping the 107892 frames of the DF hour would have shown 01:11:55:17.
    model->setTcFromSource(false); // "Change"
    model->setRate(pal);
    EXPECT_EQ(model->tc(), QStringLiteral("01:00:00:00")); // the same hour, not the same frame count
    // sourceStart() gives the file's start at the current rate whether or not it is in use.
    EXPECT_EQ(model->sourceStart(), QStringLiteral("01:00:00:00"));

    // Typed: from then on the frame count rules.
    model->setTc(QStringLiteral("00:00:01:00"));
    // After typing, the rate change keeps the frame count, as in the previous test: frame 25
    // becomes 00:00:01:01.
    model->setRate({24, 1, false});
    EXPECT_EQ(model->tc(), QStringLiteral("00:00:01:01"));

    // "Use it" brings the start back at the current rate, as read from the source.
    model->useSourceStart();
    // useSourceStart() converts the stored seconds again at the current 24 fps rate, so the full
    // hour comes back.
    EXPECT_EQ(model->tc(), QStringLiteral("01:00:00:00"));
    EXPECT_TRUE(model->tcFromSource());
    // Back in source mode, a rate change recomputes from the seconds, giving the exact DF hour.
    model->setRate(ntscDF);
    EXPECT_EQ(model->tc(), QStringLiteral("01:00:00;00"));
}

// --- Commit -----------------------------------------------------------------

TEST_F(ImportModelTest, CommitBuildsTheItemAndCleansUp)
{
    // The typed text is stored in normalised form: single-digit fields are padded, and eight bare
    // digits are split into pairs.
    struct Case {
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {QStringLiteral("10:00:00:00"), QStringLiteral("10:00:00:00")},
        {QStringLiteral("1:2:3:4"), QStringLiteral("01:02:03:04")},
        {QStringLiteral("01020304"), QStringLiteral("01:02:03:04")},
    };
    // Every case commits a new item into the same project, so the items add up across cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        FakeImport fake;
        fake.probed = probeResult(videoInfo(pal));
        fake.candidates = {candidate(0, 0, -20), candidate(0, 1, -18)};
        auto model = makeModel(fake, QStringLiteral("/media/disk/Interview A.mov"));
        ASSERT_TRUE(run(*model));
        // The analysis wrote its previews into the work folder, so it exists before the commit.
        ASSERT_TRUE(QFileInfo::exists(model->workDir()));
        model->setSelectedTrack(QStringLiteral("0-1"));
        model->setTc(c.typed);
        model->setLanguage(QStringLiteral("de"));
        // These choices must come through unchanged in the stored item and in the settings.
        model->setSpeakerCount(3);
        ASSERT_TRUE(model->commit(project));

        const std::optional<MediaItem> item = store->media(project, model->mediaID());
        ASSERT_TRUE(item);
        // The item name is the file name with its extension, taken from the full path.
        EXPECT_EQ(item->name, QStringLiteral("Interview A.mov"));
        EXPECT_EQ(item->sourcePath, QStringLiteral("/media/disk/Interview A.mov"));
        EXPECT_FALSE(item->sourceBookmark);
        EXPECT_EQ(item->info, *model->info());
        EXPECT_EQ(item->audio.id(), QStringLiteral("0-1"));
        EXPECT_EQ(item->rate, pal);
        EXPECT_EQ(item->startTimecode, c.stored);
        EXPECT_FALSE(item->timecodeFromSource);
        EXPECT_EQ(item->requestedLanguage, QStringLiteral("de"));
        EXPECT_EQ(item->speakerCount, 3);
        EXPECT_EQ(item->status, MediaStatus::Queued);
        // A video source gets proxy.mov, while the audio test below gets proxy.m4a.
        EXPECT_EQ(item->proxyFileName, QStringLiteral("proxy.mov"));
        EXPECT_FALSE(item->transcript);
        // The language is remembered only by a commit that succeeds; the refusal test checks the
        // opposite.
        EXPECT_EQ(settings->lastLanguage(), QStringLiteral("de"));
        // A successful commit removes the work folder and its previews.
        EXPECT_FALSE(QFileInfo::exists(model->workDir()));
        ASSERT_FALSE(queue.entries.isEmpty());
        // The last queue entry is this item, queued for a full run.
        EXPECT_EQ(queue.entries.last().media, model->mediaID());
        EXPECT_EQ(queue.entries.last().mode, JobMode::Full);
        // Once done, a second Start adds nothing.
        EXPECT_FALSE(model->commit(project));
    }
    // Three cases each added one item, and none of the repeated commits added another.
    EXPECT_EQ(store->project(project)->media.size(), 3);
}

TEST_F(ImportModelTest, CommitFallsBackToTheFirstCandidateAndAudioGetsAnM4aProxy)
{
    FakeImport fake;
    fake.probed = probeResult(audioInfo());
    fake.candidates = {candidate(0, std::nullopt, -20), candidate(1, std::nullopt, -30)};
    auto model = makeModel(fake, QStringLiteral("/media/disk/memo.mp3"));
    ASSERT_TRUE(run(*model));
    // The id "7-all" matches no candidate, so the commit stores the first candidate instead.
    model->setSelectedTrack(QStringLiteral("7-all"));
    ASSERT_TRUE(model->commit(project));
    const MediaItem item = store->project(project)->media.constFirst();
    EXPECT_EQ(item.audio.id(), QStringLiteral("0-all"));
    EXPECT_EQ(item.proxyFileName, QStringLiteral("proxy.m4a"));
    // No timecode in the file and none typed: zero at the default DF rate.
    EXPECT_EQ(item.startTimecode, QStringLiteral("00:00:00;00"));
}

// The three refusals are a failed probe, no candidates, and an unknown project id.
TEST_F(ImportModelTest, CommitWithoutProbeCandidatesOrProjectDoesNothing)
{
    // "fr" is stored first so that a refused commit made with "es" can be seen to leave it
    // untouched.
    settings->setValue(QStringLiteral("lastLanguage"), QStringLiteral("fr"));
    FakeImport failed;
    failed.probed = ToolError(QStringLiteral("broken"));
    auto noInfo = makeModel(failed);
    ASSERT_TRUE(run(*noInfo));
    noInfo->setLanguage(QStringLiteral("es"));
    EXPECT_FALSE(noInfo->commit(project));

    FakeImport empty;
    empty.probed = probeResult(audioInfo());
    auto noCandidates = makeModel(empty);
    ASSERT_TRUE(run(*noCandidates));
    noCandidates->setLanguage(QStringLiteral("es"));
    EXPECT_FALSE(noCandidates->commit(project));

    FakeImport fine;
    fine.probed = probeResult(audioInfo());
    fine.candidates = {candidate(0, std::nullopt, -20)};
    auto gone = makeModel(fine);
    ASSERT_TRUE(run(*gone));
    gone->setLanguage(QStringLiteral("es"));
    EXPECT_FALSE(gone->commit(QUuid::createUuid())); // no such project
    // A commit refused for its project leaves the work folder in place.
    EXPECT_TRUE(QFileInfo::exists(gone->workDir()));

    // None of the refusals reached the store, the queue or the settings.
    EXPECT_TRUE(store->project(project)->media.isEmpty());
    EXPECT_TRUE(queue.entries.isEmpty());
    EXPECT_EQ(settings->lastLanguage(), QStringLiteral("fr"));
}

TEST_F(ImportModelTest, LanguageStartsFromTheLastOneUsed)
{
    // With nothing stored the language is "auto"; a stored code is taken over, but a value like
    // the dashed one below is replaced by "auto".
    EXPECT_EQ(makeModel(FakeImport{})->language(), QStringLiteral("auto"));
    settings->setValue(QStringLiteral("lastLanguage"), QStringLiteral("it"));
    EXPECT_EQ(makeModel(FakeImport{})->language(), QStringLiteral("it"));
    settings->setValue(QStringLiteral("lastLanguage"), QStringLiteral("--model evil"));
    EXPECT_EQ(makeModel(FakeImport{})->language(), QStringLiteral("auto"));
}

// --- The work folder ----------------------------------------------------------

TEST_F(ImportModelTest, WorkFolderIsRemovedOnEveryWayOutAndNothingElse)
{
    // A neighbour's folder in the same cache must survive every clean-up.
    const QString neighbour = QDir(cacheDir()).filePath(QStringLiteral("import-NEIGHBOUR"));
    // A folder with the same "import-" prefix in the same cache, which no clean-up may touch.
    QDir().mkpath(neighbour);

    FakeImport fake;
    fake.probed = probeResult(videoInfo(pal));
    fake.candidates = {candidate(0, 0, -20)};

    auto skipped = makeModel(fake);
    ASSERT_TRUE(run(*skipped));
    // The work folder sits directly in the cache and is named with the "import-" prefix.
    EXPECT_EQ(QFileInfo(skipped->workDir()).dir().absolutePath(), QDir(cacheDir()).absolutePath());
    EXPECT_TRUE(QFileInfo(skipped->workDir()).fileName().startsWith(QStringLiteral("import-")));
    ASSERT_TRUE(QFileInfo::exists(skipped->workDir()));
    // cleanup() is the Skip path.
    skipped->cleanup();
    EXPECT_FALSE(QFileInfo::exists(skipped->workDir()));

    auto closed = makeModel(fake);
    ASSERT_TRUE(run(*closed));
    const QString closedDir = closed->workDir();
    // Destroying the model is enough to remove its folder.
    closed.reset(); // the dialog went away without Start or Skip
    EXPECT_FALSE(QFileInfo::exists(closedDir));

    // The fake writes its previews before it throws, so the folder exists at the failure and the
    // model must still remove it.
    FakeImport failing = fake;
    failing.analysisError = ToolError(QStringLiteral("ffmpeg (1): broken"));
    auto failed = makeModel(failing);
    ASSERT_TRUE(run(*failed));
    EXPECT_EQ(failed->phase(), ImportModel::Phase::Failed);
    // The analysis error text is passed on verbatim.
    EXPECT_EQ(failed->error(), QStringLiteral("ffmpeg (1): broken"));
    EXPECT_FALSE(QFileInfo::exists(failed->workDir()));

    EXPECT_TRUE(QFileInfo::exists(neighbour));
}

TEST_F(ImportModelTest, ModelGoneWhileProgramsRun)
{
    FakeImport fake;
    fake.probed = probeResult(videoInfo(pal));
    fake.candidates = {candidate(0, 0, -20)};

    // Gone during the analysis: the folder it made is removed when it ends.
    fake.analysisGate = std::make_shared<ImportGate>();
    auto analysing = makeModel(fake);
    analysing->start();
    ASSERT_TRUE(waitFor([&] { return analysing->phase() == ImportModel::Phase::Analyzing; }));
    const QString folder = analysing->workDir();
    analysing.reset();
    fake.analysisGate->open();
    // analysesDone counts across the whole test because the fake and its counters are reused, so 1
    // here and 2 below.
    ASSERT_TRUE(waitFor([&] { return *fake.analysesDone == 1; }));
    // One more turn of the event loop before checking that the late folder is gone.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Skipped during the analysis: the same.
    fake.analysisGate = std::make_shared<ImportGate>();
    auto skipped = makeModel(fake);
    skipped->start();
    // Waiting for the folder, rather than for the phase, is enough to know the analysis has
    // started.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(skipped->workDir()); }));
    skipped->cleanup();
    fake.analysisGate->open();
    ASSERT_TRUE(waitFor([&] { return *fake.analysesDone == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(skipped->workDir()));
    // A skipped model must not become Ready when the held analysis ends.
    EXPECT_NE(skipped->phase(), ImportModel::Phase::Ready);

    // Gone during the probe: the analysis never starts.
    fake.analysisGate.reset();
    fake.probeGate = std::make_shared<ImportGate>();
    const int before = *fake.analyses;
    auto probing = makeModel(fake);
    probing->start();
    probing.reset();
    fake.probeGate->open();
    // Several turns let the resumed probe and anything it could start run before the count is
    // checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(*fake.analyses, before);
}

// --- Previews -----------------------------------------------------------------

TEST_F(ImportModelTest, OnePreviewAtATime)
{
    FakeImport fake;
    fake.probed = probeResult(videoInfo(pal));
    fake.candidates = {candidate(0, 0, -20), candidate(0, 1, -24)};
    auto model = makeModel(fake);
    ASSERT_TRUE(run(*model));
    // The fake names the previews preview_0.wav and preview_1.wav inside the work folder.
    const QString first = model->candidates()[0].previewPath;
    const QString second = model->candidates()[1].previewPath;

    model->togglePreview(QStringLiteral("0-0"));
    EXPECT_EQ(model->playing(), QStringLiteral("0-0"));
    model->togglePreview(QStringLiteral("0-0"));
    EXPECT_FALSE(model->playing());
    model->togglePreview(QStringLiteral("0-0"));
    model->togglePreview(QStringLiteral("0-1"));
    EXPECT_EQ(model->playing(), QStringLiteral("0-1"));
    // Expected log: the first play, a stop for the toggle off, then stop and play when 0-0 starts
    // again, and stop and play when switching to 0-1.
    EXPECT_EQ(fake.player->calls, (QStringList{QStringLiteral("play ") + first, QStringLiteral("stop"),
                                               QStringLiteral("stop"), QStringLiteral("play ") + first,
                                               QStringLiteral("stop"), QStringLiteral("play ") + second}));
    // Destroying the model must end with a stop for the preview still playing.
    model.reset(); // closing the dialog stops the sound
    EXPECT_EQ(fake.player->calls.last(), QStringLiteral("stop"));
}

} // namespace
