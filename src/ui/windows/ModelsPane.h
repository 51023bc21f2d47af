#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class ModelManager;
class QAbstractButton;
class QFileSystemWatcher;
class QHBoxLayout;
class QProgressBar;
class SymbolView;
class Pipeline;
class ProjectStore;
class QLabel;
class TextLabel;
class ModelRow;
struct WhisperModelInfo;

// The "Transcription models" pane of the preferences: the catalogue of
// Whisper models, one row each, to download, install, choose, cancel or
// uninstall; a model file from disk; the models folder and the space the
// installed models take. Everything it shows comes from the model manager.
class ModelsPane : public QWidget
{
    Q_OBJECT
public:
    // How many queued or running files will be transcribed with a model: the
    // pane says what happens to them before that model is uninstalled.
    using WaitingUse = std::function<int(const QString &id)>;

    explicit ModelsPane(ModelManager &manager, WaitingUse waiting = {}, QWidget *parent = nullptr);

    // The sum of the sizes of the installed models' files in `folder`.
    static qint64 spaceUsed(const QString &folder, const QSet<QString> &installed);
    // "N %" for a download's progress (whole percent, cut, at most 100).
    static QString percentText(double progress);
    // Files of the queue that a model will serve: their requested model, else
    // the selected one; speaker-only jobs need no model.
    static int waitingUses(const Pipeline &pipeline, const ProjectStore &store, const QString &selectedID,
                           const QString &id);

    ModelRow *row(const QString &id) const { return m_rows.value(id); }
    QString spaceText() const;
    QString errorText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void watchFolder();
    void uninstall(const WhisperModelInfo &model);

    ModelManager &m_manager;
    WaitingUse m_waiting;
    QHash<QString, ModelRow *> m_rows;
    TextLabel *m_error = nullptr;
    TextLabel *m_space = nullptr;
    QFileSystemWatcher *m_watch = nullptr;
};

// One catalogue row. Its whole rectangle takes a click, which chooses the
// model when it is installed.
class ModelRow : public QWidget
{
    Q_OBJECT
public:
    enum class State { Downloading, Installed, Absent };

    ModelRow(const WhisperModelInfo &model, QWidget *parent = nullptr);

    QString id() const { return m_id; }
    State state() const { return m_state; }
    bool inUse() const { return m_inUse; }
    // The buttons of the current state, by objectName ("cancel", "use",
    // "uninstall", "install"); null when the state has none of that name.
    QAbstractButton *button(const QString &name) const;
    QString percent() const;
    QString radioSymbol() const;
    bool hasInUseBadge() const;
    bool hasRecommendedBadge() const;

    void display(State state, bool inUse, double progress, bool shippedCopy);

signals:
    void chosen();
    void action(const QString &name);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *controls(State state, bool inUse, bool shippedCopy);

    QString m_id;
    State m_state = State::Absent;
    bool m_inUse = false;
    bool m_shippedCopy = false;
    bool m_built = false;
    SymbolView *m_radio = nullptr;
    QWidget *m_badgeInUse = nullptr;
    QWidget *m_controls = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_percent = nullptr;
    QHBoxLayout *m_row = nullptr;
};
