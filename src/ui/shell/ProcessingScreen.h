#pragma once

#include "model/Records.h"

#include <QUuid>
#include <QWidget>

class AppModel;
class KitButton;
class Pipeline;
class ProjectStore;
class QLabel;
class StageView;
class TextLabel;

// The central screen while a media item is processed or after it failed:
// its name and summary, the three stages with the active one's progress, or
// the error with "Try again". It follows the item in the store; the root
// view replaces it once the item is ready with a transcript.
class ProcessingScreen : public QWidget
{
    Q_OBJECT
public:
    // `model` receives the request for the file's properties (none: the
    // way out through them is not offered).
    ProcessingScreen(ProjectStore &store, Pipeline &pipeline, const QUuid &project, const QUuid &media,
                     AppModel *model = nullptr, QWidget *parent = nullptr);

    QString nameText() const;
    QString summaryText() const;
    // The warning that the source could not be read whole, when shown.
    std::optional<QString> shortReadText() const;
    // Shown instead of the stages when the item failed.
    bool isErrorShown() const;
    QString errorText() const;
    StageView *stage(int number) const; // 1 to 3
    KitButton *backButton() const { return m_back; }
    KitButton *retryButton() const { return m_retry; }
    // Shown after a failure whose way out is in the file's properties.
    KitButton *propertiesButton() const { return m_properties; }

    // Queues the failed item again: status queued, message cleared, a full job.
    void retry();
    // Back to the project screen; processing goes on.
    void back();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QWidget *buildErrorBlock();
    QWidget *buildStages();

    ProjectStore &m_store;
    Pipeline &m_pipeline;
    QUuid m_project;
    QUuid m_media;
    TextLabel *m_name = nullptr;
    TextLabel *m_summary = nullptr;
    TextLabel *m_shortRead = nullptr;
    KitButton *m_back = nullptr;
    QWidget *m_errorBlock = nullptr;
    AppModel *m_model = nullptr;
    static constexpr int kCardWidth = 620;
    static constexpr int kCardPadding = 36;
    int m_messageWidth = 0;
    TextLabel *m_error = nullptr;
    TextLabel *m_errorDetail = nullptr;
    KitButton *m_retry = nullptr;
    KitButton *m_properties = nullptr;
    QWidget *m_stages = nullptr;
    QList<StageView *> m_stageViews;
};
