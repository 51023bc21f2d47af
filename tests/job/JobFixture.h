#pragma once

#include "LanguageGuard.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"
#include "ui/importer/PropertiesSheet.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A store on a temporary data root with its own queue, toasts and settings,
// the processing job as the queue's body, and the stand-in engines of the
// development build. The interface is in English.
class JobFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A media item as an import makes it for a file (probed; its first audio
    // stream whole), added to the project, which queues a full job.
    QUuid addAudio(const QString &source, qint64 speakerCount = 0, const QString &language = QStringLiteral("auto"));
    // The voice as a full job leaves it ("Hello there." heard, speakers
    // detected automatically, the proxy whole), added ready to the project
    // without a job. The voice is processed once per program; each call gets
    // a record and working folder of its own, so no test sees another's
    // changes.
    QUuid addProcessed();
    // Waits until the queue is idle; false after `seconds`.
    bool waitIdle(int seconds = 300);
    MediaItem item(const QUuid &media) const;
    QString mediaDir(const QUuid &media) const;
    // The statuses the item went through, without repeats, from its first.
    QList<MediaStatus> statuses(const QUuid &media) const { return m_statuses.value(media); }
    // The same without the wait for a proxy still built once the text is
    // done: whether the proxy or the text ends first depends on the load.
    QList<MediaStatus> statusesBesideProxy(const QUuid &media) const;
    void clearStatuses(const QUuid &media);
    void enqueue(const QUuid &media, Pipeline::Mode mode) { pipeline.enqueue(projectId, media, mode); }

    // The scripted recogniser hears `script` in every file (PL_STANDIN_SCRIPT).
    void script(const QJsonObject &entry);
    // One spoken segment of words (text, start, end, p) for script().
    static QJsonObject heard(const QList<std::tuple<QString, double, double, double>> &tokens,
                             const QString &language = QStringLiteral("en"), double probability = 0.91);
    // Files of the item's working folder whose names begin with `prefix`.
    QStringList filesIn(const QUuid &media, const QString &prefix = {}) const;
    // The item's properties sheet, shown, beside an editor on the same store.
    struct Properties {
        std::unique_ptr<EditorController> editor;
        std::unique_ptr<PropertiesSheet> sheet;
    };
    Properties openProperties(const QUuid &media);
    // Retranscrire… clicked in the sheet and confirmed, as a user does.
    static ::testing::AssertionResult retranscribe(PropertiesSheet &sheet);

    // A copy of the real engine's scripted model, changed by `damage`, written
    // under `name` in the root; empty (with `why`) where whisper.cpp was not
    // built.
    QString damagedModel(const QString &name, const std::function<void(QByteArray &)> &damage, QString &why);

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<ToastCenter> toasts;
    Pipeline pipeline;
    ProcessingJob *job = nullptr;
    std::optional<ActiveModel> model; // what the job transcribes with
    QUuid projectId;

private:
    std::unique_ptr<LanguageGuard> m_language;
    QHash<QUuid, QList<MediaStatus>> m_statuses;
    QByteArray m_oldScript;
};

// The real ffmpeg first on PATH behind a wrapper that holds the proxy's runs
// until open() (the working WAV's run is not held). Gone, it lets them go
// and puts PATH back, whatever failed, so that the jobs may end.
class HeldProxy
{
public:
    HeldProxy() = default;
    HeldProxy(const HeldProxy &) = delete;
    HeldProxy &operator=(const HeldProxy &) = delete;
    ~HeldProxy()
    {
        open();
        restorePath();
    }
    // The wrapper made in `folder`/bin and put first on PATH.
    ::testing::AssertionResult install(const QString &folder);
    void open();
    // PATH as it was before install().
    void restorePath();

private:
    QString m_gate;
    QByteArray m_path;
    bool m_installed = false;
};

// "Hello there." as the scripted recogniser hears it, for JobFixture::heard().
extern const QList<std::tuple<QString, double, double, double>> kHello;

// Writes the whole of `bytes` to `path`; false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);

// Copies the files (hidden ones too) of folder `from` into `to`; false when one could not be copied.
bool copyFiles(const QString &from, const QString &to);

// The words of the item's transcript, in order.
QStringList wordTexts(const MediaItem &m);

// A folder shared by the tests of this executable for generated media.
QString mediaFolder();
// The development build's stand-in Whisper model.
QString devModel();
