/*
 * Tests ExportDialog, which gathers a scope, content, format and options and hands them to an
 * export callback. It also tests how TranscriptExporter reports its outcome and how
 * DialogPresenter shows the dialog when AppModel asks for it. Export hides the dialog at once but
 * calls the callback only after ExportDialog::exportDelayMs. Tests therefore wait for call to be
 * set, or wait past the delay to show that it never comes. The scope depends on where the dialog
 * was opened and on the selected file. Tests that trigger an export wait for its callback, so a
 * late one cannot land in the next test's fixture.
 */
#include "ui/export/DocumentExport.h"
#include "ui/export/ExportDialog.h"

#include "ExportUiFixture.h"
#include "LanguageGuard.h"

#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "ui/editor/EditorContext.h"
#include "ui/editor/HighlightsTab.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/DialogPresenter.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

// What the dialog handed to the exporter (a member of the fixture below).
struct ExportCall {
    Project project;
    QList<MediaItem> media;
    ExportOptions options;
};

namespace {

// Keeps the media names in order, so comparing the lists also checks the order in which the dialog
// passes the files.
QStringList names(const QList<MediaItem> &media)
{
    QStringList out;
    for (const MediaItem &m : media)
        out.append(m.name);
    return out;
}

// Returns once an export scheduled before the call would have run: a timer
// of the same delay started later fires after it.
void passTheExportDelay()
{
    bool passed = false;
    // The flag lives on this stack frame; qWaitFor runs the event loop until the timer sets it,
    // for up to three minutes.
    QTimer::singleShot(ExportDialog::exportDelayMs, qApp, [&passed] { passed = true; });
    EXPECT_TRUE(QTest::qWaitFor([&passed] { return passed; }, 180000));
}

// Where a user clicks a checkbox: on its box.
void clickBox(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

class ExportDialogTest : public ExportUiFixture
{
protected:
    // Set by the callback given to each dialog; tests reset it before they open another dialog.
    std::optional<ExportCall> call;
    // Builds the dialog over the fixture's store and editor and shows it; wholeProject is true
    // when it is opened from the project screen.
    std::unique_ptr<ExportDialog> open(bool wholeProject)
    {
        auto dialog = std::make_unique<ExportDialog>(
            wholeProject, *store, *editor,
            [this](const Project &p, const QList<MediaItem> &m, const ExportOptions &o) { call = ExportCall{p, m, o}; });
        dialog->show();
        return dialog;
    }
};

TEST_F(ExportDialogTest, ScopeFollowsWhereTheDialogWasOpenedFrom)
{
    store->setSelectedMediaID(interview.id);
    // From the project screen: shown and on; everything with a transcript goes.
    auto dialog = open(true);
    EXPECT_TRUE(dialog->scopeBox()->isVisible());
    EXPECT_TRUE(dialog->scopeBox()->isChecked());
    // The click hides the dialog at once, but the callback runs only after the export delay.
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(call); // not before the delay
    ASSERT_TRUE(waitFor([&] { return call.has_value(); }));
    // The whole-project scope sends these two files in this order, leaving the queued file out.
    EXPECT_EQ(names(call->media), (QStringList{QStringLiteral("Interview 3.mov"), QStringLiteral("B.wav")}));
    EXPECT_EQ(call->project.id, project);

    // From the editor: shown and off; the selected file alone.
    call.reset();
    dialog = open(false);
    EXPECT_TRUE(dialog->scopeBox()->isVisible());
    EXPECT_FALSE(dialog->scopeBox()->isChecked());
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return call.has_value(); }));
    EXPECT_EQ(names(call->media), QStringList{QStringLiteral("Interview 3.mov")});

    // No file selected: no checkbox, the whole project.
    call.reset();
    store->setSelectedMediaID(std::nullopt);
    dialog = open(false);
    EXPECT_FALSE(dialog->scopeBox()->isVisible());
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return call.has_value(); }));
    EXPECT_EQ(call->media.size(), 2);
}

TEST_F(ExportDialogTest, NothingToExportKeepsTheDialogOpen)
{
    // The queued file has nothing to export, so the click is refused and the dialog stays open;
    // waiting past the delay shows that no export was scheduled either.
    store->setSelectedMediaID(queued.id);
    auto dialog = open(false);
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    passTheExportDelay();
    EXPECT_FALSE(call);
}

