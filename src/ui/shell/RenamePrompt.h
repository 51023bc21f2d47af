#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The rename prompt: the title in its body (window managers cut titles), a
// field wide enough for a long name, Rename as the default button.
class RenamePrompt : public QDialog
{
    Q_OBJECT
public:
    explicit RenamePrompt(const QString &name, QWidget *parent = nullptr);

    QString text() const;
    QLineEdit *field() const { return m_field; }
    QPushButton *renameButton() const { return m_rename; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_field;
    QPushButton *m_rename;
    QPushButton *m_cancel;
};
