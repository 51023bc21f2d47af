/*
 * Tests the processing screen for one item: three stage rows (proxy copy, transcription, speaker
 * detection), the error block with its buttons, and the back button. The fixture adds a queued
 * item whose name contains markup and opens it in the model. set() then rewrites the item's
 * status, progress and error through the store, and a screen built by screen() follows those
 * changes without being rebuilt. Later tests pass a real tool failure through
 * Transcription::explainFailure. Others run sample files through the import sheet and compare its
 * proxy note with the first stage's title, in English and in French.
 */
#include "app/AppModel.h"
#include "base/L.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Transcription.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/importer/ImportSheet.h"
#include "ui/shell/StageView.h"

#include "ScreensFixture.h"
#include "TestMedia.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

namespace {

struct ProcessingScreenTest : ScreensFixture {
    Project p;
    QUuid item;
    void SetUp() override
    {
        ScreensFixture::SetUp();
        // The angle brackets check that the name is shown as typed, not rendered as rich text.
        p = project(QStringLiteral("P"), {media(QStringLiteral("<i>Interview</i>.mov"), MediaStatus::Queued)});
        item = p.media[0].id;
        model->openMedia(p.id, item);
    }
    // Leaving out the error clears any earlier message.
    void set(MediaStatus status, double progress, std::optional<QString> error = std::nullopt)
    {
        store->mutateMedia(p.id, item, false, [=](MediaItem &m) {
            m.status = status;
            m.progress = progress;
            m.errorMessage = error;
        });
    }
    std::unique_ptr<ProcessingScreen> screen()
    {
        return std::make_unique<ProcessingScreen>(*store, *pipeline, p.id, item);
    }
};

} // namespace

TEST_F(ProcessingScreenTest, ProxyStageActiveWithItsProgress)
{
    set(MediaStatus::Proxy, 0.426);
    const auto s = screen();
    EXPECT_EQ(s->nameText(), QStringLiteral("<i>Interview</i>.mov"));
    // The summary joins codec, duration, start timecode and frame rate with middle dots.
    EXPECT_EQ(s->summaryText(), QStringLiteral("H.264 · 1:06:40 · TC 10:00:00:00 · 25 fps"));
    EXPECT_FALSE(s->isErrorShown());
    StageView *one = s->stage(1);
    EXPECT_EQ(one->state(), StageState::Active);
    EXPECT_TRUE(one->isTitleBold());
    // The percent is truncated, not rounded: 0.426 gives "42 %", while the bar keeps the exact
    // value.
    EXPECT_EQ(one->percentText(), QStringLiteral("42 %"));
    EXPECT_TRUE(one->isBarShown());
    EXPECT_DOUBLE_EQ(one->barValue(), 0.426);
    // Stages after the active one show no percent, no bar and no bold title.
    for (int n : {2, 3}) {
        EXPECT_EQ(s->stage(n)->state(), StageState::Pending);
        EXPECT_FALSE(s->stage(n)->percentText());
        EXPECT_FALSE(s->stage(n)->isBarShown());
        EXPECT_FALSE(s->stage(n)->isTitleBold());
    }
}

// The screen is built while the item is still queued, then watched as the store changes underneath
// it.
TEST_F(ProcessingScreenTest, FollowsTheItemLive)
{
    const auto s = screen();
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(s->stage(n)->state(), StageState::Pending);
    set(MediaStatus::Transcribing, 0.999);
    // Moving to Transcribing marks stage 1 done; a progress of 0.999 still reads "99 %" on stage
    // 2.
    EXPECT_EQ(s->stage(1)->state(), StageState::Done);
    EXPECT_EQ(s->stage(2)->percentText(), QStringLiteral("99 %"));
    set(MediaStatus::Diarizing, 0);
    EXPECT_EQ(s->stage(2)->state(), StageState::Done);
    EXPECT_EQ(s->stage(3)->state(), StageState::Active);
    // Speaker detection has no percentage, so a spinner stands in for the bar.
    EXPECT_TRUE(s->stage(3)->isSpinnerShown());
    EXPECT_FALSE(s->stage(3)->percentText());
    EXPECT_FALSE(s->stage(3)->isBarShown());
    set(MediaStatus::Ready, 1); // ready without a transcript: every stage done
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(s->stage(n)->state(), StageState::Done);
}

