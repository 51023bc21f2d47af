/*
 * Registers with the window registry a factory for each secondary window's content, and gives the
 * model manager a dialog for picking model files. Each factory is a lambda that looks up the
 * shared application objects only when it is called, not when install runs.
 */
#include "ui/windows/SecondaryWindows.h"

#include "app/AppModel.h"
#include "base/Settings.h"
#include "model/ProjectStore.h"
#include "pipeline/ModelManager.h"
#include "pipeline/Pipeline.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/windows/AboutView.h"
#include "ui/windows/GeneralPrefs.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpView.h"
#include "ui/windows/ModelsPane.h"
#include "ui/windows/PreferencesView.h"
#include "ui/windows/ProjectManagerView.h"

#include <QApplication>
#include <QFileDialog>

namespace SecondaryWindows {

namespace {

std::optional<QString> pickModelFile(const QString &prompt)
{
    // The dialog is parented to whichever window is active so it opens over it; it returns none on
    // cancel or when no file was selected.
    QFileDialog dialog(QApplication::activeWindow(), prompt);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("ggml-*.bin (ggml-*.bin ggml-*.BIN)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QWidget *preferences()
{
    // The preferences view receives both panes as builder functions rather than as finished
    // widgets.
    auto general = [] {
        return new GeneralPrefs(Settings::shared(), ProjectStore::shared().root(), AppModel::shared().editor());
    };
    auto models = [] {
        ModelManager &manager = ModelManager::shared();
        // For a model id, the callback asks ModelsPane::waitingUses over the shared pipeline and
        // project store, with the selected model id read each time it runs.
        return new ModelsPane(manager, [&manager](const QString &id) {
            return ModelsPane::waitingUses(Pipeline::shared(), ProjectStore::shared(), manager.selectedID(), id);
        });
    };
    return new PreferencesView(Settings::shared(), general, models);
}

} // namespace

void install(WindowRegistry &windows)
{
    ModelManager::shared().setFilePicker(pickModelFile);
    windows.setContentFactory(QStringLiteral("prefs"), preferences);
    windows.setContentFactory(QStringLiteral("projects"),
                              [] { return new ProjectManagerView(ProjectStore::shared(), AppModel::shared()); });
    windows.setContentFactory(QStringLiteral("help"),
                              [] { return new HelpView(HelpModel::shared()); });
    windows.setContentFactory(QStringLiteral("about"), [] { return new AboutView; });
}

} // namespace SecondaryWindows
