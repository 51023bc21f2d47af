/*
 * Checks the import dialog from the outside. Each test queues files in an AppModel built over the
 * fixture's store, then builds an ImportSheet for the head of the queue. A FakeImport, whose probe
 * result, candidate tracks and optional gates reach the dialog's model through its services, feeds
 * that sheet. Each test then finds parts by object name and checks their text, their visibility,
 * and what Start or Skip leaves in the store and the queue. Language guards switch the interface
 * between French and English so each wording is checked in both, and screens are saved as images.
 * The last two tests check the level bar's fraction and drawing on their own.
 */
#include "../importer/ImportFakes.h"
#include "Wheel.h"

#include "app/AppModel.h"
#include "base/ToastCenter.h"
#include "ui/importer/ImportSheet.h"
#include "ui/importer/ImportWidgets.h"
#include "ui/importer/LevelBar.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/DialogPresenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <tuple>

namespace {

// 30000/1001 with the drop flag set, which the dialog shows as 29.97 fps DF and writes with a
// semicolon before the frames.
const FrameRate ntscDF{30000, 1001, true};
// 25 fps without drop frame; for it the dialog hides the drop-frame box, as
// DropFrameBoxKeepsTheFrameCount checks.
const FrameRate pal{25, 1, false};

// Adds an application model and its toast center to what ImportFixture gives (store, settings and
// the selected project), so a sheet can pop the queue and add media the way the real program does.
struct ImportSheetTest : ImportFixture {
    std::unique_ptr<ToastCenter> toasts;
    std::unique_ptr<AppModel> app;

    void SetUp() override
    {
        ImportFixture::SetUp();
        // The toast center comes first because AppModel is constructed with a reference to it.
        toasts = std::make_unique<ToastCenter>();
        app = std::make_unique<AppModel>(*store, *toasts);
    }

    void TearDown() override
    {
        // The AppModel, built over the fixture's store, is destroyed before the fixture tears that
        // store down.
        app.reset();
        ImportFixture::TearDown();
    }

    // Queues `count` files with the current project selected.
    void queueFiles(int count, const QString &first = QStringLiteral("A001_C002_0612XY.mov"))
    {
        // The first file keeps the given name and the rest are numbered sound files: a count of 3
        // gives the given name, then B1.wav and B2.wav.
        QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/media/disk/") + first)};
        for (int i = 1; i < count; ++i)
            urls << QUrl::fromLocalFile(QStringLiteral("/media/disk/B%1.wav").arg(i));
        // The queue records the project selected now, which is the one a later Start adds to, even
        // if another project is selected in between.
        app->enqueueImports(urls);
    }

    // A shown dialog for the head of the queue, run until its model settles.
    std::unique_ptr<ImportSheet> sheet(const FakeImport &fake, bool wait = true)
    {
        // value(0) gives an empty URL on an empty queue instead of failing, and importProject() is
        // the project the head was queued under.
        auto s = std::make_unique<ImportSheet>(app->importQueue().value(0), app->importProject(), *app, *store,
                                               *settings, fake.services());
        s->show();
        // Tests that hold a gate pass false, because the model could not settle until the gate
        // opens and they want to look at the phases in between.
        if (wait) {
            EXPECT_TRUE(run(s->model()));
        }
        // Lets signals queued while the model ran reach the widgets before the test reads them.
        QCoreApplication::processEvents();
        return s;
    }

    // Finds a part by object name anywhere below the sheet; it returns nullptr when no child of
    // that type has the name, which tests use to check that a part is not built at all.
    template <typename T = QWidget>
    static T *part(const ImportSheet &s, const char *name)
    {
        // Object names are plain ASCII, so Latin-1 is enough to turn them into a QString.
        return s.findChild<T *>(QString::fromLatin1(name));
    }

