#pragma once

#include <QWidget>

class AppModel;
class CapsuleButton;
class KitButton;
class ProjectStore;
class QVBoxLayout;
class RowButton;
class TextLabel;
class WelcomeHeadline;

// The central screen while no project is selected: a greeting, the three
// ways in (import files, open a recent project, create a project).
class WelcomeScreen : public QWidget
{
    Q_OBJECT
public:
    WelcomeScreen(ProjectStore &store, AppModel &model, QWidget *parent = nullptr);

    static constexpr int recentCount = 5;

    CapsuleButton *importButton() const { return m_import; }
    KitButton *newProjectButton() const { return m_newProject; }
    // One row per recent project, in the store's order.
    QList<RowButton *> recentRows() const { return m_recentRows; }
    bool isNoRecentLineShown() const;
    // What that line says: no recent project, or that they are being read.
    QString noRecentText() const;
    // The greeting's two lines, as one text.
    QString headlineText() const;

private:
    QWidget *buildLeftColumn();
    QWidget *buildActionCard();
    void refreshRecent();
    // Someone who has made a project here before.
    bool isReturning() const;
    QString greeting() const;
    RowButton *makeRecentRow(const struct Project &project);

    ProjectStore &m_store;
    AppModel &m_model;
    WelcomeHeadline *m_headline = nullptr;
    CapsuleButton *m_import = nullptr;
    KitButton *m_newProject = nullptr;
    QVBoxLayout *m_recent = nullptr;
    TextLabel *m_noRecent = nullptr;
    QList<RowButton *> m_recentRows;
};
