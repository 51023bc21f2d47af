// Every picker of every window the application opens takes the mouse wheel
// only once it has the focus: the test walks the windows' pickers (combo
// boxes, spin boxes, sliders) and turns the wheel over each, as a mouse does.

#include "OfflineModels.h"
#include "../importer/ImportFakes.h"
#include "../properties/PropertiesFixture.h"
#include "../translation/TranslationFixture.h"
#include "Wheel.h"

#include "app/AppModel.h"
#include "export/ExportOptions.h"
#include "pipeline/ModelManager.h"
#include "ui/export/ExportDialog.h"
#include "ui/importer/ImportSheet.h"
#include "ui/importer/PropertiesSheet.h"
#include "ui/kit/Theme.h"
#include "ui/shell/NewProjectDialog.h"
#include "ui/translation/TranslateSheet.h"
#include "ui/windows/AboutView.h"
#include "ui/windows/GeneralPrefs.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpView.h"
#include "ui/windows/ModelsPane.h"
#include "ui/windows/PreferencesView.h"
#include "ui/windows/ProjectManagerView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// What a picker shows.
QString valueOf(QWidget *picker)
{
    // A combo box gives its index as well as its text, so two entries with the same text still
    // compare as different; a spin box gives its shown text and a slider its value, and any other
    // widget gives an empty string.
    if (auto *combo = qobject_cast<QComboBox *>(picker))
        return QString::number(combo->currentIndex()) + QLatin1Char(' ') + combo->currentText();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(picker))
        return spin->text();
    if (auto *slider = qobject_cast<QSlider *>(picker))
        return QString::number(slider->value());
    return {};
}

// findChildren searches every level below the window, so pickers nested in pages and scroll areas
// are found; hidden or disabled ones are left out, such as those on a tab that is not shown.
QList<QWidget *> pickersOf(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if ((qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QSlider *>(w))
            && w->isVisible() && w->isEnabled())
            out << w;
    return out;
}

// Whether a wheel can change it at all (more than one value to go to).
bool canChange(QWidget *picker)
{
    // Anything that is neither a combo box nor a slider is read as a spin box, which holds for
    // every widget pickersOf returns; a spin box counts as changeable unless it is read-only.
    if (auto *combo = qobject_cast<QComboBox *>(picker))
        return combo->count() > 1;
    if (auto *slider = qobject_cast<QSlider *>(picker))
        return slider->maximum() > slider->minimum();
    return !qobject_cast<QAbstractSpinBox *>(picker)->isReadOnly();
}

// Three rounds of the event loop let events that were posted while earlier ones were handled, such
// as layout, focus and scrolling, be delivered too.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The members are built in SetUp on top of the base fixture's store, settings and editor, and each
// window the tests open takes references to them.
struct PickerWheelTest : PropertiesFixture {
    std::unique_ptr<AppModel> app;
    FakeEngine engine;
    std::unique_ptr<TranslationController> translation;
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<HelpModel> help;
    LanguageGuard english{QStringLiteral("en")};

    void SetUp() override
    {
        PropertiesFixture::SetUp();
        // The fonts and the light appearance are set before any window is built, so pickers are
        // laid out and sized as they are in the application.
        Theme::registerFonts();
        // As the application starts: its style over every window.
        Theme::applyAppearance(QStringLiteral("light"));
        app = std::make_unique<AppModel>(*store, toasts);
        translation = std::make_unique<TranslationController>(*store, settings, toasts, engine);
        // The model manager uses offline options under the fixture's folder, so the models pane
        // lists models without going to the network.
        ModelManager::Options options = offlineModelOptions(dir.filePath(QStringLiteral("Models")), &settings);
        models = std::make_unique<ModelManager>(options);
        help = std::make_unique<HelpModel>(dir.filePath(QStringLiteral("help")));
        // The selected project and media are set for the windows that act on the current
        // selection.
        store->setSelectedProjectID(project);
        store->setSelectedMediaID(media);
    }

    // The members are released in the reverse order of SetUp, and before the base fixture's
    // teardown, so none of them outlives the store or settings it refers to.
    void TearDown() override
    {
        help.reset();
        models.reset();
        translation.reset();
        app.reset();
        PropertiesFixture::TearDown();
    }

    // make builds a new top-level widget that the caller owns; every test wraps it in a
    // unique_ptr.
    struct Window {
        QString name;
        std::function<QWidget *()> make;
        bool hasPickers; // the window is known to hold at least one
    };