// A video's proxy is built beside the text: its step is ticked only once the
// proxy is whole, and shows its own progress beside the running text step.
TEST_F(ProcessingScreenTest, AProxyBuiltBesideTheTextIsTickedOnlyWhenDone)
{
    const auto s = screen();
    // Shadows the fixture's set so proxyBeside is written too; proxyBeside, not the status alone,
    // drives stage 1 here.
    const auto set = [&](MediaStatus status, double progress, std::optional<ProxyBeside> beside) {
        store->mutateMedia(p.id, item, false, [=](MediaItem &m) {
            m.status = status;
            m.progress = progress;
            m.proxyBeside = beside;
        });
    };
    const auto states = [&] {
        QList<StageState> out;
        for (int n = 1; n <= 3; ++n)
            out.append(s->stage(n)->state());
        return out;
    };
    using S = StageState;
    set(MediaStatus::Transcribing, 0.94, ProxyBeside{0.625, false});
    // Transcribing at 0.94 with the proxy at 0.625: the first two stages are active at once, each
    // with its own percent and bar.
    EXPECT_EQ(states(), (QList<S>{S::Active, S::Active, S::Pending}));
    EXPECT_EQ(s->stage(1)->percentText(), QStringLiteral("62 %"));
    EXPECT_TRUE(s->stage(1)->isBarShown());
    EXPECT_DOUBLE_EQ(s->stage(1)->barValue(), 0.625);
    EXPECT_EQ(s->stage(2)->percentText(), QStringLiteral("94 %"));
    EXPECT_DOUBLE_EQ(s->stage(2)->barValue(), 0.94);
    s->resize(900, 700);
    s->show();
    // The screenshot is saved under the build folder for people to look at; nothing is compared
    // against it.
    s->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-proxy-beside.png"));

    set(MediaStatus::Diarizing, 0, ProxyBeside{0.8, false});
    EXPECT_EQ(states(), (QList<S>{S::Active, S::Done, S::Active}));
    EXPECT_EQ(s->stage(1)->percentText(), QStringLiteral("80 %"));
    EXPECT_TRUE(s->stage(3)->isSpinnerShown());

    // The text is done; the proxy alone is awaited.
    set(MediaStatus::Proxy, 0.9, ProxyBeside{0.9, true});
    EXPECT_EQ(states(), (QList<S>{S::Active, S::Done, S::Done}));
    EXPECT_EQ(s->stage(1)->percentText(), QStringLiteral("90 %"));

    // Whole before the text ends: ticked then, not before.
    set(MediaStatus::Transcribing, 0.5, ProxyBeside{0.99, false});
    // Even at 0.99, stage 1 stays active while proxyBeside is present.
    EXPECT_EQ(s->stage(1)->state(), S::Active);
    set(MediaStatus::Transcribing, 0.5, std::nullopt);
    // Once proxyBeside is cleared, stage 1 is done and loses its percent and bar.
    EXPECT_EQ(states(), (QList<S>{S::Done, S::Active, S::Pending}));
    EXPECT_FALSE(s->stage(1)->percentText());
    EXPECT_FALSE(s->stage(1)->isBarShown());
}

