// Every window and dialog lies whole on a 1920 × 1080 screen, at the usual
// scale and at twice it (960 × 540 points), with its buttons in reach and
// its parts side by side. The windows are real ones on an X server of their
// own (Xvfb), read back from the window system.

#include "OfflineModels.h"
#include "../importer/ImportFakes.h"
#include "../properties/PropertiesFixture.h"
#include "../translation/TranslationFixture.h"
#include "X11Session.h"

#include "app/AppModel.h"
#include "pipeline/ModelManager.h"
#include "ui/export/ExportDialog.h"
#include "ui/importer/ImportSheet.h"
#include "ui/importer/PropertiesSheet.h"
#include "ui/kit/Theme.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/translation/TranslateSheet.h"
#include "ui/windows/AboutView.h"
#include "ui/windows/GeneralPrefs.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpView.h"
#include "ui/windows/ModelsPane.h"
#include "ui/windows/PreferencesView.h"
#include "ui/windows/ProjectManagerView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QScreen>
#include <QStackedLayout>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Set, to the scale, in the test program run under Xvfb.
constexpr char kScaleVariable[] = "PL_FIT_SCALE";
// The screen given to Xvfb, in its pixels; the place xwininfo reports for each window must lie
// inside it at either scale, since the check is made in pixels and not in Qt's points.
const QRect kScreen(0, 0, 1920, 1080);

int scale()
{
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, and the
    // fixture and the outer test both read 0 as "not the run under Xvfb"; inside that run it is 1
    // or 2, as the outer test sets it.
    return qEnvironmentVariableIntValue(kScaleVariable);
}

// Where the window system holds a window, in the screen's pixels.
QRect windowSystemGeometry(const QWidget *window)
{
    QProcess p;
    // Asks xwininfo about the window's native id and reads four fields from its text output.
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto field = [&](const char *name) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        // A field missing from the output gives an empty capture, which toInt turns into 0, so an
        // xwininfo that fails or times out reads as 0,0 0x0.
        return re.match(out).captured(1).toInt();
    };
    // The absolute upper-left corner is measured from the root window, so the result can be
    // compared directly with kScreen.
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

QString describe(const QRect &r)
{
    // Gives "x,y wxh", for example "10,20 300x40", for the failure messages.
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString nameOf(QLayoutItem *item)
{
    // Gives the class name plus the object name when one is set, for example "QPushButton change";
    // an item holding no widget is named only as "a row".
    if (QWidget *w = item->widget())
        return QString::fromLatin1(w->metaObject()->className())
               + (w->objectName().isEmpty() ? QString() : QLatin1Char(' ') + w->objectName());
    return QStringLiteral("a row");
}

// Parts laid over one another, or cut by the edge of what holds them.
QStringList overlaps(QWidget *window)
{
    QStringList found;
    // findChildren walks nested layouts too, and each layout is checked against the widget it lays
    // out.
    for (QLayout *layout : window->findChildren<QLayout *>()) {
        QWidget *owner = layout->parentWidget();
        // A QStackedLayout gives all its pages the same rectangle, so its pages would always count
        // as overlapping; layouts of hidden widgets are skipped as well.
        if (qobject_cast<QStackedLayout *>(layout) || !owner || !owner->isVisible())
            continue;
        QList<QLayoutItem *> items;
        for (int i = 0; i < layout->count(); ++i)
            if (QLayoutItem *item = layout->itemAt(i); !item->isEmpty() && !item->spacerItem())
                items << item;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // For a widget, its own geometry is used rather than the item's cell, because a widget
            // can be placed or sized inside its cell differently from the cell itself; both are in
            // the owner's coordinates.
            const QRect a = items[i]->widget() ? items[i]->widget()->geometry() : items[i]->geometry();
            // owner->rect() starts at 0,0 in the frame the child geometries use, so a part
            // reaching past the owner's width or height is reported.
            if (!owner->rect().contains(a))
                found << nameOf(items[i]) + QStringLiteral(" (") + describe(a) + QStringLiteral(") out of ")
                             + QString::fromLatin1(owner->metaObject()->className()) + QLatin1Char(' ')
                             + describe(owner->rect());
            // Each pair is tested once, with j after i; QRect::intersects is false for rectangles
            // that only touch, so 0,0 100x20 and 0,20 100x20 pass.
            for (qsizetype j = i + 1; j < items.size(); ++j) {
                const QRect b = items[j]->widget() ? items[j]->widget()->geometry() : items[j]->geometry();
                if (a.intersects(b))
                    found << nameOf(items[i]) + QStringLiteral(" (") + describe(a) + QStringLiteral(") over ")
                                 + nameOf(items[j]) + QStringLiteral(" (") + describe(b) + QLatin1Char(')');
            }
        }
    }
    return found;
}

