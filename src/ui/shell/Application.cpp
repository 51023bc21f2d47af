#include "ui/shell/Application.h"

#include "app/AppModel.h"
#include "app/ClipExportState.h"
#include "base/ToastCenter.h"
#include "app/QtTranslations.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "base/DataRoot.h"
#include "base/Settings.h"
#include "base/TempFolder.h"
#include "editor/EditorController.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/ModelManager.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"
#include "selftest/SelfTest.h"
#include "selftest/SnapshotAutomation.h"
#include "ui/editor/EditorScreen.h"
#include "ui/kit/Theme.h"
#include "app/SourceAvailability.h"
#include "translation/TranslationController.h"
#include "ui/export/ClipExport.h"
#include "ui/export/ExportDialog.h"
#include "ui/importer/ImportSheet.h"
#include "ui/importer/PropertiesSheet.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/shell/FilePickers.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/ProjectScreen.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/WelcomeScreen.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/QuitGuard.h"
#include "ui/shell/RootView.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/translation/TranslateSheet.h"
#include "ui/windows/ManualExport.h"
#include "ui/windows/SecondaryWindows.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QDir>

#include <cstdio>
#include <optional>

Q_LOGGING_CATEGORY(lcLaunch, "palomet.launch", QtWarningMsg)

namespace {

void installPickers(AppModel &model)
{
    model.setFilePicker([] { return FilePickers::chooseMedia(QApplication::activeWindow(), Settings::shared()); });
    model.setFolderPicker(
        [] { return FilePickers::chooseProjectFolder(QApplication::activeWindow(), Settings::shared()); });
}

RootView::Screens screens()
{
    RootView::Screens s;
    s.sidebar = [] {
        return new Sidebar(ProjectStore::shared(), AppModel::shared(), Pipeline::shared(), ToastCenter::shared(),
                           WindowRegistry::shared());
    };
    s.welcome = [] { return new WelcomeScreen(ProjectStore::shared(), AppModel::shared()); };
    s.project = [](const QUuid &project) {
        return new ProjectScreen(ProjectStore::shared(), AppModel::shared(), Pipeline::shared(), ToastCenter::shared(),
                                 SourceAvailability::shared(), project);
    };
    s.processing = [](const QUuid &project, const QUuid &media) {
        return new ProcessingScreen(ProjectStore::shared(), Pipeline::shared(), project, media, &AppModel::shared());
    };
    s.editor = [](const QUuid &project, const QUuid &media) -> QWidget * {
        AppModel &model = AppModel::shared();
        return new EditorScreen(EditorContext{ProjectStore::shared(), model, model.editor(), SourceAvailability::shared(),
                                              Settings::shared(), project, media});
    };
    s.switchEditor = [](QWidget *screen, const QUuid &, const QUuid &media) {
        auto *editor = qobject_cast<EditorScreen *>(screen);
        if (editor)
            editor->showMedia(media);
        return editor != nullptr;
    };
    return s;
}

QWidget *mainContent()
{
    ProjectStore &store = ProjectStore::shared();
    AppModel &model = AppModel::shared();
    auto *root = new RootView(store, model, ToastCenter::shared(), ClipExportState::shared(), screens());
    root->followQueue(Pipeline::shared());
    DialogPresenter::Factories factories;
    factories.import = [&store, &model](const QUrl &file, QWidget *parent) -> QDialog * {
        return new ImportSheet(file, model.importProject(), model, store, Settings::shared(),
                               ImportModel::Services::real(), parent);
    };
    factories.properties = [&store, &model](const MediaRef &ref, QWidget *parent) -> QDialog * {
        return new PropertiesSheet(ref.project, ref.media,
                                   PropertiesModel::Services{store, Pipeline::shared(), model.editor(),
                                                             ToastCenter::shared(), Settings::shared(),
                                                             [] { return ModelManager::installedIDs(); }},
                                   parent);
    };
    factories.translate = [&store, &model](const MediaRef &ref, QWidget *parent) -> QDialog * {
        return new TranslateSheet(ref.project, ref.media, TranslationController::shared(), store, model.editor(),
                                  Settings::shared(), parent);
    };
    // The request itself says the scope and the content.
    factories.exportDialog = [&store, &model](bool, QWidget *parent) -> QDialog * {
        return ExportDialog::forRequest(model, store, parent);
    };
    auto *presenter = new DialogPresenter(store, model, root, std::move(factories));
    presenter->setStartUpAlerts(!qEnvironmentVariableIsSet("PL_SNAPSHOT"));
    QObject::connect(presenter, &DialogPresenter::startUpAlertShown, presenter,
                     [] { qCInfo(lcLaunch, "start-up alert shown"); });
    return root;
}

} // namespace

namespace {

// The manual export reads no project and takes no lock (it may run beside the
// application): it must not touch the data folder, which a start-up scan does
// (it sets damaged documents aside and removes what a crashed write left,
// which could be a running application's write in progress).
bool manualExportOnly()
{
    const QStringList arguments = QCoreApplication::arguments();
    return ManualExport::isRequested(arguments) && !SelfTest::isRequested(arguments);
}

} // namespace

