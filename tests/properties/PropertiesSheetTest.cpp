/*
 * Tests that drive PropertiesSheet, the dialog built on the same model, through its widgets found
 * by object name: clicks, typed keys, wheel notches and its move menu. Each then checks the store,
 * the recorded queue, the dialog's result or visibility, or its layout: the fixed width of 600, a
 * long path that wraps, notes shown whole. Several save grabs of the dialog and its alerts as PNG
 * files in the system's temporary folder, in French and English. open() takes the fixture's
 * services, so a sheet sees the same store, queue, editor and installed list as makeModel.
 */
#include "CutMedia.h"
#include "PropertiesFixture.h"
#include "SettleLayouts.h"
#include "Wheel.h"
#include "WidgetParts.h"
#include "ui/importer/PropertiesSheet.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

struct PropertiesSheetTest : PropertiesFixture {
    // Shows the sheet and waits until it is exposed, since the geometry, visibility and focus
    // checks need a window on screen.
    std::unique_ptr<PropertiesSheet> open()
    {
        auto sheet = std::make_unique<PropertiesSheet>(
            project, media,
            PropertiesModel::Services{*store, queue, *editor, toasts, settings, [this] { return installed; }});
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return sheet;
    }
    template<typename T = QAbstractButton> T *part(const PropertiesSheet &sheet, const char *name)
    {
        return partNamed<T>(sheet, name);
    }
    void click(const PropertiesSheet &sheet, const char *name) { clickNamed(sheet, name); }
};

TEST_F(PropertiesSheetTest, LooksRightInBothLanguages)
{
    // Fonts are registered first, so the grabs and the width checks use the theme's fonts.
    Theme::registerFonts();
    for (const char *language : {"fr", "en"}) {
        LanguageGuard guard(QString::fromLatin1(language));
        auto sheet = open();
        const QString path = QDir::temp().filePath(QStringLiteral("palomet-properties-%1.png").arg(language));
        ASSERT_TRUE(sheet->grab().save(path));
        // The project section lies below the fold.
        auto *scroll = sheet->findChild<QScrollArea *>(QStringLiteral("sections"));
        // A second grab at the bottom, where the project section is.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ASSERT_TRUE(sheet->grab().save(QString(path).replace(QStringLiteral(".png"), QStringLiteral("-end.png"))));
        EXPECT_EQ(sheet->width(), 600);
        // Both are visible because the item is 29.97 fps and its stored timecode differs from the
        // source's.
        EXPECT_TRUE(part(*sheet, "dropFrame")->isVisible());
        EXPECT_TRUE(part(*sheet, "sourceTc")->isVisible());
    }
}

TEST_F(PropertiesSheetTest, DropFrameBoxRewritesTheField)
{
    auto sheet = open();
    QCheckBox *box = part<QCheckBox>(*sheet, "dropFrame");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    // The same relabelling as setDropFrame: frame 1800 becomes ;02, and the rate label gains "
    // DF".
    EXPECT_EQ(part<QLineEdit>(*sheet, "tc")->text(), QStringLiteral("00:01:00;02"));
    EXPECT_TRUE(part<QLabel>(*sheet, "rate")->text().endsWith(QStringLiteral(" DF")));
}

TEST_F(PropertiesSheetTest, AnInvalidTimecodeDisablesSaveAndTheActions)
{
    auto sheet = open();
    QLineEdit *tc = part<QLineEdit>(*sheet, "tc");
    tc->selectAll();
    // 99 hours does not parse, so Save and the three actions that save are all disabled.
    QTest::keyClicks(tc, QStringLiteral("99:00:00:00"));
    for (const char *name : {"save", "retranscribe", "detectSpeakers", "move"})
        EXPECT_FALSE(part(*sheet, name)->isEnabled()) << name;
    EXPECT_FALSE(tc->property("valid").toBool());
    // Return does not accept the dialog while the timecode is invalid, and the stored timecode
    // stays as it was.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(stored().startTimecode, QStringLiteral("00:01:00:00"));

    // The source's timecode fixes it and hides its button.
    click(*sheet, "sourceTc");
    EXPECT_EQ(tc->text(), QStringLiteral("10:00:00;00"));
    EXPECT_FALSE(part(*sheet, "sourceTc")->isVisible());
    EXPECT_TRUE(part(*sheet, "save")->isEnabled());
}

