/*
 * Runs a clip export through a Services bundle whose members can be swapped; realServices fills it
 * with the shared store, settings, toast centre and export state, plus lambdas for the save
 * dialog, the file manager and alerts. run checks that the proxy is present, asks for a path and
 * the burn-in choice, stores that choice, and hands a ClipJob to the shared state. The job's
 * locate callback looks up the media folder again when it is called, rather than reusing the path
 * found before the dialog.
 */
#include "ui/export/ClipExport.h"

#include "base/L.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/ProxyState.h"
#include "export/ClipExporter.h"
#include "model/FileManager.h"
#include "model/ProjectStore.h"
#include "pipeline/Proxy.h"
#include "ui/export/ClipSaveDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QPointer>

namespace ClipExporter {

Services realServices(QWidget *parent)
{
    // The lambdas below keep this guarded pointer, so if the parent widget is destroyed before
    // they run they see null instead of a dangling widget.
    QPointer<QWidget> owner(parent);
    Services s;
    s.store = &ProjectStore::shared();
    s.settings = &Settings::shared();
    s.toasts = &ToastCenter::shared();
    s.state = &ClipExportState::shared();
    s.choose = [owner](const MediaItem &media, const QString &proposed, bool burnIn) -> std::optional<ClipChoice> {
        ClipSaveDialog dialog(owner, proposed, media.info.videoCodec.has_value(), burnIn);
        // A cancelled dialog and an accepted dialog with no file both count as no choice.
        if (dialog.exec() != QDialog::Accepted || dialog.chosenPath().isEmpty())
            return std::nullopt;
        return ClipChoice{dialog.chosenPath(), dialog.burnIn()};
    };
    s.report.reveal = [](const QString &path) { FileManager::showItem(path); };
    s.report.alert = [owner](const QString &message) { SaveDialog::alert(owner, message); };
    return s;
}

void run(const QUuid &project, const MediaItem &media, double start, double end)
{
    run(project, media, start, end, realServices(QApplication::activeWindow()));
}

void run(const QUuid &project, const MediaItem &media, double start, double end, const Services &services)
{
    if (services.state->refuseWhileRunning(*services.toasts))
        return;
    // Where the project's folder is now, renamed or not; when not there,
    // why and what to do.
    const ProxyState::State proxyState = ProxyState::of(*services.store, project, media);
    if (proxyState.kind != ProxyState::Kind::Present) {
        services.toasts->show(ProxyState::message(proxyState));
        return;
    }
    const QString proxy = proxyState.path;
    const bool hasVideo = media.info.videoCodec.has_value();
    const std::optional<ClipChoice> choice =
        services.choose(media, proposedFileName(media, start), services.settings->burnTC());
    if (!choice || choice->path.isEmpty())
        return;
    // An item without video never burns in, whatever the dialog returned. The stored setting
    // follows the same rule, so an audio export saves burnTC as false.
    const bool burnIn = hasVideo && choice->burnIn;
    services.settings->setValue(QStringLiteral("burnTC"), burnIn);
    ClipJob job{media, proxy, choice->path, start, end, burnIn, services.fontPath, {}};
    // Asked again when the export reads it: the dialog was a wait.
    job.locate = [store = QPointer<ProjectStore>(services.store), project, id = media.id,
                  name = media.proxyFileName]() -> QString {
        // Returns an empty string when the store is gone or the folder cannot be located, instead
        // of building a path from an empty folder.
        const QString dir = store ? store->locateMediaDir(project, id) : QString();
        return dir.isEmpty() ? QString() : QDir(dir).filePath(name);
    };
    services.state->start(job, *services.toasts, services.report);
}

} // namespace ClipExporter
