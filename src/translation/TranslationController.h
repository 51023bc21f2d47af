#pragma once

#include "model/Records.h"
#include "translation/TranslationEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class EditorController;
class ProjectStore;
class Settings;
class ToastCenter;

// Translates the transcript of one media item, sentence by sentence, and
// stores the result once, at the end of the run: each paragraph gets its
// translated sentences with the times of their source words, the transcript
// the target's code. One run at a time: a new start stops the one under way.
// Main thread only.
class TranslationController : public QObject
{
    Q_OBJECT
public:
    struct Sentence {
        double start = 0;
        double end = 0;
        QString text;
        bool operator==(const Sentence &) const = default;
    };

    static TranslationController &shared();
    TranslationController(ProjectStore &store, Settings &settings, ToastCenter &toasts, TranslationEngine &engine,
                          QObject *parent = nullptr);
    ~TranslationController() override;

    // The editor to flush before reading and to reload after writing.
    void setEditor(EditorController *editor) { m_editor = editor; }

    bool isRunning() const { return m_running; }
    double progress() const { return m_progress; }
    // Said in the interface language of the moment it is read.
    std::optional<QString> error() const;
    // Grows while the run under way moves: each answer, and each piece of
    // work the engine tells of between answers. A watcher tells a slow run
    // from a stuck one by it.
    quint64 activity() const { return m_activity; }
    // A run that makes no progress for this long is ended as failed, its
    // programs stopped (60 s; shorter in tests).
    void setStallLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds stallLimit() const { return m_stallLimit; }
    // Target codes on offer, sorted by their name in the interface language
    // of the moment.
    QStringList supported() const;

    // Starts translating the item's transcript into `target`; nothing for an
    // item without a transcript.
    void start(const QUuid &project, const QUuid &media, const QString &target);
    // Loads the languages on offer once.
    QCoro::Task<void> loadSupported();
    // The route for a transcript language and a target.
    QCoro::Task<TranslationAvailability> status(QString source, QString target);
    // Removes the stored translation of the item.
    void remove(const QUuid &project, const QUuid &media);

    // A language's name in the interface language.
    static QString name(const QString &code);
    // The targets offered for a transcript: every supported language but
    // its own.
    static QStringList targets(const std::optional<Transcript> &transcript, const QStringList &supported);
    // The target a dialog proposes first for a transcript.
    static QString defaultTarget(const std::optional<Transcript> &transcript, const QStringList &supported);
    // Words cut into sentences of at least 3 words (the last one of a
    // paragraph takes what remains).
    static QList<Sentence> sentences(const Paragraph &paragraph);
    // An engine's sentence as it is stored: runs of white space made one
    // space, none at either end.
    static QString cleaned(const QString &text);
    // Closing guillemets, quotes and brackets that begin a translated
    // sentence go back to the end of the one before.
    static void moveStrayClosers(QList<TranslatedSentence> &sentences);

signals:
    void runningChanged();
    void progressChanged();
    void errorChanged();
    void supportedChanged();
    // A run stored its translation.
    void finished(const QUuid &project, const QUuid &media);

private:
    struct Job {
        QUuid project;
        QUuid media;
        QString target;
        quint64 serial = 0;
    };
    static QCoro::Task<void> run(QPointer<TranslationController> self, Job job);
    void flushEditor();
    // The run under way moved: an answer, or work between answers.
    void moved();
    // No move for the stall limit: the run ends as failed.
    void stalled();
    void setRunning(bool running);
    void setProgress(double progress);
    // How an error is said, asked again at each reading: the dialog that
    // shows it follows a change of interface language.
    using Saying = std::function<QString()>;
    void setError(std::optional<Saying> error);
    void writeBack(const Job &job, const Transcript &read, const QList<QList<QPair<int, TranslatedSentence>>> &results);

    ProjectStore &m_store;
    Settings &m_settings;
    ToastCenter &m_toasts;
    TranslationEngine &m_engine;
    EditorController *m_editor = nullptr; // lives as long as the application
    bool m_running = false;
    double m_progress = 0;
    std::optional<Saying> m_error;
    QStringList m_supported; // as the engine gives them
    bool m_supportedLoaded = false;
    quint64 m_serial = 0; // the run that may still change state
    quint64 m_activity = 0;
    std::chrono::milliseconds m_stallLimit = std::chrono::seconds(60);
    QTimer m_watchdog; // restarted at every move of the run under way
};
