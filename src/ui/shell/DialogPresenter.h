#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>

class AppModel;
class EditorController;
class ProjectStore;
class QWidget;
struct MediaRef;

// Presents one window-modal dialog or alert for each request of AppModel,
// and clears the request when that dialog or alert closes. At start, once
// the window shows and every project is read, it also presents each of the
// store's startUpNotices() in its own alert, one after the other, until read.
class DialogPresenter : public QObject
{
    Q_OBJECT
public:
    // Dialogs built by other parts of the application; each closes itself.
    struct Factories {
        std::function<QDialog *(const QUrl &file, QWidget *parent)> import;
        std::function<QDialog *(const MediaRef &media, QWidget *parent)> properties;
        std::function<QDialog *(const MediaRef &media, QWidget *parent)> translate;
        std::function<QDialog *(bool wholeProject, QWidget *parent)> exportDialog;
    };

    DialogPresenter(ProjectStore &store, AppModel &model, QWidget *window, Factories factories = {});
    ~DialogPresenter() override;

    // What is on screen (tests).
    QDialog *importDialog() const { return m_import; }
    QUrl importFile() const { return m_importFile; }
    QDialog *newProjectDialog() const { return m_newProject; }
    // "remove", "rename", "delete", or "startUp" (the notice on screen).
    QWidget *alert(const QString &name) const;
    // Off for the launch automation, which must not stop at an alert (the
    // store has printed each notice on standard error).
    void setStartUpAlerts(bool on) { m_startUpAlerts = on; }

    // The actions of the alerts' confirming buttons.
    void confirmRemove();
    void confirmDelete();
    void confirmRename(const QString &text);

signals:
    void startUpAlertShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The first notice not read yet, when the window is on screen.
    void presentStartUpNotice();
    void update();
    void presentImport();
    QDialog *placeholder(const QString &title, const QString &text);
    void present(QPointer<QDialog> &slot, QDialog *dialog, std::function<void()> onClosed);
    // A question in the body, its explanation, a destructive confirming
    // button and Cancel (the default); confirm when that button ended it,
    // dismiss otherwise.
    void presentAlert(QPointer<QDialog> &slot, const QString &question, const QString &message,
                      const QString &confirmText, std::function<void()> confirm, std::function<void()> dismiss);
    static void closeIfCleared(const QPointer<QDialog> &dialog, bool requested);
    // The dialogs and alerts by kind, for the places kept across a rebuild.
    QList<std::pair<const char *, QPointer<QDialog> *>> dialogSlots();

    ProjectStore &m_store;
    AppModel &m_model;
    QWidget *m_window;
    Factories m_factories;
    QPointer<QDialog> m_import;
    QUrl m_importFile;
    quint64 m_importSerial = 0;
    bool m_advancingImport = false;
    QPointer<QDialog> m_newProject;
    QPointer<QDialog> m_properties;
    QPointer<QDialog> m_translate;
    QPointer<QDialog> m_export;
    QPointer<QDialog> m_remove;
    QPointer<QDialog> m_rename;
    QPointer<QDialog> m_delete;
    QPointer<QDialog> m_notice;
    bool m_startUpAlerts = true;
};