TEST_F(ExportDialogTest, ChoicesReachTheExporterAndTheTranslationBoxFollowsTheContent)
{
    LanguageGuard en(QStringLiteral("en"));
    store->setSelectedMediaID(audio.id); // no translation of its own, but the project has one
    auto dialog = open(false);
    EXPECT_TRUE(dialog->translationBox()->isVisible());
    EXPECT_EQ(dialog->translationBox()->text(), QStringLiteral("Add the translation under each paragraph"));
    QTest::mouseClick(dialog->contentButton(ExportContent::Highlights), Qt::LeftButton);
    EXPECT_EQ(dialog->translationBox()->text(), QStringLiteral("Add the translation of each highlight"));
    QTest::mouseClick(dialog->formatButton(ExportFormat::Pdf), Qt::LeftButton);
    // Both boxes start checked, so one click each turns speakers and translation off, as the
    // options below confirm.
    clickBox(dialog->speakersBox());
    clickBox(dialog->translationBox());
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return call.has_value(); }));
    EXPECT_EQ(call->options.format, ExportFormat::Pdf);
    EXPECT_EQ(call->options.content, ExportContent::Highlights);
    EXPECT_FALSE(call->options.includeSpeakers);
    EXPECT_FALSE(call->options.includeTranslation);
    // Opened from the editor with the box left off, the export covers only the selected file.
    EXPECT_FALSE(call->options.wholeProject);
}

TEST_F(ExportDialogTest, TranslationBoxHiddenWithoutAnyTranslation)
{
    // Once the interview's translation language is cleared, the dialog has no translation to
    // offer.
    store->mutateMedia(project, interview.id, false, [](MediaItem &m) { m.transcript->translationLanguage.reset(); });
    auto dialog = open(false);
    EXPECT_FALSE(dialog->translationBox()->isVisible());
}

TEST_F(ExportDialogTest, ReturnExportsEscapeCloses)
{
    store->setSelectedMediaID(interview.id);
    auto dialog = open(false);
    // Escape closes the dialog without exporting, which is checked after the delay.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    passTheExportDelay();
    EXPECT_FALSE(call);

    dialog = open(false);
    // Return on the focused Txt button triggers Export instead of choosing that format, so the
    // format stays at Docx.
    QTest::keyClick(dialog->formatButton(ExportFormat::Txt), Qt::Key_Return); // a focused segment too
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(waitFor([&] { return call.has_value(); }));
    EXPECT_EQ(call->options.format, ExportFormat::Docx);
}

TEST_F(ExportDialogTest, ExportStoresThePendingEditFirst)
{
    store->setSelectedMediaID(interview.id);
    editor->open(project, interview.id);
    editor->edit();
    // The fixture's editor has a rebuild pending after edit() and counts how often a rebuild is
    // saved.
    ASSERT_TRUE(editor->hasPendingRebuild());
    auto dialog = open(false);
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    // The pending rebuild is saved during the click itself, before the delayed export runs.
    EXPECT_EQ(editor->savedRebuilds, 1);
    EXPECT_FALSE(editor->hasPendingRebuild());
    EXPECT_TRUE(waitFor([&] { return call.has_value(); })); // not left for the next test
}

TEST_F(ExportDialogTest, LooksInBothLanguages)
{
    store->setSelectedMediaID(interview.id);
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        LanguageGuard guard(language);
        auto dialog = open(false);
        grab(dialog.get(), QStringLiteral("export-dialog-") + language);
        // The dialog keeps a width of 520 in both languages.
        EXPECT_EQ(dialog->width(), 520);
        // "&" is shown, not taken for a mnemonic.
        if (language == QLatin1String("en")) {
            EXPECT_EQ(dialog->contentButton(ExportContent::Highlights)->text(),
                      QStringLiteral("Highlights only, back to back (start && end TC)"));
        }
    }
}

// The exporter after the dialog: cancel, success, failure.
TEST_F(ExportDialogTest, ExporterReportsWithAToastOrAnAlert)
{
    LanguageGuard en(QStringLiteral("en"));
    const Project p = *store->project(project);
    ExportOptions options;
    options.format = ExportFormat::Txt;
    QStringList revealed, alerts;
    QString proposed;
    std::optional<QString> answer;
    TranscriptExporter::Services services;
    // The prompt records the proposed file name and returns answer; an empty answer means
    // cancelled.
    services.choosePath = [&](const QString &name, ExportFormat) {
        proposed = name;
        return answer;
    };
    services.reveal = [&](const QString &path) { revealed.append(path); };
    services.alert = [&](const QString &message) { alerts.append(message); };
    services.toasts = &toasts;

    // With answer empty, nothing is written and nothing is reported.
    TranscriptExporter::exportTranscript(p, {interview}, options, services); // cancelled
    // The default name is the file's name without its extension, then "_transcription" and the
    // format's extension.
    EXPECT_EQ(proposed, QStringLiteral("Interview 3_transcription.txt"));
    EXPECT_TRUE(revealed.isEmpty() && alerts.isEmpty() && !toasts.message());

    answer = dir.filePath(QStringLiteral("out.txt"));
    TranscriptExporter::exportTranscript(p, {interview}, options, services);
    // The toast names only the written file, while the reveal gets its full path.
    EXPECT_EQ(toasts.message(), QStringLiteral("Exported: out.txt"));
    EXPECT_EQ(revealed, QStringList{*answer});
    EXPECT_TRUE(QFile::exists(*answer));

    // Clears the success toast so the next check sees only what the failure produced.
    toasts.setMessage(std::nullopt);
    // The folder "missing" does not exist, so the write fails.
    answer = dir.filePath(QStringLiteral("missing/out.txt"));
    TranscriptExporter::exportTranscript(p, {interview}, options, services);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_FALSE(toasts.message());
    // The reveal from the earlier success is still the only one.
    EXPECT_EQ(revealed.size(), 1);
}