bool Application::isHeadless(const QStringList &arguments)
{
    return SelfTest::isRequested(arguments) || ManualExport::isRequested(arguments);
}

void Application::prepareEnvironment(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (isHeadless(arguments) && noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void Application::startUp()
{
    // First of all, so that a stop asked for during the launch is a clean quit.
    QuitSignals::install();
    qCInfo(lcLaunch, "stop handling installed");
    Theme::registerFonts();
    Theme::applyAppearance(Settings::shared().string(QStringLiteral("appearance"), QStringLiteral("system")));
    Settings::shared().registerDefaults(Settings::launchDefaults());
    new QtTranslations(Settings::shared(), qApp); // Qt's own dialogs in the interface language
    QObject::connect(&Settings::shared(), &Settings::writeFailed, &ToastCenter::shared(), [](const QString &reason) {
        ToastCenter::shared().show(L::tr(QStringLiteral("Impossible d’enregistrer les réglages : %1"),
                                         QStringLiteral("Could not save the settings: %1"))
                                       .arg(reason));
    }, Qt::QueuedConnection);
    if (manualExportOnly())
        return;
    // Working folders that a killed run left (their text is the user's).
    TempFolder::removeLeftovers();
    ProjectStore::shared().setJobQueue(&Pipeline::shared());
    ProcessingJob *job = installProcessingJob(Pipeline::shared(), ProjectStore::shared(), ModelManager::shared(),
                                              ToastCenter::shared());
    // A job that replaces the open transcript: the editor stores its pending
    // edit first and shows the new text after.
    EditorController *editor = &AppModel::shared().editor();
    QObject::connect(job, &ProcessingJob::transcriptAboutToBeReplaced, editor,
                     &EditorController::onTranscriptAboutToBeReplaced);
    QObject::connect(job, &ProcessingJob::transcriptReplaced, editor, &EditorController::onTranscriptReplaced);
    editor->setClipExporter([](const QUuid &project, const MediaItem &media, double start, double end) {
        ClipExporter::run(project, media, start, end);
    });
    installPickers(AppModel::shared());
    TranslationController::shared().setEditor(editor);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &Application::stop);

    WindowRegistry &windows = WindowRegistry::shared();
    windows.setContentFactory(QStringLiteral("main"), [] { return mainContent(); });
    SecondaryWindows::install(windows);
    windows.setMenuFactory([](QMainWindow *main) {
        MenuBar::build(main->menuBar(), AppModel::shared(), WindowRegistry::shared());
    });
    QObject::connect(&Settings::shared(), &Settings::changed, &windows, [&windows](const QString &key) {
        if (key == QLatin1String("uiLanguage"))
            windows.rebuildAll();
    }, Qt::QueuedConnection); // the change may come from a widget that the rebuild deletes
}

bool Application::finishLaunching()
{
    if (isHeadless(QCoreApplication::arguments())) {
        // The self-test works on every project.
        if (!manualExportOnly())
            ProjectStore::shared().waitUntilLoaded();
        if (SelfTest::runIfRequested() || ManualExport::runIfRequested())
            return false;
    }
    // Every way of quitting first makes sure that nothing edited is lost.
    qApp->installEventFilter(new QuitGuard(ProjectStore::shared(), &AppModel::shared().editor(),
                                           [] { return WindowRegistry::shared().open(QStringLiteral("main")); }, qApp));
    // The window comes first; projects appear in it as they are read.
    WindowRegistry::shared().open(QStringLiteral("main"));
    QTimer::singleShot(0, qApp, [] { qCInfo(lcLaunch, "window shown"); });
    // The launch task, once every project is known: unfinished items are
    // queued again, then the automation follows its variables.
    ProjectStore::shared().whenLoaded([] {
        QTimer::singleShot(0, qApp, [] {
            qCInfo(lcLaunch, "projects loaded");
            SnapshotAutomation::start();
        });
    });
    return true;
}

void Application::stop()
{
    AppModel::shared().editor().flushPendingRebuild();
    // The process ends only once they are written; what still fails is told.
    ProjectStore::shared().saveBeforeQuit();
}

namespace {

// Lines on standard error (and the self-test's on standard output) are in
// English, cause included, as every line the program prints there: they go
// to logs and bug reports, read by whoever supports Palomet; the window says
// the same in the interface language. The folder is named as the system
// reaches it, not as it was typed.

// A second start on a data root tells the user so and goes, before it reads
// a single project: two applications on one folder undo each other's saves
// and run the same queued work. The running one is asked to come forward.
void refuseSecondStart(const SingleInstance &instance, const QString &root)
{
    const QString where = QDir::toNativeSeparators(SingleInstance::resolvedRoot(root));
    if (SelfTest::isRequested(QCoreApplication::arguments())) {
        std::fprintf(stdout, "SELFTEST FAILED: Palomet is already running on the data folder %s\n",
                     qPrintable(where));
        return;
    }
    const bool forward = instance.askToComeForward();
    std::fprintf(stderr, "Palomet is already running on the data folder %s%s\n", qPrintable(where),
                 forward ? "; its window was brought forward" : "");
    if (!forward) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Palomet"),
                        L::tr(QStringLiteral("Palomet est déjà ouvert sur ce dossier de données :\n%1\n\n"
                                             "Une seule fenêtre de Palomet peut l’utiliser à la fois. "
                                             "Revenez à celle qui est ouverte."),
                              QStringLiteral("Palomet is already open on this data folder:\n%1\n\n"
                                             "Only one Palomet can use it at a time. "
                                             "Go back to the one that is open."))
                            .arg(where));
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// No lock can be taken on the data root (a full disk where the lock file is
// still to be made, a file system without locks): running unguarded could let
// a second start undo this one's saves, so the user is told why and nothing
// starts.
void refuseUnguardedStart(const SingleInstance &instance, const QString &root)
{
    const QString where = QDir::toNativeSeparators(SingleInstance::resolvedRoot(root));
    if (SelfTest::isRequested(QCoreApplication::arguments())) {
        std::fprintf(stdout, "SELFTEST FAILED: no lock can be taken on the data folder %s: %s\n", qPrintable(where),
                     qPrintable(instance.failureInEnglish()));
        return;
    }
    std::fprintf(stderr, "Palomet cannot lock the data folder %s (%s); it does not start\n", qPrintable(where),
                 qPrintable(instance.failureInEnglish()));
    Application::lockFailureBox(instance, where)->exec();
}

} // namespace

std::unique_ptr<QMessageBox> Application::lockFailureBox(const SingleInstance &instance, const QString &where)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Warning, QStringLiteral("Palomet"),
        L::tr(QStringLiteral("Palomet ne peut pas s’assurer d’être seul à utiliser ce dossier de données :\n"
                             "%1\n\nRaison : %2.\n\n"
                             "Deux Palomet ouverts sur le même dossier effaceraient chacun les "
                             "modifications de l’autre : Palomet ne s’ouvre donc pas. %3"),
              QStringLiteral("Palomet cannot make sure that it alone uses this data folder:\n"
                             "%1\n\nReason: %2.\n\n"
                             "Two Palomets open on the same folder would each undo the other’s "
                             "changes, so Palomet does not open. %3"))
            .arg(where, instance.failure(), instance.advice()));
    box->setTextFormat(Qt::PlainText);
    return box;
}

