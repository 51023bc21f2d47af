/*
 * Tests of the translate dialog, each opened on an interview the fixture stores and driven through
 * the fixture's engine, whose offered languages, availability answer and holds a test sets before
 * the step they govern. Most tests open the sheet, wait until it shows the pair's availability,
 * then act on named parts (targets, translate, show, remove, percent) and check both the widgets
 * and what the store and settings now hold. Holds keep an answer or a run pending so the states in
 * between can be seen, and release() lets them go on. The last test rebuilds the main window's
 * content to check that the dialog survives a change of interface language.
 */
#include "TranslationFixture.h"
#include "WidgetParts.h"
#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/translation/TranslateSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>

using Status = TranslationAvailability::Status;

// Adds an editor controller to the translation fixture, since every sheet is built with one.
struct TranslateSheetTest : TranslationFixture {
    std::unique_ptr<EditorController> editor;

    void SetUp() override
    {
        TranslationFixture::SetUp();
        // Built after the base SetUp because it takes the store and settings that SetUp makes;
        // open() dereferences it, so it must exist before any sheet.
        editor = std::make_unique<EditorController>(*store, settings);
    }
    // The caller owns the sheet, so resetting the pointer destroys the dialog, which the closing
    // test relies on.
    std::unique_ptr<TranslateSheet> open()
    {
        auto sheet = std::make_unique<TranslateSheet>(project, media, *controller, *store, *editor, settings);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return sheet;
    }
    template<typename T = QWidget> T *part(const TranslateSheet &sheet, const char *name)
    {
        return partNamed<T>(sheet, name);
    }
    void click(const TranslateSheet &sheet, const char *name) { clickNamed(sheet, name); }
    // The target picked in the sheet's list, which sets it as a user's choice does.
    void chooseTarget(const TranslateSheet &sheet, const QString &code)
    {
        // The list carries language codes as item data, so the choice is made by code; a fatal
        // assertion here ends only this helper, not the calling test.
        auto *targets = part<QComboBox>(sheet, "targets");
        ASSERT_NE(targets, nullptr);
        const int index = targets->findData(code);
        ASSERT_GE(index, 0) << code.toStdString();
        targets->setCurrentIndex(index);
    }
    void englishInterview()
    {
        // Four timed words in one paragraph, tagged English, so the default target and the
        // English-to-others routes apply.
        addItem(transcript({para({tw("The", 0, 1), tw("house", 1, 2), tw("is", 2, 3), tw("red.", 3, 4)})},
                           QStringLiteral("en")));
    }
};

TEST_F(TranslateSheetTest, LooksRightInBothLanguages)
{
    Theme::registerFonts();
    englishInterview();
    // An installed route in two steps through Catalan; translating to French first stores a
    // translation, which is why the button reads as a second run and "show" is visible.
    engine.answer = {Status::Installed, {QStringLiteral("eng-cat"), QStringLiteral("cat-fra")}, QStringLiteral("ca"), {}};
    translate(QStringLiteral("fr"));
    for (const char *language : {"fr", "en"}) {
        LanguageGuard guard(QString::fromLatin1(language));
        auto sheet = open();
        ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
        // The screenshots go to the temporary directory so each language's layout can be looked at
        // after the run.
        const QString path = QDir::temp().filePath(QStringLiteral("palomet-translate-%1.png").arg(language));
        ASSERT_TRUE(sheet->grab().save(path));
        const bool french = QString::fromLatin1(language) == QLatin1String("fr");
        // The route through Catalan is named.
        EXPECT_TRUE(part<QLabel>(*sheet, "availabilityText")
                        ->text()
                        .endsWith(french ? QStringLiteral("langue relais : catalan") : QStringLiteral("via Catalan")));
        EXPECT_TRUE(part(*sheet, "show")->isVisible());
        EXPECT_EQ(part<KitButton>(*sheet, "translate")->displayText(),
                  french ? QStringLiteral("Retraduire") : QStringLiteral("Translate again"));
    }
}

