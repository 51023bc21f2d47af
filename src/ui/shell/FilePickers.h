#pragma once

#include <QList>
#include <QUrl>

#include <optional>

class QFileDialog;
class QWidget;
class Settings;

// The file dialogs of the import and of Open Project…. Each opens in the
// folder that held what the last one chose (kept in the setting
// "lastFolder"), so a week of interviews on one disk is not browsed to again
// for every file.
namespace FilePickers {

QList<QUrl> chooseMedia(QWidget *parent, Settings &settings);
std::optional<QUrl> chooseProjectFolder(QWidget *parent, Settings &settings);

void startInLastFolder(QFileDialog &dialog, const Settings &settings);
void rememberFolder(const QFileDialog &dialog, Settings &settings);

} // namespace FilePickers