    static void grab(QWidget &widget, const QString &name)
    {
        // The build folder macro is glued to the literal, so screens land in a "screens" folder of
        // the build tree.
        const QString folder = QStringLiteral(PALOMET_BINARY_DIR "/screens");
        QDir().mkpath(folder);
        for (int i = 0; i < 3; ++i) // the scroll area follows its content from the event loop
            QCoreApplication::processEvents();
        // Sizes the dialog to its content so the image holds the whole sheet, not its last shown
        // size.
        widget.adjustSize();
        // save() returns false when it cannot write the image, and the test reports that.
        EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

// A video at 29.97 DF with two voices to choose from and a third candidate at -120 dB that the
// rows show as silent. Passing std::nullopt gives a film with no source timecode, so the field
// starts empty of any source.
FakeImport twoVoices(std::optional<QString> tc = QStringLiteral("10:00:00;00"))
{
    FakeImport fake;
    fake.probed = MediaProbe::Result{videoInfo(ntscDF, std::move(tc)), std::nullopt};
    fake.candidates = {candidate(0, 0, -21.4), candidate(0, 1, -12), candidate(1, std::nullopt, -120)};
    return fake;
}

// A sound file with one candidate at -18 dB. `bwf` is a start in seconds: 3600 shows as
// 01:00:00;00 in BroadcastWaveStartCanBeTakenBackAfterARateChange.
FakeImport audioOnly(std::optional<double> bwf = std::nullopt)
{
    FakeImport fake;
    fake.probed = MediaProbe::Result{audioInfo(), bwf};
    fake.candidates = {candidate(0, std::nullopt, -18)};
    return fake;
}

// --- Look ---------------------------------------------------------------------

TEST_F(ImportSheetTest, HeaderAndScreensWithOneAndThreeQueuedFiles)
{
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard ui(lang);
        // Both languages go through the same cases, and the flag picks the expected wording.
        const bool fr = QByteArray(lang) == "fr";
        for (const int count : {1, 3}) {
            app->clearImportQueue();
            queueFiles(count);
            // One file is the audio fake and three are the video fake, so the header symbol
            // changes with the count as well as the subtitle.
            auto s = sheet(count == 1 ? audioOnly() : twoVoices());
            QString expected = fr ? QStringLiteral("Vérification du fichier") : QStringLiteral("Checking the file");
            // With three queued, the head is being checked and two wait behind it, hence "2 more
            // after".
            if (count == 3)
                expected += fr ? QStringLiteral(" · encore 2 après") : QStringLiteral(" · 2 more after");
            EXPECT_EQ(s->subtitle(), expected);
            EXPECT_EQ(s->headerSymbol(), count == 1 ? QStringLiteral("waveform") : QStringLiteral("film"));
            EXPECT_NE(part(*s, "proxyNote"), nullptr);
            // Gives names such as import-fr-3.
            grab(*s, QStringLiteral("import-%1-%2").arg(QLatin1String(lang)).arg(count));
        }
    }
}

TEST_F(ImportSheetTest, FormatCardLines)
{
    LanguageGuard ui("en");
    queueFiles(1);
    auto video = sheet(twoVoices());
    // The codec part comes from MediaProbe::codecLabel on the probed info, so only the rest of the
    // line is fixed here. The duration under an hour reads m:ss, here 12:34.
    EXPECT_EQ(part<QLabel>(*video, "formatLine")->text(),
              QStringLiteral("QuickTime / MOV · %1 · 1920×1080 · 29.97 fps DF · 12:34")
                  .arg(MediaProbe::codecLabel(*video->model().info())));
    auto audio = sheet(audioOnly());
    // No size and no rate for an audio file; an hour and more reads h:mm:ss.
    EXPECT_EQ(part<QLabel>(*audio, "formatLine")->text(),
              QStringLiteral("MP2/3 (MPEG audio layer 2/3) · Audio only · 1:02:05"));
    // A sound file has no rate of its own, so the menu to choose one is built and no detected-rate
    // label is.
    EXPECT_NE(part(*audio, "rateMenu"), nullptr);
    EXPECT_EQ(part(*audio, "detectedRate"), nullptr);
}

// One track is one, two are two, in both languages.
TEST_F(ImportSheetTest, StreamsLineCountsTracksInSingularAndPlural)
{
    queueFiles(1);
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard ui(lang);
        const bool fr = QByteArray(lang) == "fr";
        auto video = sheet(twoVoices());
        EXPECT_EQ(part<QLabel>(*video, "streamsLine")->text(),
                  fr ? QStringLiteral("2 pistes audio : PCM 24 bits 2ch, AAC 2ch")
                     : QStringLiteral("2 audio tracks: PCM 24-bit 2ch, AAC 2ch"));
        auto audio = sheet(audioOnly());
        EXPECT_EQ(part<QLabel>(*audio, "streamsLine")->text(),
                  fr ? QStringLiteral("1 piste audio : MP3 1ch") : QStringLiteral("1 audio track: MP3 1ch"));
    }
}

// The note names the proxy as it will be made: a picture keeps its own
// height below 720 lines, and sound alone has no picture at all.
TEST_F(ImportSheetTest, ProxyNoteSaysTheProxysHeight)
{
    queueFiles(1);
    struct Case {
        std::optional<qint64> height;
        const char *fr;
        const char *en;
    };
    // Heights above 720 come down to 720p, lower ones are kept, and a missing height leaves only
    // the codec name.
    const Case cases[] = {
        {1080, "H.265 720p", "H.265 720p"},
        {720, "H.265 720p", "H.265 720p"},
        {576, "H.265 576p", "H.265 576p"},
        {144, "H.265 144p", "H.265 144p"},
        {std::nullopt, "H.265", "H.265"},
    };
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard ui(lang);
        const bool fr = QByteArray(lang) == "fr";
        for (const Case &c : cases) {
            FakeImport fake = twoVoices();
            auto &probed = std::get<MediaProbe::Result>(fake.probed);
            probed.info.height = c.height;
            auto s = sheet(fake);
            const QString video = QString::fromUtf8(fr ? c.fr : c.en);
            EXPECT_EQ(part<QLabel>(*s, "proxyNote")->text(),
                      fr ? QStringLiteral("Un proxy %1 avec audio AAC sera créé et gardé sur cet ordinateur, avec le "
                                          "timecode et la cadence d'origine : vous pourrez continuer à travailler même "
                                          "si le disque source est débranché.")
                               .arg(video)
                         : QStringLiteral("An %1 proxy with AAC audio is created and kept on this computer, with the "
                                          "original timecode and frame rate, so you can keep working even when the "
                                          "source drive is unplugged.")
                               .arg(video))
                << lang << " " << c.height.value_or(-1);
        }
        // With no picture the note speaks only of audio, and it drops the timecode-and-rate
        // clause.
        auto audio = sheet(audioOnly());
        EXPECT_EQ(part<QLabel>(*audio, "proxyNote")->text(),
                  fr ? QStringLiteral("Un proxy audio AAC sera créé et gardé sur cet ordinateur : vous pourrez "
                                      "continuer à travailler même si le disque source est débranché.")
                     : QStringLiteral("An AAC audio proxy is created and kept on this computer, so you can keep "
                                      "working even when the source drive is unplugged."));
    }
}

