#include "ui/export/SaveDialog.h"

#include "base/L.h"
#include "base/Settings.h"
#include "ui/kit/Kit.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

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

QString SaveDialog::withSuffix(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (extension.isEmpty() || name.isEmpty() || info.suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    // Another type's suffix ("notes.txt" for a Word document) gives way to
    // the format's; a dot that names no type ("Take 2.5", "v.final") stays
    // in the name.
    QString stem = name;
    const QString typed = info.suffix();
    const bool hasLetter = std::any_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isLetter(); });
    if (hasLetter && !QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).isDefault())
        stem.chop(typed.size() + 1);
    return QDir(info.path()).filePath(stem + u'.' + extension);
}

void SaveDialog::accept()
{
    // The file takes the chosen format's suffix before the dialog asks
    // whether to replace a file of that name.
    if (const QString path = chosenPath(); !path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString fixed = withSuffix(path, defaultSuffix());
        if (fixed != path) {
            // selectFile leaves the name field alone while it has the focus
            // (Return pressed in it): the field gives up the focus for the
            // change, as when Save is clicked, and takes it back.
            auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            const bool typing = name && name->hasFocus();
            if (typing)
                name->clearFocus();
            selectFile(fixed);
            if (typing)
                name->setFocus(Qt::OtherFocusReason);
        }
    }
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

namespace {

// The text with invisible break points (zero-width spaces) where a long
// path or name may wrap: after "_" and ".", which do not allow a break of
// their own, and within any run of 20 characters that has none.
QString breakable(const QString &text)
{
    static const QString breaks = QStringLiteral(" /-\n\u200B");
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        out += c;
        if (breaks.contains(c)) {
            run = 0;
        } else if (c == u'_' || c == u'.' || ++run >= 20) {
            // Not inside a surrogate pair.
            if (!c.isHighSurrogate()) {
                out += QChar(0x200B);
                run = 0;
            }
        }
    }
    return out;
}

} // namespace

void SaveDialog::alert(QWidget *parent, const QString &message)
{
    std::unique_ptr<QMessageBox> box(alertBox(parent, message));
    box->exec();
}

QMessageBox *SaveDialog::alertBox(QWidget *parent, const QString &message)
{
    const qsizetype cut = message.indexOf(u'\n');
    QMessageBox *box = Kit::questionBox(parent, cut < 0 ? message : message.left(cut),
                                        cut < 0 ? QString() : breakable(message.mid(cut + 1)));
    box->setWindowTitle(L::tr(QStringLiteral("Échec de l'export"), QStringLiteral("Export failed")));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}