// Whether the widget lies in the content of a scroll area, where scrolling reaches it.
bool scrolls(const QWidget *widget)
{
    // Climbs from the parent up to, but not into, the window; an ancestor counts when its own
    // parent is a QAbstractScrollArea whose viewport is that ancestor, meaning the widget sits in
    // scrolled content.
    for (const QWidget *p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
            return true;
    return false;
}

// Buttons outside a scroll area that are cut by their window or lie off the screen.
QStringList unreachableButtons(QWidget *window)
{
    QStringList found;
    // QScreen geometry is in Qt's points, so at twice the scale this is 960 × 540, the same units
    // as mapToGlobal below.
    const QRect screen = window->screen()->geometry();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        // Buttons hidden within the window are left out, and so are buttons in scrolled content,
        // since scrolling brings them into view.
        if (!button->isVisibleTo(window) || scrolls(button))
            continue;
        // Starts from the button's rectangle in window coordinates and shrinks it by each
        // ancestor's rectangle.
        QRect shown(button->mapTo(window, QPoint(0, 0)), button->size());
        // The loop includes the window itself, then stops because p becomes null.
        for (QWidget *p = button->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
            shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        // A button shown smaller than its size is cut by some ancestor; for example, an 80x30
        // button whose parent ends 10 points into it leaves 80x10 and is reported, and so is one
        // whose global rectangle leaves the screen.
        if (shown.size() != button->size() || !screen.contains(global))
            found << button->text() + QStringLiteral(" at ") + describe(global);
    }
    return found;
}

// Adds to PropertiesFixture the application state, a translation controller over a fake engine, a
// model manager, the help model and a fake import whose two gates hold back probing and analysis
// until the test opens them.
struct ScreenFitOnX11 : PropertiesFixture {
    std::unique_ptr<LanguageGuard> french;
    std::unique_ptr<AppModel> app;
    FakeEngine engine;
    std::unique_ptr<TranslationController> translation;
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<HelpModel> help;
    FakeImport fake;

    void SetUp() override
    {
        // The skip comes before the base SetUp, so a plain test run builds nothing here; only the
        // rerun started by the outer test, with the variable set, goes on.
        if (!scale())
            GTEST_SKIP() << "runs under Xvfb, started by WindowsFitTheScreen";
        PropertiesFixture::SetUp();
        french = std::make_unique<LanguageGuard>(QStringLiteral("fr")); // the longer texts
        Theme::registerFonts();
        // Fonts and the light appearance are set before any window is built, so the measured sizes
        // are the ones these settings give.
        Theme::applyAppearance(QStringLiteral("light"));
        app = std::make_unique<AppModel>(*store, toasts);
        translation = std::make_unique<TranslationController>(*store, settings, toasts, engine);
        ModelManager::Options options = offlineModelOptions(dir.filePath(QStringLiteral("Models")), &settings);
        models = std::make_unique<ModelManager>(options);
        help = std::make_unique<HelpModel>(HelpModel::defaultHelpDir());
        store->setSelectedProjectID(project);
        // A film with two stereo tracks that differ, and a source timecode.
        fake.probed = MediaProbe::Result{videoInfo(FrameRate{25, 1, false}, QStringLiteral("10:00:00:00")), std::nullopt};
        fake.candidates = {candidate(0, 0, -21.4), candidate(0, 1, -12), candidate(1, std::nullopt, -30)};
        // While the gates are closed, the import sheet stays in its checking state, which the
        // first test measures before opening them.
        fake.probeGate = std::make_shared<ImportGate>();
        fake.analysisGate = std::make_shared<ImportGate>();
    }

    void TearDown() override
    {
        // Releases what SetUp created, in the reverse order of creation, so the objects built over
        // app go before it, and the language guard goes last.
        help.reset();
        models.reset();
        translation.reset();
        app.reset();
        french.reset();
    }

    DialogPresenter::Factories factories()
    {
        // The four factories DialogPresenter calls to build its dialogs; each lambda captures
        // this, so the fixture must outlive any dialog built through them.
        DialogPresenter::Factories f;
        f.import = [this](const QUrl &file, QWidget *parent) -> QDialog * {
            // The import sheet gets the fake's services, so its probe and analysis wait on the
            // gates.
            return new ImportSheet(file, app->importProject(), *app, *store, settings, fake.services(), parent);
        };
        f.properties = [this](const MediaRef &ref, QWidget *parent) -> QDialog * {
            return new PropertiesSheet(ref.project, ref.media,
                                       PropertiesModel::Services{*store, queue, *editor, toasts, settings,
                                                                 [this] { return installed; }},
                                       parent);
        };
        f.translate = [this](const MediaRef &ref, QWidget *parent) -> QDialog * {
            return new TranslateSheet(ref.project, ref.media, *translation, *store, *editor, settings, parent);
        };
        f.exportDialog = [this](bool whole, QWidget *parent) -> QDialog * {
            // The export dialog gets a callback that takes any arguments and does nothing.
            return new ExportDialog(whole, *store, *editor, [](auto &&...) {}, parent);
        };
        return f;
    }

    // The window's place, size, parts and buttons, once the window system
    // holds what Qt asked for; a grab to look at.
    static void expectFits(QWidget *window, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Queued layout passes and the sizes they set, each posting the next.
        for (int round = 0; round < 10; ++round) {
            // Ten rounds bound the wait; each round delivers posted events, such as layout
            // requests, and then processes what they cause.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        const auto asked = [&] {
            const QRect g = window->geometry();
            // Qt's geometry in points times the scale gives the pixels the window system should
            // hold; for example, 400,300 600x400 at scale 2 becomes 800,600 1200x800.
            return QRect(g.topLeft() * scale(), g.size() * scale());
        };
        // The result of the wait is not checked, so a window that never matches still goes on to
        // the checks below, with whatever xwininfo then reports.
        waitFor([&] { return windowSystemGeometry(window) == asked(); }, 180000);
        const QRect held = windowSystemGeometry(window);
        // The window system's rectangle is checked, not Qt's, so a window moved or resized by the
        // server is judged where it really lies.
        EXPECT_TRUE(kScreen.contains(held)) << describe(held).toStdString();
        // The found problems are joined and compared with an empty string, so a failure prints
        // every one of them at once.
        EXPECT_EQ(overlaps(window).join(QStringLiteral("\n")).toStdString(), "");
        EXPECT_EQ(unreachableButtons(window).join(QStringLiteral("\n")).toStdString(), "");
        const QString folder = QStringLiteral(PALOMET_BINARY_DIR "/screens");
        QDir().mkpath(folder);
        // For example, "fit-2x-import-ready.png" for the ready import dialog at twice the scale.
        window->grab().save(QStringLiteral("%1/fit-%2x-%3.png").arg(folder).arg(scale()).arg(name));
    }

    // The top-level dialog of that name once it is on screen.
    static QDialog *shownDialog(const char *name)
    {
        QDialog *found = nullptr;
        // qobject_cast gives null for a widget of that name that is not a QDialog, so such a
        // widget does not end the wait.
        waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible())
                    found = qobject_cast<QDialog *>(w);
            return found != nullptr;
        });
        // This is null if no such dialog became visible within waitFor's limit, which the callers
        // assert against.
        return found;
    }
};

} // namespace