std::optional<int> Application::claimDataRoot(QApplication &app)
{
    const QStringList arguments = QCoreApplication::arguments();
    // The manual export reads no project: it may run beside the application.
    if (manualExportOnly())
        return std::nullopt;
    const QString root = ProjectStore::defaultDataRoot();
    auto *instance = new SingleInstance(root, &app);
    switch (instance->acquire()) {
    case SingleInstance::Claim::Held:
        DataRoot::keepRememberedLocations(Settings::shared(), DataRoot::given());
        break;
    case SingleInstance::Claim::HeldByAnother:
        refuseSecondStart(*instance, root);
        return SelfTest::isRequested(arguments) ? 1 : 0;
    case SingleInstance::Claim::CannotBeSure:
        refuseUnguardedStart(*instance, root);
        return 1;
    }
    QObject::connect(instance, &SingleInstance::comeForwardRequested, &app, [] {
        qCInfo(lcLaunch, "asked to come forward by a second start");
        QWidget *window = WindowRegistry::shared().open(QStringLiteral("main"));
        if (window) {
            window->raise();
            window->activateWindow();
        }
        ToastCenter::shared().show(L::tr(QStringLiteral("Palomet est déjà ouvert : une seule fenêtre peut utiliser "
                                                        "ce dossier de données."),
                                         QStringLiteral("Palomet is already open: only one window can use this "
                                                        "data folder.")));
    });
    return std::nullopt;
}

int Application::run(int argc, char **argv)
{
    prepareEnvironment(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Palomet"));
    QApplication::setApplicationName(QStringLiteral("Palomet"));
    QApplication::setApplicationVersion(QStringLiteral(PALOMET_VERSION));
    SelfTest::keepUserSettings(Settings::shared(), QCoreApplication::arguments());
    if (const std::optional<int> status = claimDataRoot(app))
        return *status;
    startUp();
    finishLaunching();
    const int status = app.exec();
    // Work still under way when the stop came (a translation) leaves no
    // text behind; its programs ended at aboutToQuit.
    TempFolder::removeAll();
    // The windows go while the application object still lives: widgets
    // destroyed with it (the registry is its child) would reach a platform
    // already torn down, and the editor's picture would still be attached.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!window->parentWidget())
            windows.append(window);
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
    return status;
}