// The main window presents the dialog for AppModel's request and clears the
// request once Export has closed it.
TEST_F(ExportDialogTest, PresentedForTheExportRequest)
{
    AppModel model(*store, toasts);
    QWidget window;
    window.show();
    DialogPresenter::Factories factories;
    // The presenter calls this to build the dialog, parented to the window so that findChild can
    // find it.
    factories.exportDialog = [&](bool wholeProject, QWidget *parent) -> QDialog * {
        return new ExportDialog(wholeProject, *store, model.editor(),
                                [this](const Project &p, const QList<MediaItem> &m, const ExportOptions &o) {
                                    call = ExportCall{p, m, o};
                                },
                                parent);
    };
    new DialogPresenter(*store, model, &window, std::move(factories));
    // The second flag comes back as scopeAll() on the dialog, which the test polls for until it is
    // shown.
    model.setShowExport(true, true);
    ExportDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<ExportDialog *>()) && dialog->isVisible(); }));
    EXPECT_TRUE(dialog->scopeAll());
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    // The request is cleared as soon as Export closes the dialog, before the delayed export
    // arrives.
    EXPECT_FALSE(model.showExport());
    ASSERT_TRUE(waitFor([&] { return call.has_value(); }));
    EXPECT_EQ(call->media.size(), 2);
}

// "Exporter les highlights…" opens the dialog on the highlights: clicked in
// the real highlights tab, presented as the main window presents it.
TEST_F(ExportDialogTest, HighlightsTabButtonOpensTheDialogOnTheHighlights)
{
    LanguageGuard fr(QStringLiteral("fr"));
    // Only the first word has its flag set, and the editor finds exactly one highlight in it.
    MediaItem marked = media(QStringLiteral("Marked.mov"), true, false, true);
    marked.transcript->paragraphs[0].words = {Word{QStringLiteral("Bonjour"), 1, 1.5, true, std::nullopt},
                                              Word{QStringLiteral("tous"), 1.5, 2, false, std::nullopt}};
    store->addMedia(marked, project);
    store->setSelectedMediaID(marked.id);
    AppModel model(*store, toasts);
    // Reports every source as reachable.
    SourceAvailability sources([](const QString &) { return true; });
    model.editor().open(project, marked.id);
    ASSERT_EQ(model.editor().highlights().size(), 1);

    QWidget window;
    window.resize(900, 700);
    window.show();
    DialogPresenter::Factories factories;
    factories.exportDialog = [&](bool, QWidget *parent) -> QDialog * {
        // forRequest builds the dialog from the model's current request instead of being given a
        // scope directly.
        return ExportDialog::forRequest(
            model, *store, parent,
            [this](const Project &p, const QList<MediaItem> &m, const ExportOptions &o) { call = ExportCall{p, m, o}; });
    };
    new DialogPresenter(*store, model, &window, std::move(factories));

    // Opened once on the full transcript before: the request does not stick.
    model.setShowExport(true, true);
    ExportDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<ExportDialog *>()) && dialog->isVisible(); }));
    EXPECT_TRUE(dialog->contentButton(ExportContent::Full)->isChecked());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !model.showExport(); }));
    // Processes pending deferred deletions before the second request, so a cancelled dialog
    // scheduled for deletion no longer sits among the window's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    HighlightsTab tab(EditorContext{*store, model, model.editor(), sources, *settings, project, marked.id});
    tab.resize(360, 600);
    tab.show();
    auto *button = tab.findChild<KitButton *>(QStringLiteral("exportHighlights"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Exporter les highlights…"));
    QTest::mouseClick(button, Qt::LeftButton);
    // An earlier dialog may still be a child of the window, so the visible one is picked.
    ASSERT_TRUE(waitFor([&] {
        dialog = nullptr;
        for (ExportDialog *d : window.findChildren<ExportDialog *>())
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    // Unlike the first request, the highlights button asks for highlights only and for the
    // selected file alone.
    EXPECT_TRUE(dialog->contentButton(ExportContent::Highlights)->isChecked());
    EXPECT_FALSE(dialog->scopeAll());
    grab(dialog, QStringLiteral("export-from-highlights-fr"));
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return call.has_value(); }));
    EXPECT_EQ(call->options.content, ExportContent::Highlights);
    EXPECT_EQ(names(call->media), QStringList{QStringLiteral("Marked.mov")});
}