TEST_F(TranslateSheetTest, OpensOnTheDefaultTargetAndTranslatesOnClick)
{
    englishInterview();
    auto sheet = open();
    ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
    EXPECT_EQ(sheet->target(), QStringLiteral("fr")); // English goes to French
    EXPECT_EQ(part<QComboBox>(*sheet, "targets")->currentData().toString(), QStringLiteral("fr"));
    click(*sheet, "translate");
    ASSERT_TRUE(waitFor([&] { return !controller->isRunning(); }));
    EXPECT_EQ(stored().translationLanguage, QStringLiteral("fr"));
    EXPECT_TRUE(part(*sheet, "remove")->isVisible());
    EXPECT_FALSE(part(*sheet, "progressRow")->isVisible());
}

TEST_F(TranslateSheetTest, TranslateOnlyForAnInstalledPair)
{
    englishInterview();
    // An empty answer leaves the pair not installed: the button stays disabled and Return must not
    // slip past it to start a batch.
    engine.answer = {};
    auto sheet = open();
    ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
    auto *button = part<QAbstractButton>(*sheet, "translate");
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(engine.batches.isEmpty());

    // Set before the next status arrives so the label is compared in English.
    LanguageGuard english(QStringLiteral("en"));
    engine.answer = {Status::ToInstall, {}, {}, {QStringLiteral("apertium-eng-spa")}};
    chooseTarget(*sheet, QStringLiteral("es"));
    ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(part<QLabel>(*sheet, "availabilityText")->text(),
              QStringLiteral("Language pair to install: package apertium-eng-spa"));

    // A new target clears the shown status until its own is known.
    engine.answer = {Status::Installed, {QStringLiteral("eng-spa")}, {}, {}};
    // Keeps the new status pending, so the cleared state can be checked before release() lets it
    // arrive and enables the button.
    engine.holdAvailability = true;
    chooseTarget(*sheet, QStringLiteral("fr"));
    EXPECT_FALSE(sheet->availability());
    EXPECT_FALSE(part(*sheet, "availability")->isVisible());
    EXPECT_FALSE(button->isEnabled());
    engine.release();
    ASSERT_TRUE(waitFor([&] { return button->isEnabled(); }));
}

TEST_F(TranslateSheetTest, RemoveAndShowFollowTheStoredTranslation)
{
    englishInterview();
    // A stored Spanish translation makes the sheet open on Spanish rather than the default French.
    translate(QStringLiteral("es"));
    auto sheet = open();
    ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
    EXPECT_EQ(sheet->target(), QStringLiteral("es")); // the existing translation's language

    auto *show = part<QCheckBox>(*sheet, "show");
    ASSERT_TRUE(show->isChecked());
    // Clicked near the left edge at half height, where the box's indicator sits, so the click
    // toggles it; unchecking must reach the settings at once.
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(8, show->height() / 2));
    EXPECT_FALSE(settings.showTranslation());

    click(*sheet, "remove");
    EXPECT_FALSE(stored().hasTranslation());
    EXPECT_FALSE(part(*sheet, "remove")->isVisible());
    EXPECT_FALSE(part(*sheet, "show")->isVisible());
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(TranslateSheetTest, ProgressIsCutNotRounded)
{
    QList<Paragraph> paragraphs;
    // Forty one-word paragraphs; holding after 17 gives 17/40 = 0.425, which must show 42 %, cut
    // and not rounded.
    for (int i = 0; i < 40; ++i)
        paragraphs.append(para({tw("Yes", i, i + 0.5)}));
    addItem(transcript(paragraphs));
    engine.holdAfter = 17; // 17 of 40: 0.425
    auto sheet = open();
    ASSERT_TRUE(waitFor([&] { return part(*sheet, "translate")->isEnabled(); }));
    click(*sheet, "translate");
    ASSERT_TRUE(waitFor([&] { return engine.isHeld(); }));
    EXPECT_TRUE(part(*sheet, "progressRow")->isVisible());
    EXPECT_FALSE(part(*sheet, "translate")->isEnabled());
    EXPECT_EQ(part<QLabel>(*sheet, "percent")->text(), QStringLiteral("42 %"));
    // Escape closes the dialog; the run goes on and ends.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    // Only the dialog is gone; releasing the engine lets the remaining 23 paragraphs finish and
    // the translation be stored.
    EXPECT_FALSE(sheet->isVisible());
    engine.release();
    ASSERT_TRUE(waitFor([&] { return !controller->isRunning(); }));
    EXPECT_TRUE(stored().hasTranslation());
}