TEST_F(PropertiesSheetTest, SaveStoresTheTypedName)
{
    auto sheet = open();
    QLineEdit *name = part<QLineEdit>(*sheet, "name");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Entretien Dupont"));
    click(*sheet, "save");
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(stored().name, QStringLiteral("Entretien Dupont"));

    // Return in a field saves too, once.
    auto again = open();
    QLineEdit *field = part<QLineEdit>(*again, "name");
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Dupont 2"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(stored().name, QStringLiteral("Dupont 2"));
}

TEST_F(PropertiesSheetTest, RetranscribeAsksFirst)
{
    auto sheet = open();
    part<QComboBox>(*sheet, "languageMenu")->setCurrentIndex(2); // English
    click(*sheet, "retranscribe");
    // Retranscribe opens an alert first; nothing is queued until its confirm button is clicked.
    ASSERT_TRUE(sheet->alert());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->alert()));
    ASSERT_TRUE(sheet->alert()->grab().save(QDir::temp().filePath(QStringLiteral("palomet-properties-alert.png"))));
    QPushButton *confirm = sheet->alert()->findChild<QPushButton *>(QStringLiteral("confirm"));
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Confirming saves the chosen language, queues the job and accepts the dialog.
    EXPECT_EQ(queue.entries, (QList<PropertiesQueue::Entry>{{project, media, JobMode::Retranscribe}}));
    EXPECT_EQ(stored().requestedLanguage, QStringLiteral("en"));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(PropertiesSheetTest, RemoveClosesTheEditorAndTheDialog)
{
    // The editor shows the very item that is removed.
    editor->open(project, media);
    auto sheet = open();
    click(*sheet, "remove");
    ASSERT_TRUE(sheet->alert());
    QTest::mouseClick(sheet->alert()->findChild<QPushButton *>(QStringLiteral("confirm")), Qt::LeftButton);
    EXPECT_FALSE(editor->mediaID());
    EXPECT_FALSE(store->media(project, media));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(PropertiesSheetTest, ReturnAndEscapeNeverRemoveTheFile)
{
    auto sheet = open();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        click(*sheet, "remove");
        // A QPointer, because the alert may be deleted when it closes; the check then accepts it
        // as null or hidden.
        QPointer<QWidget> alert = sheet->alert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        // Focus sits on the confirm button itself, and neither key may trigger it.
        alert->findChild<QPushButton *>(QStringLiteral("confirm"))->setFocus(); // even there
        QTest::keyClick(alert->focusWidget(), key);
        // Delivers what closing the alert posted, then runs the events that follow, before
        // checking.
        QCoreApplication::sendPostedEvents(); // what closing the alert queued
        QCoreApplication::processEvents();
        EXPECT_TRUE(!alert || !alert->isVisible());
        EXPECT_TRUE(store->media(project, media).has_value()) << key;
    }
}

// A long source path wraps inside the dialog (at most two lines) instead of
// widening the sections past its right edge; it copies exactly as stored.
TEST_F(PropertiesSheetTest, ALongSourcePathStaysInsideTheDialog)
{
    Theme::registerFonts();
    LanguageGuard english(QStringLiteral("en"));
    const QString path = QStringLiteral("/media/tournage/Entretiens_de_la_semaine_du_documentaire_sur_les_pecheurs/"
                                        "Carte_SD_numero_3/Camera_B/interview_avec_le_capitaine_du_port_prise_2.mov");
    store->mutateMedia(project, media, false, [&](MediaItem &m) { m.sourcePath = path; });
    auto sheet = open();
    auto *source = part<QPlainTextEdit>(*sheet, "source");
    auto *sections = part<QScrollArea>(*sheet, "sections");
    ASSERT_TRUE(source && sections);
    EXPECT_EQ(sheet->width(), 600);
    // The sections' content is no wider than their viewport, and the source field's right edge
    // falls inside it.
    EXPECT_LE(sections->widget()->width(), sections->viewport()->width());
    const QRect shown = QRect(source->mapTo(sections->viewport(), QPoint(0, 0)), source->size());
    EXPECT_LE(shown.right(), sections->viewport()->width());
    EXPECT_EQ(source->toPlainText(), QStringLiteral("Source: ") + path);
    // Its two lines hold it whole.
    EXPECT_LE(source->fontMetrics().horizontalAdvance(source->toPlainText()), 2 * source->viewport()->width() - 40);
    ASSERT_TRUE(sheet->grab().save(QDir::temp().filePath(QStringLiteral("palomet-properties-long-source.png"))));
}

