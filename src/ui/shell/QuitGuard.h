#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class EditorController;
class ProjectStore;
class QMessageBox;
class QWidget;

// Stands between a quit and changes that could not be saved. Every way of
// quitting (the Quit menu item, closing the last window) passes through the
// application's Quit event: the guard first stores the editor's pending edit
// and writes every pending and failed save; when a project is still not on
// disk, it says so in the main window and lets the user keep the application
// open, which is the default answer. A stop asked by a signal (logout) is not
// held: the stop sequence still tries to save and reports on standard error.
class QuitGuard : public QObject
{
    Q_OBJECT
public:
    // `window` gives the main window, shown again if it was closed.
    QuitGuard(ProjectStore &store, EditorController *editor, std::function<QWidget *()> window,
              QObject *parent = nullptr);

    // The question shown, while it is shown (tests).
    QMessageBox *question() const { return m_question; }

    // The text of the question for the projects still unsaved.
    QString questionText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the user chose to keep the application open.
    bool keepOpen();

    ProjectStore &m_store;
    EditorController *m_editor;
    std::function<QWidget *()> m_window;
    QPointer<QMessageBox> m_question;
};
