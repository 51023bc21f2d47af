#pragma once

#include <QHash>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class AppModel;
class KitButton;
class MediaRowList;
class Pipeline;
class ProjectMediaRow;
class ProjectStore;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QToolButton;
class SourceAvailability;
class TextLabel;
class ToastCenter;

// The central screen of a selected project with no media item chosen: its
// name (edited in place), a summary, the project's actions, and either a
// drop area or the table of its media items.
class ProjectScreen : public QWidget
{
    Q_OBJECT
public:
    ProjectScreen(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts,
                  SourceAvailability &sources, const QUuid &project, QWidget *parent = nullptr);

    // How often the sources are looked at again while the screen shows.
    static constexpr int sourceCheckIntervalMs = 5000;

    QLineEdit *nameField() const { return m_nameField; }
    QString summaryText() const;
    KitButton *exportButton() const { return m_export; }
    KitButton *importButton() const { return m_import; }
    bool isDropAreaShown() const;
    // The rows made: those in view and a screenful either side, in order.
    QList<ProjectMediaRow *> rows() const;
    MediaRowList *rowList() const { return m_list; }
    // The project menu, built as it pops up.
    QMenu *buildProjectMenu(QWidget *parent);

    // Return in the name field.
    void commitName();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildDropArea();
    QWidget *buildTable();
    void refresh();
    void checkSources();
    void sourceChanged(const QString &path);
    void styleNameField();

    ProjectStore &m_store;
    AppModel &m_model;
    Pipeline &m_pipeline;
    ToastCenter &m_toasts;
    SourceAvailability &m_sources;
    QUuid m_project;
    QLineEdit *m_nameField = nullptr;
    TextLabel *m_summary = nullptr;
    KitButton *m_export = nullptr;
    KitButton *m_import = nullptr;
    QToolButton *m_menuButton = nullptr;
    QStackedWidget *m_content = nullptr;
    MediaRowList *m_list = nullptr;
    QStringList m_paths;
    QTimer m_sourceTimer;
};
