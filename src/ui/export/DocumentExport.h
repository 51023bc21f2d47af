#pragma once

#include "export/ExportOptions.h"
#include "model/Records.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class ToastCenter;

// The document export after the dialog: asks where, writes, and tells the
// user (a toast naming the file and the file manager, or an alert).
namespace TranscriptExporter {

struct Services {
    // The chosen path, or nothing when the user cancelled.
    std::function<std::optional<QString>(const QString &proposedName, ExportFormat format)> choosePath;
    std::function<void(const QString &path)> reveal;
    std::function<void(const QString &message)> alert;
    ToastCenter *toasts = nullptr;
};
// The save dialog, the file manager and a modal alert over `parent`.
Services realServices(QWidget *parent);

// Name filters of the save dialog: "Word (.docx) (*.docx *.DOCX)".
QStringList nameFilters(ExportFormat format);

void exportTranscript(const Project &project, const QList<MediaItem> &media, const ExportOptions &options,
                      const Services &services);

} // namespace TranscriptExporter