    QList<Window> windows()
    {
        // The tab to open is stored under prefsTab before the view is built: 0 for the general tab
        // and 1 for the models tab, matching the window names below.
        const auto preferences = [this](qint64 tab) {
            settings.setValue(QStringLiteral("prefsTab"), tab);
            return new PreferencesView(
                settings, [this] { return new GeneralPrefs(settings, store->root(), *editor); },
                [this] { return new ModelsPane(*models); });
        };
        // Windows marked false are still walked, but the test does not require them to hold any
        // picker.
        return {
            {QStringLiteral("preferences, general"), [=] { return preferences(0); }, true},
            {QStringLiteral("preferences, models"), [=] { return preferences(1); }, false},
            {QStringLiteral("translate"),
             [this] { return new TranslateSheet(project, media, *translation, *store, *editor, settings); }, true},
            {QStringLiteral("import"),
             [this] {
                 // The fake's probe result and three stream candidates give the sheet something to
                 // list; the sheet is started and waited on for up to waitFor's 5000 ms, and the
                 // result is not checked.
                 FakeImport fake;
                 fake.probed = MediaProbe::Result{audioInfo(), std::nullopt};
                 fake.candidates = {candidate(0, 0, -21.4), candidate(0, 1, -12), candidate(1, std::nullopt, -30)};
                 auto *sheet = new ImportSheet(QUrl::fromLocalFile(QStringLiteral("/media/disk/A001.wav")), project,
                                               *app, *store, settings, fake.services());
                 sheet->model().start();
                 waitFor([sheet] { return sheet->model().phase() == ImportModel::Phase::Ready; });
                 // The rate picker too.
                 if (auto *change = sheet->findChild<QAbstractButton *>(QStringLiteral("change")))
                     change->click();
                 return sheet;
             },
             true},
            {QStringLiteral("properties"),
             [this] {
                 // The last service hands the sheet whatever the fixture's installed holds at the
                 // moment it is called.
                 return new PropertiesSheet(project, media,
                                            PropertiesModel::Services{*store, queue, *editor, toasts, settings,
                                                                      [this] { return installed; }});
             },
             true},
            {QStringLiteral("export"),
             [this] { return new ExportDialog(false, *store, *editor, [](auto &&...) {}); }, false},
            {QStringLiteral("new project"), [this] { return new NewProjectDialog(*store, *app); }, false},
            {QStringLiteral("project manager"), [this] { return new ProjectManagerView(*store, *app); }, false},
            {QStringLiteral("help"), [this] { return new HelpView(*help); }, false},
            {QStringLiteral("about"), [] { return new AboutView; }, false},
        };
    }
};

} // namespace

TEST_F(PickerWheelTest, EveryPickerOfEveryWindowTakesTheWheelOnlyWithTheFocus)
{
    // This counts every picker walked across all windows and is checked at the end against a
    // minimum of 7.
    int walked = 0;
    for (const Window &w : windows()) {
        SCOPED_TRACE(w.name.toStdString());
        // The unique_ptr deletes the window at the end of each pass, so no two windows are open
        // together.
        std::unique_ptr<QWidget> window(w.make());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // An active window is needed so that setFocus and focusWidget behave as they do for a
        // user.
        QApplication::setActiveWindow(window.get());
        settle();
        const QList<QWidget *> pickers = pickersOf(window.get());
        if (w.hasPickers) {
            EXPECT_FALSE(pickers.isEmpty());
        }
        for (QWidget *picker : pickers) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(picker->metaObject()->className()),
                                                     picker->objectName()).toStdString());
            ++walked;
            // In sight, as a user scrolls to it, and not focused.
            for (QWidget *p = picker->parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p))
                    area->ensureWidgetVisible(picker);
            // A second settle lets the scroll take effect before centreInWindow reads the picker's
            // position.
            settle();
            // Any focus is cleared first, since this half checks the picker while it does not hold
            // the focus.
            if (QWidget *focus = QApplication::focusWidget())
                focus->clearFocus();
            const QString before = valueOf(picker);
            // The spy catches any wheel that reaches a stored setting even when the picker's shown
            // value is unchanged.
            QSignalSpy stored(&settings, &Settings::changed);
            // Three notches down, then four up, with a check after each one, so a change that a
            // later notch reverses is still caught.
            for (bool down : {true, true, true, false, false, false, false}) {
                wheelNotch(window.get(), centreInWindow(picker), down);
                EXPECT_EQ(valueOf(picker), before);
                EXPECT_FALSE(picker->hasFocus());
            }
            // When the count is not zero, the message prints the first argument of the first
            // change that was emitted.
            EXPECT_EQ(stored.count(), 0) << stored.value(0).value(0).toString().toStdString();

            // Once the user gives it the focus, the wheel is its own.
            if (!canChange(picker))
                continue;
            // The TabFocusReason stands for focus given by the user. If one notch down leaves the
            // value unchanged, the picker may be at an end of its range, so one notch up is tried
            // instead; canChange guarantees one of the two can move it.
            picker->setFocus(Qt::TabFocusReason);
            wheelNotch(window.get(), centreInWindow(picker), true);
            if (valueOf(picker) == before)
                wheelNotch(window.get(), centreInWindow(picker), false);
            EXPECT_NE(valueOf(picker), before);
        }
        window->close();
    }
    EXPECT_GE(walked, 7); // text size, target language, three import and three properties pickers at least
}