TEST_F(ProcessingScreenTest, FailureShowsTheErrorAndTryAgainQueuesAFullJob)
{
    set(MediaStatus::Failed, 0.3);
    const auto s = screen();
    EXPECT_TRUE(s->isErrorShown());
    // A failure with no message falls back to a generic text.
    EXPECT_EQ(s->errorText(), QStringLiteral("Unknown error"));
    {
        LanguageGuard fr(QStringLiteral("fr"));
        // A new screen is built inside the French scope, so the fallback is checked in French.
        EXPECT_EQ(ProcessingScreen(*store, *pipeline, p.id, item).errorText(), QStringLiteral("Erreur inconnue"));
    }
    set(MediaStatus::Failed, 0.3, QStringLiteral("<b>ffmpeg</b> exited with status 1"));
    // The message is changed under the existing screen, which shows the new text.
    EXPECT_EQ(s->errorText(), QStringLiteral("<b>ffmpeg</b> exited with status 1"));
    // Every label uses plain text, so the "<b>" in the message appears as characters.
    for (QLabel *label : s->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    s->show();
    QTest::mouseClick(s->retryButton(), Qt::LeftButton);
    const MediaItem m = *store->media(p.id, item);
    // Retrying requeues the item and clears the error but keeps the progress, and it adds exactly
    // one Full job.
    EXPECT_EQ(m.status, MediaStatus::Queued);
    EXPECT_FALSE(m.errorMessage);
    EXPECT_DOUBLE_EQ(m.progress, 0.3); // left as it was
    ASSERT_EQ(pipeline->queue().size(), 1);
    EXPECT_EQ(pipeline->queue().first(), (Pipeline::Job{p.id, item, JobMode::Full}));
    EXPECT_FALSE(s->isErrorShown());
    // The store saved at once.
    EXPECT_EQ(ProjectStore::readProject(store->projectFolder(p.id))->media[0].status, MediaStatus::Queued);
}

TEST_F(ProcessingScreenTest, BackReturnsToTheProject)
{
    const auto s = screen();
    s->show();
    QTest::mouseClick(s->backButton(), Qt::LeftButton);
    EXPECT_EQ(store->selectedProjectID(), p.id);
    // Back keeps the project selected and clears the item selection.
    EXPECT_FALSE(store->selectedMediaID());
}

// The stand-in's refusal of a language leads with one sentence in the
// interface language, keeps its technical line below and offers the way out
// it names: the file's properties, opened by a real click.
TEST_F(ProcessingScreenTest, TheStandInsLanguageRefusalOffersTheFilesProperties)
{
    // Three lines of standard error; only the first error line is expected to reach the screen.
    const QString err = QStringLiteral(
        "error: the development stand-in recognises English only, not \"und\". Install a Whisper model from the "
        "models pane, or choose English as the file's language.\n"
        "whisper_init_from_file_with_params_no_state: the stand-in recognises English only\n"
        "error: failed to initialize whisper context (model '/dev/models/ggml-tiny.bin')\n");
    // The message and the ToolFailure are given the same program path and exit status 3.
    const ToolFailure failure(ToolProcess::failureMessage(QStringLiteral("/bin/whisper-cli"), 3, err),
                              QStringLiteral("/bin/whisper-cli"), 3, false, err);
    for (const char *language : {"fr", "en"}) {
        LanguageGuard lang(QString::fromLatin1(language));
        set(MediaStatus::Failed, 0.3, Transcription::explainFailure(failure, QStringLiteral("/dev/models/ggml-tiny.bin")));
        // The model is passed in so that the properties button has a place to send its request.
        ProcessingScreen s(*store, *pipeline, p.id, item, model.get());
        s.resize(900, 700);
        s.show();
        // explainFailure makes exactly two lines: a sentence in the interface language, then the
        // tool's file name and status with the first stderr line.
        const QStringList lines = s.errorText().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << qPrintable(s.errorText());
        // L::tr takes the French text first and the English second, and picks one by the current
        // language.
        EXPECT_EQ(lines[0], L::tr(QStringLiteral("Le moteur de transcription de développement ne reconnaît que "
                                                 "l'anglais : si ce fichier est en anglais, choisissez « Anglais » "
                                                 "comme langue dans ses propriétés ; sinon, installez un modèle "
                                                 "Whisper dans Préférences ▸ Modèles de transcription."),
                                  QStringLiteral("The development transcription engine recognises English only: if "
                                                 "this file is in English, choose “English” as its language in its "
                                                 "properties; otherwise install a Whisper model in Preferences ▸ "
                                                 "Transcription models.")));
        // The program path is cut to its file name, the status goes in brackets, and the separator
        // is " : " in French but ": " in English.
        EXPECT_EQ(lines[1], QStringLiteral("whisper-cli (3)") + L::tr(QStringLiteral(" : "), QStringLiteral(": "))
                                + QStringLiteral("error: the development stand-in recognises English only, "
                                           "not \"und\". Install a Whisper model from the models pane, or choose "
                                           "English as the file's language."));
        // Both lines are drawn whole, however many lines they wrap to.
        QApplication::processEvents();
        // Events are processed first so the layout has settled before label heights are measured.
        for (QLabel *label : s.findChildren<QLabel *>()) {
            if (lines.contains(label->text())) {
                // A label shorter than heightForWidth at its own width would cut off its wrapped
                // lines.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << qPrintable(label->text());
            }
        }
        ASSERT_TRUE(s.propertiesButton()->isVisible());
        EXPECT_TRUE(s.retryButton()->isVisible());
        s.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-english-only-%1.png")
                          .arg(QLatin1String(language)));
        // The click records an edit request for this item on the model; the request is then
        // cleared for the next language.
        QTest::mouseClick(s.propertiesButton(), Qt::LeftButton);
        EXPECT_EQ(model->editMedia(), (MediaRef{p.id, item}));
        model->setEditMedia(std::nullopt);
    }
    // Any other failure keeps "Try again" alone.
    set(MediaStatus::Failed, 0.3, QStringLiteral("ffprobe (1): moov atom not found"));
    ProcessingScreen s(*store, *pipeline, p.id, item, model.get());
    s.show();
    EXPECT_FALSE(s.propertiesButton()->isVisible());
}

