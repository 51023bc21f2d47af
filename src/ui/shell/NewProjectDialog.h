#pragma once

#include <QDialog>

class AppModel;
class ProjectStore;
class QLineEdit;

// Names and creates a project. When files wait for a project it says so and
// proposes the first file's name.
class NewProjectDialog : public QDialog
{
    Q_OBJECT
public:
    NewProjectDialog(ProjectStore &store, AppModel &model, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    // "Interview 03.final.mov" -> "Interview 03.final".
    static QString proposedName(const QUrl &url);

    void create();
    void cancel();
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ProjectStore &m_store;
    AppModel &m_model;
    QLineEdit *m_name;
    bool m_done = false;
};
