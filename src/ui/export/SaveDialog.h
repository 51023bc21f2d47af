#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QLayout;
class QMessageBox;
class QWidget;
class Settings;

// The save dialog of every export: the proposed name in the folder last
// exported to (setting "lastExportFolder"; else the user's documents
// folder), one type with its extension added when the name has
// none, new folders allowed, and room below for the export's own choices.
class SaveDialog : public QFileDialog
{
    Q_OBJECT
public:
    // Without settings, the application's.
    SaveDialog(QWidget *parent, const QString &proposedName, const QString &extension, const QStringList &filters,
               Settings *settings = nullptr);

    static inline const QString lastFolderKey = QStringLiteral("lastExportFolder");
    // Where a save dialog starts: the last export's folder while it exists.
    static QString startFolder(const Settings &settings);

    // Adds a widget under the file view (the dialog's own, not the desktop's).
    void addAccessory(QWidget *widget);
    // The one chosen file, or an empty text.
    QString chosenPath() const;

    // A modal warning: the message's first line in bold, the lines below it
    // (the technical detail) under it, every line shown as it stands and
    // wrapped within the alert's width, long paths included.
    static void alert(QWidget *parent, const QString &message);
    // The same alert, not yet shown.
    static QMessageBox *alertBox(QWidget *parent, const QString &message);

    // `path` ending in `extension`: a name typed with another type's suffix
    // takes this one in its place, any other name gets it added.
    static QString withSuffix(const QString &path, const QString &extension);

    // Gives the chosen file the format's suffix, then remembers its folder
    // once the dialog is accepted.
    void accept() override;

private:
    Settings *m_settings = nullptr;
};