TEST_F(PropertiesSheetTest, ARefusedMoveShowsTheStoresMessage)
{
    LanguageGuard english(QStringLiteral("en"));
    auto sheet = open();
    // The only move target is the other project, "Archives".
    ASSERT_EQ(sheet->moveMenu()->actions().size(), 1);
    PropertiesQueue busy;
    busy.busy.insert(media);
    store->setJobQueue(&busy);
    sheet->moveMenu()->actions().constFirst()->trigger();
    // The refusal comes back later, so the test waits for the error label to show.
    ASSERT_TRUE(waitFor([&] { return part<QLabel>(*sheet, "error")->isVisible(); }));
    EXPECT_EQ(part<QLabel>(*sheet, "error")->text(),
              QStringLiteral("This file is being processed; try again when it's ready."));
    EXPECT_TRUE(sheet->isVisible());
    // Points the store back at the fixture's queue before the local busy queue is destroyed.
    store->setJobQueue(&queue);
}

// Turning the wheel over the dialog scrolls it: a picker that comes under the
// pointer keeps its value until the user gives it the focus.
TEST_F(PropertiesSheetTest, TheWheelScrollsTheDialogAndLeavesThePickersAlone)
{
    LanguageGuard french(QStringLiteral("fr"));
    // French interface with English requested, so the language picker reads "Anglais".
    store->mutateMedia(project, media, false, [](MediaItem &m) { m.requestedLanguage = QStringLiteral("en"); });
    auto sheet = open();
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    QScrollBar *bar = part<QScrollArea>(*sheet, "sections")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto *model = part<QComboBox>(*sheet, "modelMenu");
    auto *language = part<QComboBox>(*sheet, "languageMenu");
    auto *speakers = part<QComboBox>(*sheet, "speakerMenu");
    const QString chosenLanguage = language->currentText();
    const QString chosenSpeakers = speakers->currentText();
    const QString chosenModel = model->currentText();
    ASSERT_EQ(chosenLanguage, QStringLiteral("Anglais"));

    // The pointer rests where each picker lies once the dialog is scrolled
    // down; from the top, the notches bring the picker under it, then go on.
    for (QComboBox *picker : {language, model, speakers}) {
        const std::string name = picker->objectName().toStdString();
        // Scrolls to the bottom to find where the picker lies, then measures its centre there as
        // the pointer's spot.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QPoint at = centreInWindow(picker);
        ASSERT_EQ(sheet->childAt(at), picker) << name;
        // From the top, every notch must move the bar down, even after the picker slides under the
        // pointer.
        bar->setValue(0);
        QCoreApplication::processEvents();
        int before = bar->value();
        // At most 20 notches, so a bar that stops moving ends the loop instead of spinning; the
        // loop stops at the maximum.
        for (int notch = 0; notch < 20 && bar->value() < bar->maximum(); ++notch) {
            wheelNotch(sheet.get(), at);
            EXPECT_GT(bar->value(), before) << name << " notch " << notch;
            before = bar->value();
        }
        ASSERT_EQ(bar->value(), bar->maximum()) << name;
        ASSERT_EQ(sheet->childAt(at), picker) << name;
        // At the bottom more notches go nowhere; the last one, with false, must move the bar back
        // up.
        for (int notch = 0; notch < 3; ++notch)
            wheelNotch(sheet.get(), at);
        wheelNotch(sheet.get(), at, false);
        EXPECT_LT(bar->value(), bar->maximum()) << name;
        // No picker took the focus, and the values checked after the loop show none took a notch.
        EXPECT_FALSE(picker->hasFocus()) << name;
    }
    EXPECT_EQ(language->currentText(), chosenLanguage);
    EXPECT_EQ(speakers->currentText(), chosenSpeakers);
    EXPECT_EQ(model->currentText(), chosenModel);
    click(*sheet, "save");
    EXPECT_EQ(stored().requestedLanguage, QStringLiteral("en"));
    // Saving writes the unchanged choices back: English and automatic (0) speakers.
    EXPECT_EQ(stored().speakerCount, 0);
}

