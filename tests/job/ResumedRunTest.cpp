// The application killed at every step of every kind of run, then started
// again: the run taken up is the one that was under way, and no edit saved
// before the kill is lost.

#include "AppProcess.h"
#include "JobFixture.h"
#include "TestMedia.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <algorithm>

using Mode = Pipeline::Mode;
using S = MediaStatus;

namespace {

// A copy of a whole folder tree, files as they are at this instant.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (info.isFile()) {
            QFile::copy(path, target); // a file that went meanwhile is no failure
        }
    }
    return true;
}

const QStringList kEdited{"Bonjour", "there."};

} // namespace

class ResumedRun : public JobFixture
{
protected:
    // A copy of the data root as a kill left it.
    struct Killed {
        QString at; // what the run was doing
        std::unique_ptr<QTemporaryDir> root;
        S status;
        QStringList words; // as saved
    };

    // The data root as a kill leaves it now: every save asked for is on disk.
    void kill(const QString &at, const QUuid &media)
    {
        ProjectStore::waitForSaves();
        const MediaItem m = item(media);
        QStringList files = filesIn(media);
        files.removeIf([](const QString &name) { return name.startsWith("transcript-before-"); });
        const QString key = statusText(m.status) + u'|' + files.join(u',');
        if (m_seen.contains(key))
            return; // the same state on disk: the same restart
        m_seen.insert(key);
        Killed k{at, std::make_unique<QTemporaryDir>(), m.status, wordTexts(m)};
        ASSERT_TRUE(copyTree(root->path(), k.root->path()));
        m_killed.push_back(std::move(k));
    }

    // Runs `mode` on the item (nothing: the import's own first job), killing
    // a copy of the application at each status and as each program starts.
    void runKilledAtEveryStep(const QUuid &media, std::optional<Mode> mode)
    {
        m_killed.clear();
        m_seen.clear();
        kill(QStringLiteral("before the job"), media);
        std::optional<S> last;
        const auto status = QObject::connect(store.get(), &ProjectStore::mediaChanged, store.get(),
                                             [&, media](const QUuid &, const QUuid &m) {
                                                 const auto now = store->media(projectId, media);
                                                 if (m != media || !now || now->status == last)
                                                     return;
                                                 last = now->status;
                                                 kill("at the status " + statusText(now->status), media);
                                             });
        int nth = 0;
        const auto program = QObject::connect(&pipeline, &Pipeline::processStarting, &pipeline, [&, media] {
            kill(QStringLiteral("as program %1 starts").arg(++nth), media);
        });
        if (mode)
            enqueue(media, *mode);
        EXPECT_TRUE(waitIdle());
        QObject::disconnect(status);
        QObject::disconnect(program);
    }

    // Starts the application again on each copy: the jobs it takes up, and
    // the item once they ended.
    struct Restart {
        QStringList resumed; // the kinds of the jobs taken up
        MediaItem item;
        QStringList backups; // the words of each transcript kept aside
    };
    Restart restart(const Killed &k, const QUuid &media)
    {
        Restart out;
        Settings again(QDir(k.root->path()).filePath(QStringLiteral("settings.ini")));
        ProjectStore next(k.root->path(), again);
        Pipeline queue;
        next.setJobQueue(&queue);
        queue.setStore(&next);
        ProcessingJob::Options options;
        options.settings = &again;
        options.model = [this](const std::optional<QString> &) { return model; };
        auto *body = new ProcessingJob(queue, next, *toasts, options, &queue);
        queue.setJobBody([body](Pipeline::Job j) { return body->process(j); });
        next.resumeInterrupted();
        for (const Pipeline::Job &j : queue.queue())
            out.resumed << (j.media == media ? jobModeText(j.mode) : QStringLiteral("another item"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !queue.isActive(); }, 120000));
        ProjectStore::waitForSaves();
        out.item = next.media(projectId, media).value_or(MediaItem{});
        const QDir dir(next.mediaDir(projectId, media));
        for (const QString &name : dir.entryList({QStringLiteral("transcript-before-*.json")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            MediaItem kept;
            kept.transcript = Json::readTranscript(file.readAll());
            out.backups << wordTexts(kept).join(u' ');
        }
        return out;
    }

    // A ready item whose transcript the user edited (saved), with or without
    // its proxy still there.
    QUuid editedItem(bool withProxy)
    {
        script(heard(kHello));
        const QUuid id = addProcessed();
        store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.transcript->paragraphs[0].words[0].text = "Bonjour"; });
        if (!withProxy) {
            QFile::remove(QDir(mediaDir(id)).filePath(item(id).proxyFileName));
            QFile::remove(QDir(mediaDir(id)).filePath(QStringLiteral(".proxy-complete")));
        }
        ProjectStore::waitForSaves();
        return id;
    }

    std::vector<Killed> m_killed;