TEST_F(ImportSheetTest, PhasesShowProgressThenErrorText)
{
    LanguageGuard ui("en");
    queueFiles(1);
    FakeImport fake = twoVoices();
    // Both gates hold the model: the probe in its first phase, and the analysis until the test
    // opens it, so each phase's text can be read.
    fake.probeGate = std::make_shared<ImportGate>();
    fake.analysisGate = std::make_shared<ImportGate>();
    fake.analysisError = ToolError(QStringLiteral("ffmpeg (1): Invalid data found"));
    // The sheet is not waited for; its model would wait for the probe gate and never settle.
    auto s = sheet(fake, false);
    EXPECT_EQ(part<QLabel>(*s, "progressText")->text(), QStringLiteral("Reading format and timecode…"));
    EXPECT_FALSE(s->canStart());
    grab(*s, QStringLiteral("import-en-probing"));
    // Opening the probe gate lets the model move on to the analysis, which the second gate holds.
    fake.probeGate->open();
    ASSERT_TRUE(waitFor([&] { return s->model().phase() == ImportModel::Phase::Analyzing; }));
    EXPECT_EQ(part<QLabel>(*s, "progressText")->text(), QStringLiteral("Analysing audio tracks…"));
    // The analysis then ends with the set ToolError, and its text is shown as the tool gave it.
    fake.analysisGate->open();
    ASSERT_TRUE(waitFor([&] { return s->model().phase() == ImportModel::Phase::Failed; }));
    EXPECT_EQ(part<QLabel>(*s, "errorText")->text(), QStringLiteral("ffmpeg (1): Invalid data found"));
    // The check is over: the subtitle says how it ended.
    EXPECT_EQ(s->subtitle(), QStringLiteral("This file can't be imported"));
    // A second sheet, in French, is refused at the probe itself, which fails the check without any
    // analysis.
    LanguageGuard french("fr");
    FakeImport refused;
    refused.probed = ToolError(QStringLiteral("Ce fichier ne contient aucune piste audio à transcrire."));
    auto r = sheet(refused);
    EXPECT_EQ(r->model().phase(), ImportModel::Phase::Failed);
    EXPECT_EQ(r->subtitle(), QStringLiteral("Ce fichier ne peut pas être importé"));
    // These last checks are on the first, English sheet: a failed check cannot start, but Skip
    // stays open to move on.
    EXPECT_FALSE(part<KitButton>(*s, "start")->isEnabled());
    EXPECT_TRUE(part<KitButton>(*s, "skip")->isEnabled());
    grab(*s, QStringLiteral("import-en-failed"));
}

// A refused file keeps the kind its name gives: a sound file's icon for an
// MP3 or an M4A whatever the probe said, a film's for a film.
TEST_F(ImportSheetTest, ARefusedFileShowsTheIconOfItsKind)
{
    LanguageGuard ui("en");
    // The upper-case M4A checks that the kind is read from the suffix whatever its case; the names
    // starting "A001" are the film's.
    for (const char *name : {"entretien.mp3", "memo.M4A", "A001.mov"}) {
        app->clearImportQueue();
        queueFiles(1, QString::fromLatin1(name));
        FakeImport refused;
        refused.probed = ToolError(QStringLiteral("This file is not a readable audio or video file."));
        auto s = sheet(refused);
        EXPECT_EQ(s->model().phase(), ImportModel::Phase::Failed) << name;
        EXPECT_EQ(s->headerSymbol(), QByteArray(name).startsWith("A001") ? QStringLiteral("film")
                                                                         : QStringLiteral("waveform"))
            << name;
        // Saves, for example, import-en-refused-m4a.
        grab(*s, QStringLiteral("import-en-refused-") + QFileInfo(QString::fromLatin1(name)).suffix().toLower());
    }
}

// --- Start and Skip -----------------------------------------------------------