// The list never offers the transcript's own language, and the first target
// is taken from what it offers.
TEST_F(TranslateSheetTest, OffersEveryLanguageButTheTranscripts)
{
    LanguageGuard french(QStringLiteral("fr"));
    struct Case {
        QStringList offered;
        const char *language;
        QStringList shown; // codes, in the list's order
        const char *target;
    };
    const auto codes = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *code : list)
            out << QString::fromLatin1(code);
        return out;
    };
    // English transcript: ca, es, fr shown, French chosen. French transcript: en moves to the
    // front and is chosen. Spanish transcript with English absent: only fr remains and is taken.
    const QList<Case> cases = {
        {codes({"ca", "en", "es", "fr"}), "en", codes({"ca", "es", "fr"}), "fr"},
        {codes({"ca", "en", "es", "fr"}), "fr", codes({"en", "ca", "es"}), "en"},
        // English, preferred, is not on offer: the first language that is.
        {codes({"es", "fr"}), "es", codes({"fr"}), "fr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        engine.offered = c.offered;
        // A new controller for each case, made after offered is set, so each case starts from a
        // controller built with its own list.
        controller = std::make_unique<TranslationController>(*store, settings, toasts, engine);
        addItem(transcript({para({tw("Un", 0, 1), tw("deux", 1, 2), tw("trois.", 2, 3)})},
                           QString::fromLatin1(c.language)));
        auto sheet = open();
        ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
        auto *targets = part<QComboBox>(*sheet, "targets");
        QStringList shown;
        for (int i = 0; i < targets->count(); ++i)
            shown << targets->itemData(i).toString();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(sheet->target(), QString::fromLatin1(c.target));
        EXPECT_EQ(targets->currentData().toString(), QString::fromLatin1(c.target));
    }
}

// The dialog may close for good while it asks for the pair's status or while
// the run it started goes on: the question's answer reaches no one, the run
// ends and is stored.
TEST_F(TranslateSheetTest, ClosingWhileItAsksOrTranslatesLeavesTheRunWhole)
{
    englishInterview();
    // The availability question is held, and the sheet is destroyed while it waits; release() then
    // answers a dialog that no longer exists.
    engine.holdAvailability = true;
    auto sheet = open();
    ASSERT_TRUE(waitFor([&] { return engine.isHeld(); }));
    sheet.reset();
    engine.holdAvailability = false;
    engine.release();
    // A later dialog's answer comes after the closed one's.
    sheet = open();
    ASSERT_TRUE(waitFor([&] { return part(*sheet, "translate")->isEnabled(); }));

    // This time the translation run itself is held, and the sheet is destroyed mid-run; the run
    // must still end and be stored.
    engine.hold = true;
    click(*sheet, "translate");
    ASSERT_TRUE(waitFor([&] { return engine.isHeld(); }));
    sheet.reset();
    engine.release();
    ASSERT_TRUE(waitFor([&] { return !controller->isRunning(); }));
    EXPECT_TRUE(stored().hasTranslation());
}

