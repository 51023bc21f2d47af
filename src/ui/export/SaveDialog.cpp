#include "ui/export/SaveDialog.h"

#include "base/L.h"
#include "base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QStandardPaths>

SaveDialog::SaveDialog(QWidget *parent, const QString &proposedName, const QString &extension,
                       const QStringList &filters, Settings *settings)
    : QFileDialog(parent), m_settings(settings ? settings : &Settings::shared())
{
    // Qt's own dialog: the export's choices go inside it.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(L::tr(QStringLiteral("Exporter"), QStringLiteral("Export")));
    setNameFilters(filters);
    setDefaultSuffix(extension);
    setDirectory(startFolder(*m_settings));
    selectFile(proposedName);
    setLabelText(QFileDialog::Accept, L::tr(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
    setLabelText(QFileDialog::Reject, L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    setLabelText(QFileDialog::FileName, L::tr(QStringLiteral("Nom :"), QStringLiteral("Name:")));
    setLabelText(QFileDialog::FileType, L::tr(QStringLiteral("Type :"), QStringLiteral("Type:")));
    setLabelText(QFileDialog::LookIn, L::tr(QStringLiteral("Dossier :"), QStringLiteral("Folder:")));
}

QString SaveDialog::startFolder(const Settings &settings)
{
    // A folder on a drive that is no longer there is skipped.
    const QString last = settings.string(lastFolderKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

void SaveDialog::accept()
{
    QFileDialog::accept();
    const QString path = chosenPath();
    if (result() == QDialog::Accepted && !path.isEmpty())
        m_settings->setValue(lastFolderKey, QFileInfo(path).absolutePath());
}

void SaveDialog::addAccessory(QWidget *widget)
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(widget, grid->rowCount(), 0, 1, grid->columnCount());
}

QString SaveDialog::chosenPath() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

void SaveDialog::alert(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, L::tr(QStringLiteral("Échec de l'export"), QStringLiteral("Export failed")),
                    message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
