#include "ui/export/SaveDialog.h"

#include "base/L.h"

#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QStandardPaths>

SaveDialog::SaveDialog(QWidget *parent, const QString &proposedName, const QString &extension,
                       const QStringList &filters)
    : QFileDialog(parent)
{
    // Qt's own dialog: the export's choices go inside it.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(L::tr(QStringLiteral("Exporter"), QStringLiteral("Export")));
    setNameFilters(filters);
    setDefaultSuffix(extension);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    setDirectory(folder);
    selectFile(proposedName);
    setLabelText(QFileDialog::Accept, L::tr(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
    setLabelText(QFileDialog::Reject, L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    setLabelText(QFileDialog::FileName, L::tr(QStringLiteral("Nom :"), QStringLiteral("Name:")));
    setLabelText(QFileDialog::FileType, L::tr(QStringLiteral("Type :"), QStringLiteral("Type:")));
    setLabelText(QFileDialog::LookIn, L::tr(QStringLiteral("Dossier :"), QStringLiteral("Folder:")));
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