// Run by WindowsFitTheScreen under Xvfb at each scale.
TEST_F(ScreenFitOnX11, DialogsOverTheMainWindow)
{
    WindowRegistry windows;
    // A plain QWidget stands in as the main window's content; the dialogs are opened over this
    // window.
    windows.setContentFactory(QStringLiteral("main"), [] { return new QWidget; });
    QWidget *main = windows.open(QStringLiteral("main"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    expectFits(main, QStringLiteral("main"));
    auto *presenter = new DialogPresenter(*store, *app, main, factories());
    presenter->setStartUpAlerts(false);

    // The import dialog while it checks the file, then with its choices.
    app->enqueueImports({QUrl::fromLocalFile(QStringLiteral("/media/disk/A001.mov"))});
    // Enqueuing a file makes the presenter build the import sheet through the factory; the wait
    // covers both its creation and its showing.
    ASSERT_TRUE(waitFor([&] { return presenter->importDialog() && presenter->importDialog()->isVisible(); }));
    auto *import = qobject_cast<ImportSheet *>(presenter->importDialog());
    ASSERT_NE(import, nullptr);
    // Measured while the closed gates keep it checking the file.
    expectFits(import, QStringLiteral("import-checking"));
    fake.probeGate->open();
    fake.analysisGate->open();
    // With both gates open, probing and analysis finish and the model reaches Ready with the
    // fake's choices.
    ASSERT_TRUE(waitFor([&] { return import->model().phase() == ImportModel::Phase::Ready; }));
    expectFits(import, QStringLiteral("import-ready"));
    // With the rate picker open too, the tallest it gets.
    if (auto *change = import->findChild<QAbstractButton *>(QStringLiteral("change")))
        change->click();
    // Measured even when no "change" button is found, in which case this is the same state as the
    // one before.
    expectFits(import, QStringLiteral("import-ready-rate"));
    import->skip();
    // The next dialog is opened only after the presenter has let go of the import dialog.
    ASSERT_TRUE(waitFor([&] { return !presenter->importDialog(); }));

    app->setEditMedia(MediaRef{project, media});
    // Setting the media to edit makes the presenter open the properties sheet, found here by its
    // object name among the top-level windows.
    QDialog *properties = shownDialog("propertiesSheet");
    ASSERT_NE(properties, nullptr);
    expectFits(properties, QStringLiteral("properties"));
    properties->reject();

    app->setTranslateMedia(MediaRef{project, media});
    QDialog *translate = shownDialog("translateSheet");
    ASSERT_NE(translate, nullptr);
    // The wait ends once the "availability" part is visible, so the dialog is measured with it
    // shown; the result is not checked.
    waitFor([&] { return translate->findChild<QWidget *>(QStringLiteral("availability"))->isVisible(); });
    expectFits(translate, QStringLiteral("translate"));
    translate->reject();

    app->setShowNewProject(true);
    QDialog *newProject = nullptr;
    // The assignment inside the condition keeps the dialog the presenter returned for use after
    // the wait.
    ASSERT_TRUE(waitFor([&] { return (newProject = presenter->newProjectDialog()) && newProject->isVisible(); }));
    expectFits(newProject, QStringLiteral("new-project"));
    newProject->reject();

    app->setShowExport(true, true);
    QDialog *exportDialog = nullptr;
    // The export dialog is found by its type among the top-level windows, not by its object name.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<ExportDialog *>(w); d && d->isVisible())
                exportDialog = d;
        return exportDialog != nullptr;
    }));
    expectFits(exportDialog, QStringLiteral("export"));
    exportDialog->reject();
}

