#pragma once

#include "app/ClipExportState.h"
#include "model/Records.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class ProjectStore;
class QCheckBox;
class QWidget;
class Settings;
class ToastCenter;


struct ClipChoice {
    QString path;
    bool burnIn = false;
};

namespace ClipExporter {

struct Services {
    ProjectStore *store = nullptr;
    Settings *settings = nullptr;
    ToastCenter *toasts = nullptr;
    ClipExportState *state = nullptr;
    // Shows the save dialog; nothing when cancelled. burnIn: the stored choice.
    std::function<std::optional<ClipChoice>(const MediaItem &media, const QString &proposedName, bool burnIn)> choose;
    ClipExportState::Report report;
    QString fontPath; // empty: the application's burn-in font
};
// The shared objects, the real dialog, the file manager and an alert over `parent`.
Services realServices(QWidget *parent);

// The editor's clip export of the range start...end (seconds) of the media
// item: checks the proxy, asks where (and whether to burn in the
// timecode), remembers that choice ("burnTC"), then exports in the
// background with the progress overlay. Returns once the dialog closed.
void run(const QUuid &project, const MediaItem &media, double start, double end);
void run(const QUuid &project, const MediaItem &media, double start, double end, const Services &services);

} // namespace ClipExporter