// What is built is what is said, from the import dialog's note to the card's
// first step: a video's H.265 copy with its timecode, or an audio file's AAC
// copy. Real files, probed and analysed as an import does, started with the
// dialog's own button.
TEST_F(ProcessingScreenTest, TheImportNoteAndTheProxyStepSayWhatIsBuilt)
{
    // Sample media files are taken from the shared TestMedia folder.
    const QString folder = TestMedia::sharedDir();
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
    const struct {
        QString file;
        const char *note;
        const char *title;
    } cases[] = {
        {TestMedia::audioM4a(folder),
         "An AAC audio proxy is created and kept on this computer, so you can keep working even when the source drive "
         "is unplugged.",
         "AAC audio proxy"},
        {TestMedia::audioWav(folder),
         "An AAC audio proxy is created and kept on this computer, so you can keep working even when the source drive "
         "is unplugged.",
         "AAC audio proxy"},
        {TestMedia::dropFrameMov(folder),
         "An H.265 180p proxy with AAC audio is created and kept on this computer, with the original timecode and "
         "frame rate, so you can keep working even when the source drive is unplugged.",
         "H.265 180p proxy + AAC audio (timecode kept)"},
    };
    for (const auto &c : cases) {
        // Emptied so the queue holds only this case's file.
        model->clearImportQueue();
        model->enqueueImports({QUrl::fromLocalFile(c.file)});
        ASSERT_EQ(model->importQueue().size(), 1);
        // Items started from this sheet are expected to land in p, where the new item is looked up
        // below.
        ImportSheet sheet(model->importQueue().first(), model->importProject(), *model, *store, *settings);
        sheet.show();
        // Waits up to 180000 ms because the real file is probed and analysed before the sheet is
        // ready; on timeout the sheet's error is printed.
        ASSERT_TRUE(waitFor([&] { return sheet.model().phase() == ImportModel::Phase::Ready; }, 180000))
            << qPrintable(sheet.model().error().value_or(QString()));
        auto *note = sheet.findChild<QLabel *>(QStringLiteral("proxyNote"));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text(), QString::fromUtf8(c.note)) << qPrintable(c.file);
        // Counted before the click so the test can require exactly one new item.
        const qsizetype before = store->project(p.id)->media.size();
        QTest::mouseClick(sheet.findChild<KitButton *>(QStringLiteral("start")), Qt::LeftButton);
        // Read right after the click: starting must add the item at once, with no wait.
        const QList<MediaItem> media = store->project(p.id)->media;
        ASSERT_EQ(media.size(), before + 1);
        ProcessingScreen card(*store, *pipeline, p.id, media.last().id);
        EXPECT_EQ(card.stage(1)->titleText(), QString::fromUtf8(c.title)) << qPrintable(c.file);
        // The suffix (m4a, wav, mov) names each pair of screenshots.
        const QString name = QFileInfo(c.file).suffix();
        sheet.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/import-note-%1.png").arg(name));
        card.resize(900, 600);
        card.show();
        card.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-proxy-%1.png").arg(name));
    }
    LanguageGuard fr(QStringLiteral("fr"));
    // Index 0 is the fixture's own item, so media[1] is the M4A file and the last entry is the
    // drop-frame MOV.
    const QList<MediaItem> media = store->project(p.id)->media;
    // Screens built after the switch show their titles in French.
    EXPECT_EQ(ProcessingScreen(*store, *pipeline, p.id, media[1].id).stage(1)->titleText(),
              QStringLiteral("Copie proxy audio AAC"));
    ProcessingScreen video(*store, *pipeline, p.id, media.last().id);
    EXPECT_EQ(video.stage(1)->titleText(), QStringLiteral("Copie proxy H.265 180p + audio AAC (timecode conservé)"));
}
