/*
 * Writes a transcript export to a path the user picks, through a Services bundle of replaceable
 * callbacks. realServices supplies the real save dialog, the file manager, a modal alert and the
 * shared toast centre. exportTranscript asks for a path, then writes the file. On success it shows
 * a toast with the file name and reveals the file; a ToolError becomes an alert and nothing
 * further happens.
 */
#include "ui/export/DocumentExport.h"

#include "base/L.h"
#include "base/ToastCenter.h"
#include "export/TranscriptExport.h"
#include "model/Errors.h"
#include "model/FileManager.h"
#include "ui/export/SaveDialog.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace TranscriptExporter {

QStringList nameFilters(ExportFormat format)
{
    const QString ext = ExportFormats::rawValue(format);
    // The suffix is listed in lower and upper case so that files with either case show in the
    // dialog.
    return {ExportFormats::label(format) + QStringLiteral(" (*.") + ext + QStringLiteral(" *.") + ext.toUpper()
            + QLatin1Char(')')};
}

Services realServices(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    Services s;
    s.choosePath = [owner](const QString &proposed, ExportFormat format) -> std::optional<QString> {
        SaveDialog dialog(owner, proposed, ExportFormats::rawValue(format), nameFilters(format));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosenPath();
    };
    s.reveal = [](const QString &path) { FileManager::showItem(path); };
    s.alert = [owner](const QString &message) { SaveDialog::alert(owner, message); };
    s.toasts = &ToastCenter::shared();
    return s;
}

void exportTranscript(const Project &project, const QList<MediaItem> &media, const ExportOptions &options,
                      const Services &services)
{
    const std::optional<QString> path =
        services.choosePath(TranscriptExport::proposedFileName(project, media, options), options.format);
    // Both a cancel and an empty path stop here, before anything is written.
    if (!path || path->isEmpty())
        return;
    try {
        TranscriptExport::write(project, media, options, *path);
    } catch (const ToolError &error) {
        // Only ToolError is caught. The null checks on alert, toasts and reveal let a caller leave
        // any of them unset.
        if (services.alert)
            services.alert(error.message());
        return;
    }
    if (services.toasts)
        services.toasts->show(L::tr(QStringLiteral("Exporté : "), QStringLiteral("Exported: "))
                              + QFileInfo(*path).fileName());
    if (services.reveal)
        services.reveal(*path);
}

} // namespace TranscriptExporter
