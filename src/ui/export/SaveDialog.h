#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QLayout;
class QWidget;

// The save dialog of every export: the proposed name in the user's
// documents folder, one type with its extension added when the name has
// none, new folders allowed, and room below for the export's own choices.
class SaveDialog : public QFileDialog
{
    Q_OBJECT
public:
    SaveDialog(QWidget *parent, const QString &proposedName, const QString &extension, const QStringList &filters);

    // Adds a widget under the file view (the dialog's own, not the desktop's).
    void addAccessory(QWidget *widget);
    // The one chosen file, or an empty text.
    QString chosenPath() const;

    // A modal warning whose text is shown as it stands.
    static void alert(QWidget *parent, const QString &message);
};