TEST_F(PropertiesSheetTest, APickerGivenTheFocusTakesTheWheel)
{
    LanguageGuard french(QStringLiteral("fr"));
    store->mutateMedia(project, media, false, [](MediaItem &m) { m.requestedLanguage = QStringLiteral("en"); });
    auto sheet = open();
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    auto *language = part<QComboBox>(*sheet, "languageMenu");
    QScrollBar *bar = part<QScrollArea>(*sheet, "sections")->verticalScrollBar();
    bar->setValue(bar->maximum()); // the pickers in view
    QCoreApplication::processEvents();
    ASSERT_EQ(sheet->childAt(centreInWindow(language)), language);
    // A click in the timecode field, then Tab from field to field.
    auto *tc = part<QLineEdit>(*sheet, "tc");
    QTest::mouseClick(tc, Qt::LeftButton, {}, tc->rect().center());
    ASSERT_TRUE(tc->hasFocus());
    // At most eight Tabs from the timecode field to reach the language picker.
    for (int i = 0; i < 8 && !language->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(language->hasFocus());
    const int index = language->currentIndex();
    wheelNotch(sheet.get(), centreInWindow(language));
    // Once it has the focus, one notch moves the picker to the next entry, and save stores that
    // entry's data.
    EXPECT_EQ(language->currentIndex(), index + 1);
    click(*sheet, "save");
    EXPECT_EQ(stored().requestedLanguage, language->itemData(index + 1).toString());
}

// The note under Retranscribe and Detect speakers says what they need, asked
// of the disk as the dialog opens: the proxy there and whole, cut short,
// missing, or its project's folder moved away; in the interface's language.
TEST_F(PropertiesSheetTest, TheNoteUnderTheRunsSaysWhetherTheProxyIsThere)
{
    const QString proxy = QDir(store->mediaDir(project, media)).filePath(QStringLiteral("proxy.mov"));
    // Every label's text; the note is matched against it exactly.
    const auto notes = [&](const PropertiesSheet &sheet) {
        QStringList texts;
        for (const QLabel *label : sheet.findChildren<QLabel *>())
            texts << label->text();
        return texts;
    };
    struct Case {
        const char *what;
        const char *fr;
        const char *en;
    };
    const Case cases[] = {
        {"there", "La retranscription et la détection des locuteurs utilisent le proxy local : le disque source n'est "
                  "pas nécessaire.",
         "Retranscription and speaker detection use the local proxy: the source drive isn't needed."},
        {"missing", "Le proxy local de ce fichier est introuvable : la retranscription et la détection des locuteurs le "
                    "refont d'abord à partir du fichier source, qui doit être accessible.",
         "This file's local proxy is missing: retranscription and speaker detection first build it again from the "
         "source file, which must be reachable."},
        {"damaged", "Le proxy local de ce fichier est endommagé : la retranscription et la détection des locuteurs le "
                    "refont d'abord à partir du fichier source, qui doit être accessible.",
         "This file's local proxy is damaged: retranscription and speaker detection first build it again from the "
         "source file, which must be reachable."},
        {"folder moved", "Le dossier du projet a été déplacé, renommé ou supprimé : le proxy local est introuvable. "
                         "Rouvrez le projet avec «\u00A0Ouvrir un projet…\u00A0».",
         "The project's folder was moved, renamed or deleted: the local proxy can't be found. Open the project again "
         "with “Open Project…”."},
    };
    // This media is a temporary folder for the cut files and hides the fixture's id here; proxy
    // was built from the id before.
    QTemporaryDir elsewhere, media;
    for (const Case &c : cases) {
        const std::string what = c.what;
        // Each case starts with no proxy; "folder moved" comes last because the project folder
        // stays moved afterwards.
        QFile::remove(proxy);
        if (what == "there") {
            ASSERT_TRUE(QFile::copy(CutMedia::whole(media.path(), CutMedia::Index::First), proxy));
        } else if (what == "damaged") {
            // A copy cut short: judged by what it holds, not by its name.
            ASSERT_TRUE(QFile::copy(CutMedia::cut(media.path(), CutMedia::Index::First, 60), proxy));
        } else if (what == "missing") {
            ASSERT_FALSE(QFile::exists(proxy));
        } else {
            // Lets pending saves finish before the project folder is renamed away.
            ProjectStore::waitForSaves();
            ASSERT_TRUE(QDir().rename(store->projectFolder(project), elsewhere.filePath(QStringLiteral("moved"))));
        }
        // Each case is opened in French, then in English, with a new sheet for each language.
        for (const auto &[language, note] : {std::pair{"fr", c.fr}, std::pair{"en", c.en}}) {
            LanguageGuard guard(QString::fromLatin1(language));
            auto sheet = open();
            EXPECT_TRUE(notes(*sheet).contains(QString::fromUtf8(note))) << what << ", " << language << ": "
                                                                        << notes(*sheet).join(u'|').toStdString();
            // Every line of it is shown, none cut at the bottom.
            settleLayouts();
            for (const QLabel *label : sheet->findChildren<QLabel *>())
                if (label->text() == QString::fromUtf8(note)) {
                    // A label at least as tall as its text needs at its width shows every line.
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what << ", " << language;
                }
        }
    }
}