TEST_F(ScreenFitOnX11, SecondaryWindows)
{
    // The registry id, the screenshot name and the factory for the window's content.
    struct Case {
        const char *id;
        const char *name;
        std::function<QWidget *()> content;
    };
    const auto preferences = [this](qint64 tab) {
        // The tab is stored before the view is built, so the view opens on it: 0 for general and 1
        // for models, as the case names show.
        settings.setValue(QStringLiteral("prefsTab"), tab);
        return new PreferencesView(
            settings, [this] { return new GeneralPrefs(settings, store->root(), *editor); },
            [this] { return new ModelsPane(*models); });
    };
    // "prefs" appears twice with the same registry id and different tabs.
    const Case cases[] = {
        {"about", "about", [] { return new AboutView; }},
        {"prefs", "preferences-general", [=] { return preferences(0); }},
        {"prefs", "preferences-models", [=] { return preferences(1); }},
        {"projects", "projects", [this] { return new ProjectManagerView(*store, *app); }},
        {"help", "help", [this] { return new HelpView(*help); }},
    };
    for (const Case &c : cases) {
        // Each round uses a new registry, so no window from an earlier round is in it and the
        // preferences view is built again with the tab just stored.
        WindowRegistry windows;
        windows.setContentFactory(QStringLiteral("main"), [] { return new QWidget; });
        windows.setContentFactory(QString::fromLatin1(c.id), c.content);
        // The main window is opened first, so each secondary window comes up with a main window
        // present.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.open(QStringLiteral("main"))));
        expectFits(windows.open(QString::fromLatin1(c.id)), QString::fromLatin1(c.name));
    }
}

// The test program again, on an X server with a 1920 × 1080 screen, once at
// the usual scale and once at twice it.
TEST(WindowsFitTheScreen, AtTheUsualAndTwiceTheScale)
{
    // Inside the child run this test steps aside, so the program does not start itself again.
    if (scale())
        GTEST_SKIP() << "the run under Xvfb itself";
    // windowSystemGeometry in the child run shells out to xwininfo, so without it every read would
    // give 0,0 0x0.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        << "xwininfo is not on PATH (scripts/setup installs x11-utils)";
    for (const int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        // A new server for each factor; the session's destructor at the end of each round
        // terminates it.
        X11Session x11;
        QString why;
        ASSERT_TRUE(x11.startServer(&why, QStringLiteral("1920x1080x24"))) << why.toStdString();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x11.display());
        // QT_SCALE_FACTOR makes Qt scale the windows, and kScaleVariable tells the child the same
        // factor for asked() and the file names; the two must agree.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
        env.insert(QString::fromLatin1(kScaleVariable), QString::number(factor));
        run.setProcessEnvironment(env);
        // Merged channels put standard error into the output printed when the run fails.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setStandardInputFile(QProcess::nullDevice());
        // The same test binary again, limited to the two tests of the fixture.
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScreenFitOnX11.*")});
        // The limit only ends a run that hangs.
        const bool ended = run.waitForFinished(600000);
        const QString output = QString::fromUtf8(run.readAll());
        if (!ended)
            run.kill();
        // A run passes only if it ended normally with code 0 and gtest reports exactly two passed
        // tests; a run whose tests all skipped, or one with a test added or removed, fails here.
        EXPECT_TRUE(ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
                    && output.contains(QStringLiteral("[  PASSED  ] 2 tests")))
            << output.toStdString();
    }
}