private:
    QSet<QString> m_seen;
};

struct RunKind {
    const char *name; // the test's name
    std::optional<Mode> mode; // none: the first processing of an import
    bool withProxy;
};

void PrintTo(const RunKind &kind, std::ostream *out)
{
    *out << kind.name;
}

namespace {

const RunKind kRunKinds[] = {
    {"FirstProcessing", std::nullopt, false},
    {"ProcessingAgainOverATranscriptProxyBuilt", Mode::Full, true},
    {"RetranscriptionProxyBuilt", Mode::Retranscribe, true},
    {"RetranscriptionNoProxy", Mode::Retranscribe, false},
    {"DetectSpeakersProxyBuilt", Mode::Speakers, true},
    {"DetectSpeakersNoProxy", Mode::Speakers, false},
};

} // namespace

// One test per kind of run, so that shards share them out.
class KilledAtEveryStep : public ResumedRun, public ::testing::WithParamInterface<RunKind>
{
};

TEST_P(KilledAtEveryStep, TheSameKindOfRunResumesAndKeepsEveryEdit)
{
    const RunKind &kind = GetParam();
    QUuid id;
    if (kind.mode) {
        id = editedItem(kind.withProxy);
        if (*kind.mode == Mode::Full) // the user's retry of a failed run
            store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.status = S::Failed; });
        if (*kind.mode != Mode::Speakers)
            script(heard({{" Goodbye", 0.1, 0.6, 0.95}}));
    } else {
        script(heard(kHello));
        id = addAudio(TestMedia::voice(mediaFolder()));
    }
    const Mode mode = kind.mode.value_or(Mode::Full);
    runKilledAtEveryStep(id, kind.mode);
    ASSERT_EQ(item(id).status, S::Ready);
    ASSERT_GE(m_killed.size(), 4u);
    for (const Killed &k : m_killed) {
        SCOPED_TRACE("killed " + k.at.toStdString());
        const Restart r = restart(k, id);
        if (!isUnfinished(k.status)) {
            // Not begun, or over: nothing is taken up, nothing lost.
            EXPECT_EQ(r.resumed.join(u',').toStdString(), "");
            EXPECT_EQ(wordTexts(r.item).join(u' ').toStdString(), k.words.join(u' ').toStdString());
            continue;
        }
        EXPECT_EQ(r.resumed.join(u',').toStdString(), jobModeText(mode).toStdString());
        EXPECT_EQ(r.item.status, S::Ready) << r.item.errorMessage.value_or("").toStdString();
        EXPECT_EQ(r.item.runKind, std::nullopt);
        if (mode == Mode::Speakers) {
            EXPECT_EQ(wordTexts(r.item).join(u' ').toStdString(), "Bonjour there."); // the user's words, cut anew
        } else if (kind.mode) {
            EXPECT_EQ(wordTexts(r.item).join(u' ').toStdString(), "Goodbye");
            EXPECT_TRUE(r.backups.contains(kEdited.join(u' '))) << r.backups.join(" / ").toStdString();
        } else {
            EXPECT_EQ(wordTexts(r.item).join(u' ').toStdString(), "Hello there.");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfRun, KilledAtEveryStep, ::testing::ValuesIn(kRunKinds),
                         [](const ::testing::TestParamInfo<RunKind> &info) { return std::string(info.param.name); });

// The same through the application itself: started on what a kill during
// "Detect speakers" left (the working audio being taken from the proxy), it
// detects the speakers again and keeps the user's words.
TEST_F(ResumedRun, TheApplicationStartedAfterAKillDuringDetectSpeakersKeepsTheWords)
{
    const QUuid id = editedItem(true);
    runKilledAtEveryStep(id, Mode::Speakers);
    const auto killed = std::find_if(m_killed.begin(), m_killed.end(),
                                     [](const Killed &k) { return k.status == S::Proxy; });
    ASSERT_NE(killed, m_killed.end());
    const QString folder = QDir(killed->root->filePath(QStringLiteral("Projects")))
                               .filePath(ProjectFolders::idText(projectId));
    QTemporaryDir config;
    AppProcess app(killed->root->path(), {}, config.path());
    app.env.remove(QStringLiteral("PL_STANDIN_SCRIPT")); // no transcription may run
    app.start();
    // The document says when the run taken up is over.
    const auto media = [&] { return ProjectFolders::read(folder).project.value_or(Project{}).media; };
    const auto over = [&] {
        const QList<MediaItem> items = media();
        return std::any_of(items.begin(), items.end(),
                           [&](const MediaItem &m) { return m.id == id && !isUnfinished(m.status); });
    };
    EXPECT_TRUE(QTest::qWaitFor(over, 300000)) << app.err.constData();
    app.quit();
    const QList<MediaItem> items = media();
    const auto it = std::find_if(items.begin(), items.end(), [&](const MediaItem &m) { return m.id == id; });
    ASSERT_NE(it, items.end());
    EXPECT_EQ(it->status, S::Ready) << it->errorMessage.value_or("").toStdString();
    EXPECT_EQ(wordTexts(*it).join(u' ').toStdString(), "Bonjour there.");
    EXPECT_EQ(QDir(QDir(folder).filePath("media/" + ProjectFolders::idText(id)))
                  .entryList({QStringLiteral("transcript-before-*")}, QDir::Files),
              QStringList{}); // nothing was transcribed anew
}

// A retranscription asked for in a ready file's properties while another
// file is processed waits its turn; killed then, the application takes it
// up at the next start as asked.
TEST_F(ResumedRun, ARerunQueuedBehindAnotherJobIsTakenUpAfterAKill)
{
    const QUuid id = editedItem(true);
    HeldProxy held;
    ASSERT_TRUE(held.install(root->path()));
    const QUuid other = addAudio(TestMedia::voice(mediaFolder()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pipeline.current() && pipeline.current()->media == other; }, 180000));

    const Properties properties = openProperties(id);
    ASSERT_TRUE(retranscribe(*properties.sheet));
    ASSERT_TRUE(pipeline.current() && pipeline.current()->media == other);
    ASSERT_TRUE(pipeline.isBusy(id));

    script(heard({{" Goodbye", 0.1, 0.6, 0.95}}));
    kill(QStringLiteral("while the retranscription waits"), id);
    ASSERT_EQ(m_killed.size(), 1u);
    EXPECT_EQ(m_killed.front().status, S::Queued);
    held.open();
    ASSERT_TRUE(waitIdle());

    const Restart r = restart(m_killed.front(), id);
    EXPECT_EQ(r.resumed.join(u',').toStdString(), "retranscribe,another item");
    EXPECT_EQ(r.item.status, S::Ready) << r.item.errorMessage.value_or("").toStdString();
    EXPECT_EQ(wordTexts(r.item).join(u' ').toStdString(), "Goodbye");
    EXPECT_TRUE(r.backups.contains(kEdited.join(u' '))) << r.backups.join(" / ").toStdString();
}
