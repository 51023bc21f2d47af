#pragma once

#include "model/Records.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class EditorController;
class JobQueue;
class ProjectStore;
class Settings;
class ToastCenter;

// The state and actions behind the properties dialog of one media item:
// name, details, start timecode and drop-frame display, the model, language
// and speakers of a new transcription, and the retranscription, speaker
// detection, move and removal. Filled once by load(); main thread only.
// The dialog closes when closeRequested() is emitted.
class PropertiesModel : public QObject
{
    Q_OBJECT
public:
    struct Services {
        ProjectStore &store;
        JobQueue &queue;
        EditorController &editor;
        ToastCenter &toasts;
        Settings &settings;
        // The installed model files, in catalogue order.
        std::function<QStringList()> installedModels;
    };

    PropertiesModel(const QUuid &project, const QUuid &media, Services services, QObject *parent = nullptr);

    QUuid projectID() const { return m_project; }
    QUuid mediaID() const { return m_media; }
    ProjectStore &store() const { return m_services.store; }

    // --- Dialog state
    QString name;
    QString details;
    QString tc;
    QString model;
    QString language = QStringLiteral("auto");
    qint64 speakers = 0;
    bool dropFrame() const { return m_dropFrame; }
    // Re-expresses tc at the new display (the frame count stays).
    void setDropFrame(bool on);
    std::optional<QString> error() const { return m_error; }

    // --- Derived from the store at each call
    std::optional<MediaItem> media() const;
    // The rate of every timecode shown: the stored one with the dialog's
    // drop-frame choice at 29.97 and 59.94; 25 fps without an item.
    FrameRate rate() const;
    bool tcParses() const;
    bool isBusy() const;
    // The stored rate allows a drop-frame display.
    bool offersDropFrame() const;
    // The source's timecode, when it differs from the field.
    std::optional<QString> sourceTcOffer() const;
    QStringList installedModels() const { return m_services.installedModels(); }
    // "Model used: … · Language: …", empty when neither applies.
    QString usedLine() const;
    // Invalid timecodes disable what would save: their values would be lost.
    bool canSave() const { return tcParses(); }
    bool canRetranscribe() const { return !isBusy() && !model.isEmpty() && tcParses(); }
    bool canDetectSpeakers() const;
    bool canMove() const;
    // The other projects, in the store's order.
    QList<Project> moveTargets() const;

    static QString modelName(const QString &id);

    // --- Actions
    void load();
    // Writes the edited fields; false (nothing written) for an invalid timecode.
    bool save();
    void retranscribe();
    void detectSpeakers();
    QCoro::Task<void> move(QUuid target);
    QCoro::Task<void> remove();

signals:
    void changed();
    void closeRequested();

private:
    void flushEditorFor();
    // The job just asked for waits for another one: the toast says queued.
    bool queuedBehindOthers() const;

    QUuid m_project;
    QUuid m_media;
    Services m_services;
    bool m_dropFrame = false;
    std::optional<QString> m_error;
};
