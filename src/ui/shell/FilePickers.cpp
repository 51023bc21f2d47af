/*
 * Opens the import and project-folder file dialogs modally. Each starts in the folder kept under
 * the lastFolder setting and writes back the folder of an accepted choice; a cancelled dialog
 * leaves the setting unchanged.
 */
#include "ui/shell/FilePickers.h"

#include "app/AppModel.h"
#include "base/L.h"
#include "base/Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
const QString kLastFolder = QStringLiteral("lastFolder");
} // namespace

void FilePickers::startInLastFolder(QFileDialog &dialog, const Settings &settings)
{
    const QString folder = settings.string(kLastFolder);
    // A folder on a drive that is no longer there: the dialog's own start.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
}

// Worked: choosing /media/disk/a.mov stores /media/disk. With nothing selected, the directory the
// dialog shows is stored.
void FilePickers::rememberFolder(const QFileDialog &dialog, Settings &settings)
{
    // The folder that holds what was chosen: a path typed into the name
    // field leaves the dialog showing another one.
    const QStringList chosen = dialog.selectedFiles();
    const QString folder =
        chosen.isEmpty() ? dialog.directory().absolutePath() : QFileInfo(chosen.constFirst()).absolutePath();
    settings.setValue(kLastFolder, folder);
}

QList<QUrl> FilePickers::chooseMedia(QWidget *parent, Settings &settings)
{
    QFileDialog dialog(parent, L::tr(QStringLiteral("Choisissez des fichiers audio ou vidéo (MOV, MP4, MXF, MP3, WAV, OGG…)"),
                                     QStringLiteral("Choose audio or video files (MOV, MP4, MXF, MP3, WAV, OGG…)")));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(AppModel::mediaNameFilters());
    startInLastFolder(dialog, settings);
    // exec() blocks until the dialog closes. Rejected, nothing is remembered and the list is
    // empty.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    rememberFolder(dialog, settings);
    return dialog.selectedUrls();
}

std::optional<QUrl> FilePickers::chooseProjectFolder(QWidget *parent, Settings &settings)
{
    QFileDialog dialog(parent, L::tr(QStringLiteral("Choisissez le dossier d'un projet Palomet (il contient project.json)."),
                                     QStringLiteral("Choose a Palomet project folder (it contains project.json).")));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    startInLastFolder(dialog, settings);
    // Accepted with nothing selected counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    rememberFolder(dialog, settings);
    return dialog.selectedUrls().constFirst();
}