TEST_F(ImportSheetTest, StartOnlyWhenReadyAndTheTimecodeParses)
{
    queueFiles(1);
    auto s = sheet(audioOnly());
    auto *field = part<QLineEdit>(*s, "tcField");
    auto *start = part<KitButton>(*s, "start");
    ASSERT_TRUE(field && start);
    EXPECT_TRUE(start->isEnabled());
    // An hour of 25, a frame of 30 where 29.97 counts frames 0 to 29, and a string too short to be
    // a timecode.
    for (const char *bad : {"25:00:00:00", "00:00:00;30", "1:2"}) {
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(bad));
        EXPECT_FALSE(start->isEnabled()) << bad;
        EXPECT_FALSE(field->property("valid").toBool()) << bad;
        // Return with a bad timecode must not start: the queue keeps its file.
        QTest::keyClick(s.get(), Qt::Key_Return); // nothing happens
        EXPECT_EQ(app->importQueue().size(), 1);
    }
    field->clear();
    QTest::keyClicks(field, QStringLiteral("01:00:00;00"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(field->property("valid").toBool());
    // A valid timecode lets Return start once. The file leaves the queue and becomes the project's
    // only media, with the typed start.
    QTest::keyClick(field, Qt::Key_Return); // reaches the dialog once
    EXPECT_TRUE(app->importQueue().isEmpty());
    ASSERT_EQ(store->project(project)->media.size(), 1);
    EXPECT_EQ(store->project(project)->media.constFirst().startTimecode, QStringLiteral("01:00:00;00"));
}

TEST_F(ImportSheetTest, StartGoesToTheProjectSelectedWhenTheFileWasQueued)
{
    queueFiles(2);
    // Creating a project selects it, yet the sheet built after still targets the project the files
    // were queued under.
    const QUuid other = store->createProject(QStringLiteral("Other")).id; // now selected
    auto s = sheet(twoVoices());
    EXPECT_EQ(s->targetProject(), project);
    s->start();
    EXPECT_EQ(store->project(project)->media.size(), 1);
    EXPECT_TRUE(store->project(other)->media.isEmpty());
    EXPECT_EQ(app->importQueue().size(), 1);
    // After the first Start the sheet has used its file, so pressing again must neither add media
    // nor pop the next queued file.
    s->start(); // a second press adds and pops nothing
    EXPECT_EQ(store->project(project)->media.size(), 1);
    EXPECT_EQ(app->importQueue().size(), 1);
}

TEST_F(ImportSheetTest, WithoutItsProjectStartIsDisabledAndEscapeSkips)
{
    LanguageGuard ui("en");
    queueFiles(1);
    auto s = sheet(twoVoices());
    ASSERT_TRUE(s->canStart());
    EXPECT_TRUE(part(*s, "projectHint")->isHidden());
    // Deleting the target project while the sheet is open must take Start away and show the hint.
    store->deleteProject(project);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s->canStart());
    EXPECT_FALSE(part<KitButton>(*s, "start")->isEnabled());
    EXPECT_FALSE(part(*s, "projectHint")->isHidden());
    QTest::keyClick(s.get(), Qt::Key_Return);
    EXPECT_EQ(app->importQueue().size(), 1);

    // The model's work folder exists while the sheet is open.
    const QString folder = s->model().workDir();
    ASSERT_TRUE(QFileInfo::exists(folder));
    // Escape is Skip: the file leaves the queue and its work folder is deleted.
    QTest::keyClick(s.get(), Qt::Key_Escape);
    EXPECT_TRUE(app->importQueue().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ImportSheetTest, ClosedWhileTheAnalysisRuns)
{
    queueFiles(1);
    FakeImport fake = twoVoices();
    fake.analysisGate = std::make_shared<ImportGate>();
    auto s = sheet(fake, false);
    ASSERT_TRUE(waitFor([&] { return s->model().phase() == ImportModel::Phase::Analyzing; }));
    const QString folder = s->model().workDir();
    // The sheet is destroyed while the gate still holds the analysis.
    s.reset();
    fake.analysisGate->open();
    // Once the gate opens, the analysis runs to its end; its work folder must still go, though no
    // sheet is left.
    ASSERT_TRUE(waitFor([&] { return *fake.analysesDone == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// --- Timecode -----------------------------------------------------------------

TEST_F(ImportSheetTest, DropFrameBoxKeepsTheFrameCount)
{
    LanguageGuard ui("en");
    queueFiles(1);
    auto s = sheet(twoVoices(std::nullopt));
    auto *field = part<QLineEdit>(*s, "tcField");
    auto *rate = part<QLabel>(*s, "detectedRate");
    auto *box = part<QCheckBox>(*s, "dropFrame");
    // Without a source timecode the field starts at zero, with the semicolon of drop frame since
    // the rate is ntscDF.
    EXPECT_EQ(field->text(), QStringLiteral("00:00:00;00"));
    EXPECT_EQ(rate->text(), QStringLiteral("Detected rate: 29.97 fps DF"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isHidden());
    // Unchecking drop frame changes only the separator here: frame 0 is 00:00:00:00 in both
    // counts.
    box->click();
    EXPECT_EQ(field->text(), QStringLiteral("00:00:00:00"));
    EXPECT_EQ(rate->text(), QStringLiteral("Detected rate: 29.97 fps NDF"));

    FakeImport at25 = twoVoices(std::nullopt);
    at25.probed = MediaProbe::Result{videoInfo(pal), std::nullopt};
    auto s25 = sheet(at25);
    EXPECT_EQ(part<QLabel>(*s25, "detectedRate")->text(), QStringLiteral("Detected rate: 25 fps"));
    EXPECT_TRUE(part(*s25, "dropFrame")->isHidden());
}

// In French the rate is written as French writes numbers, beside the
// French words.
TEST_F(ImportSheetTest, TheDetectedRateReadsInFrench)
{
    LanguageGuard ui("fr");
    queueFiles(1);
    auto s = sheet(twoVoices(std::nullopt));
    auto *rate = part<QLabel>(*s, "detectedRate");
    // French writes the decimal comma and "i/s", on the detected-rate label and on the format card
    // alike.
    EXPECT_EQ(rate->text(), QStringLiteral("Cadence détectée : 29,97 i/s DF"));
    EXPECT_TRUE(part<QLabel>(*s, "formatLine")->text().contains(QStringLiteral(" · 29,97 i/s DF · ")))
        << part<QLabel>(*s, "formatLine")->text().toStdString();
    part<QCheckBox>(*s, "dropFrame")->click();
    EXPECT_EQ(rate->text(), QStringLiteral("Cadence détectée : 29,97 i/s NDF"));
}

TEST_F(ImportSheetTest, SourceTimecodeRowsChangeAndUseIt)
{
    LanguageGuard ui("en");
    queueFiles(1);
    auto s = sheet(twoVoices());
    // With a source timecode the start is shown read-only first, and the edit part stays hidden
    // until Change.
    EXPECT_FALSE(part(*s, "readOnlyRow")->isHidden());
    EXPECT_TRUE(part(*s, "editPart")->isHidden());
    EXPECT_EQ(part<QLabel>(*s, "readOnlyTc")->text(), QStringLiteral("10:00:00;00"));
    part<KitButton>(*s, "change")->click();
    EXPECT_TRUE(part(*s, "readOnlyRow")->isHidden());
    EXPECT_FALSE(part(*s, "sourceRow")->isHidden());
    EXPECT_EQ(part<QLabel>(*s, "sourceText")->text(), QStringLiteral("Source timecode: 10:00:00;00"));
    EXPECT_EQ(part<QLabel>(*s, "prompt")->text(), QStringLiteral("Enter the start timecode to use:"));
    // Change fills the field with the source timecode, so Use it returns to that value.
    EXPECT_EQ(part<QLineEdit>(*s, "tcField")->text(), QStringLiteral("10:00:00;00"));
    grab(*s, QStringLiteral("import-en-change"));
    part<KitButton>(*s, "useIt")->click();
    EXPECT_FALSE(part(*s, "readOnlyRow")->isHidden());

    // A file without any: the other prompt and no source row.
    auto plain = sheet(audioOnly());
    EXPECT_TRUE(part(*plain, "sourceRow")->isHidden());
    EXPECT_EQ(part<QLabel>(*plain, "prompt")->text(),
              QStringLiteral("No timecode found in this file. Enter the start timecode:"));
}

TEST_F(ImportSheetTest, BroadcastWaveStartCanBeTakenBackAfterARateChange)
{
    LanguageGuard ui("fr");
    queueFiles(1);
    // The broadcast-wave start of 3600 s is shown at the default 29.97 DF as 01:00:00;00.
    auto s = sheet(audioOnly(3600));
    EXPECT_EQ(part<QLabel>(*s, "readOnlyTc")->text(), QStringLiteral("01:00:00;00"));
    part<KitButton>(*s, "change")->click();
    auto *menu = part<QComboBox>(*s, "rateMenu");
    menu->setCurrentIndex(2); // 25 fps
    // setCurrentIndex does not emit activated, which is emitted for a user's choice, so the test
    // emits it to act as the user.
    emit menu->activated(2);
    // At 25 fps the 3600 s are 90000 frames, which read 01:00:00:00, with colons since 25 fps has
    // no drop frame.
    EXPECT_EQ(part<QLineEdit>(*s, "tcField")->text(), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(part<QLabel>(*s, "sourceText")->text(), QStringLiteral("Timecode de la source : 01:00:00:00"));
    part<KitButton>(*s, "useIt")->click();
    // Use it marks the start as taken from the source again, counted at the newly chosen rate.
    EXPECT_TRUE(s->model().tcFromSource());
    EXPECT_EQ(part<QLabel>(*s, "readOnlyTc")->text(), QStringLiteral("01:00:00:00"));
}

// --- Tracks -------------------------------------------------------------------

TEST_F(ImportSheetTest, TrackRowsSelectAndPreview)
{
    LanguageGuard ui("en");
    queueFiles(1);
    FakeImport fake = twoVoices();
    auto s = sheet(fake);
    const QList<TrackRow *> rows = s->findChildren<TrackRow *>();
    // One row for each candidate, the silent one included.
    ASSERT_EQ(rows.size(), 3); // the silent third track is distinct too
    EXPECT_TRUE(rows[0]->isSelected());
    // The selected row draws a 2-pixel outline and the others a 1-pixel one.
    EXPECT_EQ(rows[0]->outlineWidth(), 2);
    EXPECT_EQ(rows[0]->detailText(), QStringLiteral("PCM 24-bit · -21 dBFS"));
    EXPECT_EQ(rows[2]->detailText(), QStringLiteral("PCM 24-bit · -120 dBFS · silent"));
    // A click inside the second row selects its track, whose id is "0-1".
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(s->model().selectedTrack(), QStringLiteral("0-1"));
    EXPECT_FALSE(rows[0]->isSelected());
    EXPECT_EQ(rows[0]->outlineWidth(), 1);
    EXPECT_TRUE(rows[1]->isSelected());

    // Only one preview plays at a time: listening to a second row stops the first and turns its
    // button back to Listen.
    rows[0]->listenButton()->click();
    EXPECT_EQ(rows[0]->listenButton()->displayText(), QStringLiteral("Stop"));
    rows[1]->listenButton()->click();
    EXPECT_EQ(rows[0]->listenButton()->displayText(), QStringLiteral("Listen"));
    EXPECT_EQ(rows[1]->listenButton()->displayText(), QStringLiteral("Stop"));
    EXPECT_EQ(rows[1]->listenButton()->symbol(), QStringLiteral("stop.fill"));
}

TEST_F(ImportSheetTest, VoiceLineWhenThereIsNothingToChoose)
{
    LanguageGuard ui("en");
    queueFiles(1);
    FakeImport withSilent = twoVoices();
    // One voice and one silent track leave nothing to choose, so no rows are built and a single
    // line names the voice.
    withSilent.candidates = {candidate(0, std::nullopt, -20), candidate(1, std::nullopt, -120)};
    auto s = sheet(withSilent);
    EXPECT_TRUE(s->findChildren<TrackRow *>().isEmpty());
    EXPECT_EQ(part<QLabel>(*s, "voiceLine")->text(),
              QStringLiteral("Voice: Track 1 (other tracks are identical or silent)"));
    auto mono = sheet(audioOnly());
    EXPECT_EQ(part<QLabel>(*mono, "voiceLine")->text(), QStringLiteral("Voice: Track 1"));

    // One stereo track whose two sides are the same: its mix is the voice,
    // and there is no other track to speak of.
    FakeImport oneTrack = twoVoices();
    // Keeps only the first stream. Both its channels' candidates carry the choice "0-all", and the
    // mix is marked as having two channels in its stream, so the voice line names the mix.
    std::get<MediaProbe::Result>(oneTrack.probed).info.audioStreams.removeLast();
    oneTrack.candidates = {candidate(0, 0, -20, QStringLiteral("0-all")), candidate(0, 1, -20, QStringLiteral("0-all")),
                           candidate(0, std::nullopt, -20)};
    oneTrack.candidates[2].choice.channelsInStream = 2;
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard language(lang);
        auto stereo = sheet(oneTrack);
        EXPECT_EQ(part<QLabel>(*stereo, "voiceLine")->text(),
                  QByteArray(lang) == "fr" ? QStringLiteral("Voix : Piste 1 — mixage de tous les canaux")
                                           : QStringLiteral("Voice: Track 1 — mix of all channels"));
    }
}

// An uneven film: the dialog says its rate varies, offers the rates to
// choose from with the one nearest its recording chosen, and counts the
// typed start at the rate chosen.
TEST_F(ImportSheetTest, AVariableRateIsSaidAndChosen)
{
    queueFiles(1);
    FakeImport phone = twoVoices(std::nullopt);
    auto &probed = std::get<MediaProbe::Result>(phone.probed);
    // The probe gives 30 fps but marks the rate as variable, with an average of 32.54.
    probed.info.rate = FrameRate{30, 1, false};
    probed.variableRate = true;
    probed.averageRate = 32.54;
    // The average as measured, written as the interface language writes
    // numbers; a phone's 29.97 is not rounded to 30.
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard language(lang);
        const bool fr = QByteArray(lang) == "fr";
        // Both 30000/1001 and 29.9701 read 29.97, so two decimals are kept; 30 reads without
        // decimals and 24.5 with one, so trailing zeros are dropped.
        for (const auto &[average, fr_, en_] : {std::tuple{30000.0 / 1001, "29,97", "29.97"},
                                                std::tuple{29.9701, "29,97", "29.97"}, std::tuple{30.0, "30", "30"},
                                                std::tuple{59.94, "59,94", "59.94"}, std::tuple{24.5, "24,5", "24.5"}}) {
            // A copy of the phone fake for each average, so `phone` keeps 32.54 for the checks
            // below.
            FakeImport uneven = phone;
            std::get<MediaProbe::Result>(uneven.probed).averageRate = average;
            auto s = sheet(uneven);
            const QString shown = QString::fromLatin1(fr ? fr_ : en_);
            EXPECT_TRUE(part<QLabel>(*s, "variableRateNote")
                            ->text()
                            .contains(fr ? QStringLiteral("(%1 images par seconde en moyenne)").arg(shown)
                                         : QStringLiteral("(%1 frames per second on average)").arg(shown)))
                << part<QLabel>(*s, "variableRateNote")->text().toStdString();
        }
    }
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard language(lang);
        const bool fr = QByteArray(lang) == "fr";
        auto s = sheet(phone);
        // A variable rate has nothing detected to show: the drop-frame box and the detected-rate
        // label give way to the rate menu.
        EXPECT_EQ(part(*s, "detectedRate"), nullptr);
        EXPECT_EQ(part(*s, "dropFrame"), nullptr);
        auto *menu = part<QComboBox>(*s, "rateMenu");
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        // Rates in the interface's number format, as the note beside them.
        EXPECT_EQ(menu->currentText(), fr ? QStringLiteral("30 i/s") : QStringLiteral("30 fps"));
        EXPECT_EQ(part<QLabel>(*s, "variableRateNote")->text(),
                  fr ? QStringLiteral("La cadence de ce film varie (32,54 images par seconde en moyenne) : choisissez "
                                      "celle à laquelle le compter. Le proxy est fait à cette cadence.")
                     : QStringLiteral("This film's frame rate varies (32.54 frames per second on average): choose the "
                                      "rate to count it at. The proxy is made at that rate."));
        // The format card names the rate it is counted at.
        EXPECT_TRUE(part<QLabel>(*s, "formatLine")->text().contains(fr ? QStringLiteral(" · 30 i/s · ")
                                                                       : QStringLiteral(" · 30 fps · ")));
        grab(*s, QStringLiteral("import-%1-variable-rate").arg(QLatin1String(lang)));
        // The French pass checks only wording; typing and committing are checked once, in English.
        if (fr)
            continue;
        auto *field = part<QLineEdit>(*s, "tcField");
        // Selecting all first makes the typed timecode replace the field's text instead of being
        // added to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("00:00:10:00"));
        menu->setFocus();
        QTest::keyClick(menu, Qt::Key_Up); // 29.97 fps NDF
        // Changing the rate after typing keeps the typed start and changes the model's rate to
        // 29.97 NDF.
        EXPECT_EQ(s->model().rate(), (FrameRate{30000, 1001, false}));
        EXPECT_EQ(field->text(), QStringLiteral("00:00:10:00")); // the same 300 frames
        // Commits straight from the model to the project, and the rate chosen in the menu is the
        // one stored with the media.
        ASSERT_TRUE(s->model().commit(project));
        EXPECT_EQ(store->project(project)->media.value(0).rate, (FrameRate{30000, 1001, false}));
    }
}

// --- Wheel --------------------------------------------------------------------

// An audio file with three voices to choose from: the rate, language and
// speaker pickers lie below the tracks, in a view that scrolls.
FakeImport threeVoices()
{
    // Three candidates give three rows, which with the pickers make the body taller than its
    // scrolling view.
    FakeImport fake = audioOnly();
    fake.candidates = {candidate(0, 0, -21.4), candidate(0, 1, -12), candidate(1, std::nullopt, -30)};
    return fake;
}

TEST_F(ImportSheetTest, TheWheelScrollsTheViewAndLeavesThePickersAlone)
{
    LanguageGuard ui("fr");
    queueFiles(1);
    auto s = sheet(threeVoices());
    // Change shows the rate picker, the first of the three pickers the loop below goes through.
    part<KitButton>(*s, "change")->click(); // the rate picker shows
    // The window must be active for wheel events and focus to reach it as they would for a user.
    QApplication::setActiveWindow(s.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(); // the view takes its height
    QScrollBar *bar = part<QScrollArea>(*s, "readyBody")->verticalScrollBar();
    // The view must be able to scroll, or the test would check nothing.
    ASSERT_GT(bar->maximum(), 0);
    const QList<QComboBox *> pickers{part<QComboBox>(*s, "rateMenu"), part<QComboBox>(*s, "languageMenu"),
                                     part<QComboBox>(*s, "speakerMenu")};
    // Kept to check after the loop that no wheel turn changed a picker's value in the model.
    const FrameRate rate = s->model().rate();
    const QString language = s->model().language();
    const qint64 speakers = s->model().speakerCount();

    for (QComboBox *picker : pickers) {
        const std::string name = picker->objectName().toStdString();
        ASSERT_TRUE(picker->isVisible()) << name;
        // Brought into the view from below, as far as the view goes.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QPoint at = centreInWindow(picker);
        ASSERT_EQ(s->childAt(at), picker) << name;
        bar->setValue(0);
        QCoreApplication::processEvents();
        // The pointer stays there while the view scrolls the picker under it.
        int before = bar->value();
        // At most 12 notches, each of which must move the view, until the view reaches its end.
        for (int notch = 0; notch < 12 && bar->value() < bar->maximum(); ++notch) {
            wheelNotch(s.get(), at);
            EXPECT_GT(bar->value(), before) << name << " notch " << notch;
            before = bar->value();
        }
        ASSERT_EQ(bar->value(), bar->maximum()) << name;
        ASSERT_EQ(s->childAt(at), picker) << name;
        // Over the picker, at the end of the view and back up: the view moves, never the picker.
        const int index = picker->currentIndex();
        // At the end the view cannot go further down, and the picker under the pointer must still
        // not take the turn; a turn up then moves the view, not the picker.
        wheelNotch(s.get(), at);
        EXPECT_EQ(picker->currentIndex(), index) << name;
        wheelNotch(s.get(), at, false);
        EXPECT_EQ(picker->currentIndex(), index) << name;
        EXPECT_LT(bar->value(), bar->maximum()) << name;
        // A wheel turn over a picker must not give it the focus either.
        EXPECT_FALSE(picker->hasFocus()) << name;
    }
    EXPECT_EQ(s->model().rate(), rate);
    EXPECT_EQ(s->model().language(), language);
    EXPECT_EQ(s->model().speakerCount(), speakers);

    // Given the focus (a click in the timecode field, then Tab), the speaker picker takes the wheel.
    QComboBox *speakerMenu = pickers[2];
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    auto *tc = part<QLineEdit>(*s, "tcField");
    QTest::mouseClick(tc, Qt::LeftButton, {}, tc->rect().center());
    ASSERT_TRUE(tc->hasFocus());
    // Tabs from the timecode field until the speaker picker has the focus, at most 8 times.
    for (int i = 0; i < 8 && !speakerMenu->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(speakerMenu->hasFocus());
    const int index = speakerMenu->currentIndex();
    wheelNotch(s.get(), centreInWindow(speakerMenu));
    // With the focus the picker takes the notch and moves one item down, and the model takes that
    // item's data as the speaker count.
    EXPECT_EQ(speakerMenu->currentIndex(), index + 1);
    EXPECT_EQ(s->model().speakerCount(), speakerMenu->itemData(index + 1).toInt());
}

// --- Presenter ----------------------------------------------------------------

TEST_F(ImportSheetTest, SameFileTwiceGetsTwoDialogs)
{
    QWidget window;
    DialogPresenter::Factories factories;
    FakeImport fake = audioOnly();
    // The presenter builds each import dialog through this factory, so it gets a real ImportSheet
    // fed by the audio fake.
    factories.import = [&](const QUrl &file, QWidget *parent) -> QDialog * {
        return new ImportSheet(file, app->importProject(), *app, *store, *settings, fake.services(), parent);
    };
    DialogPresenter presenter(*store, *app, &window, factories);
    const QUrl same = QUrl::fromLocalFile(QStringLiteral("/media/disk/same.mp3"));
    // The same file is queued twice, and each entry must get its own dialog.
    app->enqueueImports({same, same});
    ASSERT_TRUE(waitFor([&] { return presenter.importDialog() != nullptr; }));
    // A QPointer becomes null when the dialog is deleted, which is how the wait below sees the
    // first dialog go after Start.
    QPointer<ImportSheet> first = qobject_cast<ImportSheet *>(presenter.importDialog());
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return first->canStart(); }));
    const QUuid firstID = first->model().mediaID();
    first->start();
    ASSERT_TRUE(waitFor([&] { return !first; }));
    ASSERT_TRUE(waitFor([&] { return presenter.importDialog() != nullptr; }));
    auto *second = qobject_cast<ImportSheet *>(presenter.importDialog());
    ASSERT_TRUE(second);
    // The second dialog, for the same file, gets a new media ID and does not reuse the first
    // one's.
    EXPECT_NE(second->model().mediaID(), firstID);
    // Skipping it leaves the project with the single media of the first Start.
    second->skip();
    EXPECT_TRUE(waitFor([&] { return !presenter.importDialog(); }));
    EXPECT_EQ(store->project(project)->media.size(), 1);
}

// --- Level bar ----------------------------------------------------------------

TEST(LevelBarTest, FractionAndFilledWidth)
{
    struct Case {
        double db;
        double fraction;
        int pixels; // of 80
    };
    // The fraction is 0 at -60 dB and below, 1 at 0 dB and above, and linear in between: -30 gives
    // (−30+60)/60 = 0.5 and -12 gives 0.8. The pixels are that fraction of 80, here 40 and 64. NaN
    // and +∞ fill the bar, and −∞ leaves it empty.
    const Case cases[] = {
        {-120, 0, 0}, {-60, 0, 0}, {-30, 0.5, 40}, {-12, 0.8, 64}, {0, 1, 80}, {6, 1, 80},
        {std::nan(""), 1, 80}, {-INFINITY, 0, 0}, {INFINITY, 1, 80},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(LevelBar::fraction(c.db), c.fraction) << c.db;
        EXPECT_EQ(LevelBar::fillWidth(LevelBar::fraction(c.db), 80), c.pixels) << c.db;
    }
    // fillWidth itself takes a NaN as full, holds a fraction above 1 to the width, and gives 0 on
    // a zero width.
    EXPECT_EQ(LevelBar::fillWidth(std::nan(""), 80), 80);
    EXPECT_EQ(LevelBar::fillWidth(2.5, 80), 80);
    EXPECT_EQ(LevelBar::fillWidth(0.5, 0), 0);
}

TEST(LevelBarTest, DrawsTheFilledPart)
{
    // -12 dB fills 64 of 80 pixels, and NaN fills all 80.
    for (const double db : {-12.0, std::nan("")}) {
        LevelBar bar(db);
        bar.setFixedSize(80, 6);
        const QImage image = bar.grab().toImage();
        const QColor border = Theme::border();
        const int filledEnd = LevelBar::fillWidth(LevelBar::fraction(db), 80);
        // Inside the filled part the colour is not the track's grey.
        EXPECT_NE(image.pixelColor(int(filledEnd * image.width() / 80) - 4, image.height() / 2).rgb(), border.rgb());
        // Only a bar that is not full has an empty part at the right end to check against the
        // border colour; at -12 dB the sample is at x = 74.
        if (filledEnd < 80) {
            EXPECT_EQ(image.pixelColor(image.width() - 6, image.height() / 2).rgb(), border.rgb());
        }
    }
}

} // namespace
