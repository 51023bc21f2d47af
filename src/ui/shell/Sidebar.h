#pragma once

#include "app/SidebarRows.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppModel;
class QFileSystemWatcher;
class KitButton;
class Pipeline;
class ProjectStore;
class QVBoxLayout;
class TextLabel;
class TextLabel;
class ToastCenter;
class WindowRegistry;

// The left column of the main window: logo, the two actions that start
// work, the projects with the media items of the open one, and a footer
// with the running job and the settings button. It keeps no state: it
// follows the store's projects and selection and the queue's current job.
class Sidebar : public QWidget
{
    Q_OBJECT
public:
    // Where the engine line looks for models: the models folder and the
    // application's own copies.
    struct ModelPlaces {
        QString folder;
        QStringList copyFolders;
        static ModelPlaces standard();
    };
    // What would transcribe the next file, by the job's own choice of model.
    enum class Engine { Whisper, StandIn, NoModel };
    static Engine nextEngine(const ModelPlaces &places);

    Sidebar(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts, WindowRegistry &windows,
            ModelPlaces places = ModelPlaces::standard(), QWidget *parent = nullptr);

    // The rows on screen, in order (project and media rows).
    QList<QWidget *> rowWidgets() const { return m_rowWidgets; }
    QList<SidebarRow> rows() const { return m_rows; }
    // The running-job line, when shown.
    std::optional<QString> jobLine() const;
    // The engine line: what would transcribe the next file. It follows the
    // models folder and the "whisperModel" setting.
    QString engineLine() const;
    Engine engine() const { return m_engineState; }
    bool isEmptyLineShown() const;
    // What that line says: no project yet, or that they are being read.
    QString emptyLineText() const;
    KitButton *importButton() const { return m_import; }
    KitButton *newProjectButton() const { return m_newProject; }
    KitButton *settingsButton() const { return m_settings; }
    // Shown with no model at all: opens the models pane.
    KitButton *installModelButton() const { return m_installModel; }

    // The project row's context menu, built as it would pop up.
    QMenu *buildProjectMenu(const QUuid &project, QWidget *parent);

    // What its buttons need whole: a narrow window takes the sidebar down to this.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    void refreshRows();
    void rebuildRows(const QList<SidebarRow> &rows);
    void updateRows();
    void refreshFooter();
    void refreshEngine();
    void watchModels();
    void openModelsPane();
    QWidget *makeRow(const SidebarRow &row);

    ProjectStore &m_store;
    AppModel &m_model;
    Pipeline &m_pipeline;
    ToastCenter &m_toasts;
    WindowRegistry &m_windows;
    KitButton *m_import = nullptr;
    KitButton *m_newProject = nullptr;
    KitButton *m_settings = nullptr;
    QVBoxLayout *m_list = nullptr;
    QVBoxLayout *m_actions = nullptr;
    TextLabel *m_emptyLine = nullptr;
    TextLabel *m_job = nullptr;
    QWidget *m_engineDot = nullptr;
    TextLabel *m_engine = nullptr;
    KitButton *m_installModel = nullptr;
    ModelPlaces m_places;
    Engine m_engineState = Engine::Whisper;
    QFileSystemWatcher *m_modelsWatch = nullptr;
    QPointer<QWidget> m_watchedWindow;
    QList<SidebarRow> m_rows;
    QList<QWidget *> m_rowWidgets;
};