// The interface switched from English to French while the dialog is open
// (the window's content is built again): the targets are named and sorted as
// a French reader looks for them, and the error of the earlier run is said
// in French.
TEST_F(TranslateSheetTest, ASwitchOfLanguageResortsTheTargetsAndRetellsTheError)
{
    englishInterview();
    engine.hold = true;
    // With the engine held and a 50 ms stall limit, the run is stopped for its stall, giving the
    // "0.05 s" message checked below.
    controller->setStallLimit(std::chrono::milliseconds(50));
    const auto listed = [&](const TranslateSheet &sheet) {
        QStringList names;
        auto *targets = part<QComboBox>(sheet, "targets");
        for (int i = 0; i < targets->count(); ++i)
            names.append(targets->itemText(i));
        return names;
    };
    {
        LanguageGuard english(QStringLiteral("en"));
        auto sheet = open();
        ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
        click(*sheet, "translate");
        ASSERT_TRUE(waitFor([&] { return controller->error().has_value(); }));
        EXPECT_EQ(part<QLabel>(*sheet, "error")->text(),
                  QStringLiteral("The translation made no progress for 0.05 s and was stopped."));
        // Sorted by the names the reader sees: French before Spanish in English, Espagnol before
        // Français in French.
        EXPECT_EQ(listed(*sheet), (QStringList{QStringLiteral("French"), QStringLiteral("Spanish")}));
    }
    // The English guard has gone out of scope, so this sheet is built in French and must restate
    // the controller's stored error in French.
    LanguageGuard french(QStringLiteral("fr"));
    auto sheet = open();
    ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
    EXPECT_EQ(listed(*sheet), (QStringList{QStringLiteral("Espagnol"), QStringLiteral("Français")}));
    EXPECT_EQ(part<QLabel>(*sheet, "error")->text(),
              QStringLiteral("La traduction n'a pas avancé pendant 0,05 s : elle a été arrêtée."));
}

// The interface switched while the dialog is open over the main window: the
// window's content is built again, and the dialog, built again in the new
// language, stands where the user had put it, still the main window's own.
TEST_F(TranslateSheetTest, ALanguageSwitchLeavesTheDialogWhereItWas)
{
    englishInterview();
    // Held in an optional so emplace can replace it mid-test; emplace destroys the English guard
    // before the French one is built.
    std::optional<LanguageGuard> language(std::in_place, QStringLiteral("en"));
    AppModel app(*store, toasts);
    WindowRegistry windows;
    // Each build of the main content makes a fresh presenter whose translate factory parents the
    // sheet to the window it is given; start-up alerts are off so no other dialog appears.
    windows.setContentFactory(QStringLiteral("main"), [&] {
        auto *root = new QWidget;
        DialogPresenter::Factories factories;
        factories.translate = [&](const MediaRef &ref, QWidget *parent) -> QDialog * {
            return new TranslateSheet(ref.project, ref.media, *controller, *store, *editor, settings, parent);
        };
        (new DialogPresenter(*store, app, root, std::move(factories)))->setStartUpAlerts(false);
        return root;
    });
    QWidget *main = windows.open(QStringLiteral("main"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // The dialog on screen with the availability of its pair told: whole.
    const auto settledSheet = [] {
        TranslateSheet *found = nullptr;
        waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *sheet = qobject_cast<TranslateSheet *>(w); sheet && sheet->isVisible())
                    found = sheet;
            return found && found->availability();
        });
        QCoreApplication::processEvents();
        return QPointer<TranslateSheet>(found);
    };

    // Setting the media to translate on the app model is what makes the presenter open the dialog.
    app.setTranslateMedia(MediaRef{project, media});
    const QPointer<TranslateSheet> before = settledSheet();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->parentWidget()->window(), main);
    // Put aside by the user, off the place it opened at.
    before->move(before->pos() + QPoint(-23, 41));
    const QPoint placed = before->geometry().center();

    language.emplace(QStringLiteral("fr"));
    windows.rebuildAll(); // what the application does when the language setting changes
    // Rebuilding deletes the old sheet, which nulls the QPointer before the new one is looked for.
    ASSERT_TRUE(waitFor([&] { return !before; }));
    const QPointer<TranslateSheet> after = settledSheet();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->windowTitle(), QStringLiteral("Traduire"));
    const QPoint centre = after->geometry().center();
    EXPECT_LE((centre - placed).manhattanLength(), 2) << centre.x() << "," << centre.y() << " for " << placed.x()
                                                      << "," << placed.y();
    EXPECT_EQ(after->parentWidget()->window(), main);
    EXPECT_EQ(after->windowModality(), Qt::WindowModal);
    after->reject();
    // Rejecting the dialog clears the app model's media to translate, so the presenter has no
    // dialog left to reopen.
    EXPECT_FALSE(app.translateMedia().has_value());
}
