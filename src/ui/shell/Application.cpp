#include "ui/shell/Application.h"

#include "app/AppModel.h"
#include "app/ClipExportState.h"
#include "app/ToastCenter.h"
#include "app/QuitSignals.h"
#include "app/Settings.h"
#include "editor/EditorController.h"
#include "model/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "selftest/SelfTest.h"
#include "ui/editor/EditorScreen.h"
#include "ui/kit/Theme.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/RootView.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/windows/ManualExport.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace {

void installPickers(AppModel &model)
{
    model.setFilePicker([]() -> QList<QUrl> {
        QFileDialog dialog(QApplication::activeWindow(),
                           L::tr(QStringLiteral("Choisissez des fichiers audio ou vidéo (MOV, MP4, MXF, MP3, WAV, OGG…)"),
                                 QStringLiteral("Choose audio or video files (MOV, MP4, MXF, MP3, WAV, OGG…)")));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(AppModel::mediaNameFilters());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedUrls() : QList<QUrl>{};
    });
    model.setFolderPicker([]() -> std::optional<QUrl> {
        QFileDialog dialog(QApplication::activeWindow(),
                           L::tr(QStringLiteral("Choisissez le dossier d'un projet Palomet (il contient project.json)."),
                                 QStringLiteral("Choose a Palomet project folder (it contains project.json).")));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
            return std::nullopt;
        return dialog.selectedUrls().constFirst();
    });
}

RootView::Screens screens()
{
    RootView::Screens screens;
    screens.editor = [](const QUuid &project, const QUuid &media) -> QWidget * {
        return new EditorScreen(ProjectStore::shared(), AppModel::shared().editor(), project, media);
    };
    return screens;
}

QWidget *mainContent()
{
    ProjectStore &store = ProjectStore::shared();
    AppModel &model = AppModel::shared();
    auto *root = new RootView(store, model, ToastCenter::shared(), ClipExportState::shared(), screens());
    new DialogPresenter(store, model, root);
    return root;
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
    Theme::registerFonts();
    Theme::applyAppearance(Settings::shared().string(QStringLiteral("appearance"), QStringLiteral("system")));
    Settings::shared().registerDefaults(Settings::launchDefaults());
    QuitSignals::install();
    ProjectStore::shared().setJobQueue(&Pipeline::shared());
    installPickers(AppModel::shared());
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &Application::stop);

    WindowRegistry &windows = WindowRegistry::shared();
    windows.setContentFactory(QStringLiteral("main"), [] { return mainContent(); });
    windows.setMenuFactory([](QMainWindow *main) {
        MenuBar::build(main->menuBar(), AppModel::shared(), WindowRegistry::shared());
    });
    QObject::connect(&Settings::shared(), &Settings::changed, &windows, [&windows](const QString &key) {
        if (key == QLatin1String("uiLanguage"))
            windows.rebuildAll();
    }, Qt::QueuedConnection); // the change may come from a widget that the rebuild deletes
    // The Edit menu names the edit mode it toggles.
    QObject::connect(&AppModel::shared().editor(), &EditorController::editModeChanged, &windows, [&windows] {
        if (auto *main = qobject_cast<QMainWindow *>(windows.window(QStringLiteral("main"))))
            MenuBar::build(main->menuBar(), AppModel::shared(), windows);
    }, Qt::QueuedConnection); // not while the triggering menu item runs
}

bool Application::finishLaunching()
{
    if (SelfTest::runIfRequested() || ManualExport::runIfRequested())
        return false;
    WindowRegistry::shared().open(QStringLiteral("main"));
    // The launch task: unfinished items are queued again, then automation.
    QTimer::singleShot(0, qApp, [] { ProjectStore::shared().resumeInterrupted(); });
    return true;
}

void Application::stop()
{
    AppModel::shared().editor().flushPendingRebuild();
    ProjectStore::shared().flushAll();
}

int Application::run(int argc, char **argv)
{
    prepareEnvironment(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Palomet"));
    QApplication::setApplicationName(QStringLiteral("Palomet"));
    QApplication::setApplicationVersion(QStringLiteral(PALOMET_VERSION));
    startUp();
    finishLaunching();
    return app.exec();
}
