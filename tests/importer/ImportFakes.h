#pragma once

// Stand-ins for the probe, the track analysis, the preview player and the
// processing queue, and a store on a temporary data root, shared by the
// import model and import dialog tests.

#include "LanguageGuard.h"
#include "WaitFor.h"
#include "base/Settings.h"
#include "importer/ImportModel.h"
#include "model/Errors.h"
#include "model/JobQueue.h"
#include "model/ProjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <coroutine>
#include <vector>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

// A latch a test opens to let a waiting fake go on (resumed from the event
// loop, never inside open()). Not a QObject, so that both test folders can
// include this header.
class ImportGate
{
public:
    auto wait()
    {
        struct Awaiter {
            ImportGate *gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> h) const { gate->m_waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
    void open()
    {
        m_open = true;
        for (std::coroutine_handle<> h : std::exchange(m_waiting, {}))
            QTimer::singleShot(0, [h] { h.resume(); });
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

class RecordingQueue : public JobQueue
{
public:
    struct Entry {
        QUuid project;
        QUuid media;
        JobMode mode;
    };
    QList<Entry> entries;
    void enqueue(const QUuid &project, const QUuid &media, JobMode mode) override
    {
        entries.append({project, media, mode});
    }
    bool isBusy(const QUuid &) const override { return false; }
    void cancel(const QUuid &) override {}
    void cancelAll(const QUuid &) override {}
    QCoro::Task<void> waitUntilIdle(const QUuid &) override { co_return; }
};

// What the fake preview player was asked to do.
struct PlayerLog {
    QStringList calls; // "play <path>" or "stop"
};

class FakePlayer : public PreviewPlayer
{
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}
    void play(const QString &path) override { m_log->calls << QStringLiteral("play ") + path; }
    void stop() override { m_log->calls << QStringLiteral("stop"); }

private:
    std::shared_ptr<PlayerLog> m_log;
};

// One scripted import: what the probe and the analysis answer, and gates
// that hold them back.
struct FakeImport {
    std::variant<MediaProbe::Result, ToolError, JsonError> probed = MediaProbe::Result{};
    std::optional<ToolError> analysisError;
    QList<TrackCandidate> candidates;
    std::shared_ptr<ImportGate> probeGate;
    std::shared_ptr<ImportGate> analysisGate;
    std::shared_ptr<PlayerLog> player = std::make_shared<PlayerLog>();
    std::shared_ptr<int> analyses = std::make_shared<int>(0);     // started
    std::shared_ptr<int> analysesDone = std::make_shared<int>(0); // ended

    ImportModel::Services services() const
    {
        ImportModel::Services s;
        s.probe = [probed = probed, gate = probeGate](QString) -> QCoro::Task<MediaProbe::Result> {
            if (gate)
                co_await gate->wait();
            if (const auto *e = std::get_if<ToolError>(&probed))
                throw *e;
            if (const auto *e = std::get_if<JsonError>(&probed))
                throw *e;
            co_return std::get<MediaProbe::Result>(probed);
        };
        s.analyze = [error = analysisError, list = candidates, gate = analysisGate, count = analyses,
                     done = analysesDone](QString, SourceInfo, QString dir) -> QCoro::Task<QList<TrackCandidate>> {
            ++*count;
            // Like the real analysis: the folder first, the previews as the
            // program writes them (here: when the gate opens, even if the
            // folder was removed meanwhile).
            QDir().mkpath(dir);
            if (gate)
                co_await gate->wait();
            QDir().mkpath(dir);
            QList<TrackCandidate> result = list;
            for (qsizetype i = 0; i < result.size(); ++i) {
                result[i].previewPath = QDir(dir).filePath(QStringLiteral("preview_%1.wav").arg(i));
                QFile f(result[i].previewPath);
                if (f.open(QIODevice::WriteOnly))
                    f.write("RIFF");
            }
            ++*done;
            if (error)
                throw *error;
            co_return result;
        };
        s.player = [log = player] { return std::unique_ptr<PreviewPlayer>(std::make_unique<FakePlayer>(log)); };
        return s;
    }
};

inline SourceInfo videoInfo(FrameRate rate, std::optional<QString> tc = std::nullopt)
{
    SourceInfo info;
    info.container = QStringLiteral("QuickTime / MOV");
    info.videoCodec = QStringLiteral("h264");
    info.videoProfile = QStringLiteral("High");
    info.width = 1920;
    info.height = 1080;
    info.audioStreams = {{0, QStringLiteral("pcm_s24le"), 2, 48000, std::nullopt},
                         {1, QStringLiteral("aac"), 2, 48000, std::nullopt}};
    info.duration = 754.4;
    info.rate = rate;
    info.sourceTimecode = std::move(tc);
    return info;
}

inline SourceInfo audioInfo(const QString &codec = QStringLiteral("mp3"))
{
    SourceInfo info;
    info.container = QStringLiteral("MP2/3 (MPEG audio layer 2/3)");
    info.audioStreams = {{0, codec, 1, 44100, std::nullopt}};
    info.duration = 3725;
    return info;
}

inline TrackCandidate candidate(qint64 stream, std::optional<qint64> channel, double db,
                                std::optional<QString> duplicateOf = std::nullopt)
{
    TrackCandidate c;
    c.choice.streamOrdinal = stream;
    c.choice.channel = channel;
    c.choice.channelsInStream = channel ? 2 : 1;
    c.choice.codec = QStringLiteral("PCM s24le");
    c.choice.label = TrackAnalyzer::label(c.choice); // as the analysis stores it
    c.levelDB = db;
    c.isSilent = db < -55;
    c.duplicateOf = std::move(duplicateOf);
    return c;
}

// A store on a temporary data root with its own settings and a recording queue.
struct ImportFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    RecordingQueue queue;
    QUuid project;

    void SetUp() override
    {
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.conf")));
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("data")), *settings);
        store->setJobQueue(&queue);
        project = store->createProject(QStringLiteral("Interviews")).id;
    }

    void TearDown() override { store.reset(); }

    QString cacheDir() const { return dir.filePath(QStringLiteral("data/Cache")); }

    std::unique_ptr<ImportModel> makeModel(const FakeImport &fake,
                                           const QString &file = QStringLiteral("/media/disk/A001.mov"))
    {
        return std::make_unique<ImportModel>(QUrl::fromLocalFile(file), *store, *settings, fake.services());
    }

    // Starts the model and waits for it to settle (ready or failed).
    static bool run(ImportModel &model)
    {
        model.start();
        return waitFor([&] {
            return model.phase() == ImportModel::Phase::Ready || model.phase() == ImportModel::Phase::Failed;
        });
    }
};