// A picker the window or the code gave the focus to (not the user) takes no
// wheel; a click on it, even while it holds that focus, makes it the user's.
TEST_F(PickerWheelTest, APickerTakesTheWheelOnlyOnceTheUserChoseIt)
{
    for (const Window &w : windows()) {
        SCOPED_TRACE(w.name.toStdString());
        std::unique_ptr<QWidget> window(w.make());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        settle();
        for (QWidget *picker : pickersOf(window.get())) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(picker->metaObject()->className()),
                                                     picker->objectName()).toStdString());
            for (QWidget *p = picker->parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p))
                    area->ensureWidgetVisible(picker);
            settle();
            // Focus that comes from the window being activated, or from code, must still leave the
            // wheel to the view around the picker.
            for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
                if (QWidget *focus = QApplication::focusWidget())
                    focus->clearFocus();
                picker->setFocus(reason);
                // This stops at once if the widget refuses the focus, since the check that follows
                // would prove nothing without it.
                ASSERT_TRUE(picker->hasFocus());
                const QString before = valueOf(picker);
                for (bool down : {true, true, true, false, false, false, false})
                    wheelNotch(window.get(), centreInWindow(picker), down);
                EXPECT_EQ(valueOf(picker), before) << reason;
            }
            if (!canChange(picker))
                continue;
            // The click lands at the picker's centre, as a user's click does.
            QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rect().center());
            // Escape closes a combo box's list without changing its selection.
            if (QWidget *list = QApplication::activePopupWidget()) // a combo box's list opens on the click
                QTest::keyClick(list, Qt::Key_Escape);
            settle();
            // The window comes to the front again as the list closes (the
            // test platform leaves that to the test).
            QApplication::setActiveWindow(window.get());
            settle();
            ASSERT_TRUE(picker->hasFocus());
            // The value is read again after the click, because the click itself may have changed
            // it.
            const QString clicked = valueOf(picker);
            wheelNotch(window.get(), centreInWindow(picker), true);
            if (valueOf(picker) == clicked)
                wheelNotch(window.get(), centreInWindow(picker), false);
            EXPECT_NE(valueOf(picker), clicked);
        }
        window->close();
    }
}

// The translate dialog opens with its target picker holding the focus:
// turning the wheel over it leaves the language and its pair as they were.
TEST_F(PickerWheelTest, TheTranslateDialogsTargetKeepsItsLanguageUnderTheWheelOnOpening)
{
    // The sheet lives on the stack, unlike the windows() entries, and is closed as the test ends.
    TranslateSheet sheet(project, media, *translation, *store, *editor, settings);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QApplication::setActiveWindow(&sheet);
    auto *targets = sheet.findChild<QComboBox *>(QStringLiteral("targets"));
    auto *availability = sheet.findChild<QLabel *>(QStringLiteral("availabilityText"));
    // This waits until the targets are filled and the availability text has been written, that is,
    // until the sheet has finished loading.
    ASSERT_TRUE(waitFor([&] { return targets->count() > 1 && !availability->text().isEmpty(); }));
    ASSERT_EQ(QApplication::focusWidget(), targets); // as the dialog opens
    // The availability text is kept too, since a target change that slipped through would also
    // change the language pair it shows.
    const QString before = targets->currentText(), pair = availability->text();
    for (int notch = 0; notch < 3; ++notch)
        wheelNotch(&sheet, centreInWindow(targets), true);
    // Settling lets any deferred update to the availability text show before the comparison.
    settle();
    EXPECT_EQ(targets->currentText(), before);
    EXPECT_EQ(availability->text(), pair);
}
