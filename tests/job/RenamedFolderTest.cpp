// A project's folder renamed or moved by hand while its files are processed,
// translated or exported: at every step the work follows the folder (or
// says, in words, that it went), and no one makes the old folder again.

#include "JobFixture.h"
#include "TestMedia.h"
#include "../translation/TranslationFixture.h"
#include "app/ClipExportState.h"
#include "model/Json.h"
#include "model/ProjectFolders.h"
#include "ui/export/ClipExport.h"
#include "ui/export/DocumentExport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using Mode = Pipeline::Mode;
using S = MediaStatus;

class RenamedFolder : public JobFixture
{
protected:
    struct Seen {
        QStringList toasts;
        QStringList saveFailures;
    };

    void SetUp() override
    {
        JobFixture::SetUp();
        store->setToastCenter(toasts.get());
        QObject::connect(toasts.get(), &ToastCenter::changed, toasts.get(), [this] {
            if (toasts->message())
                seen.toasts << *toasts->message();
        });
        QObject::connect(store.get(), &ProjectStore::saveFailed, store.get(),
                         [this](const QUuid &, const QString &why) { seen.saveFailures << why; });
        script(heard(kHello));
    }

    QString projects() const { return root->filePath(QStringLiteral("Projects")); }

    // A project of its own, made the current one, with the voice (or
    // `source`) queued in it.
    QUuid queued(const QString &name, const QString &source = {})
    {
        projectId = store->createProject(name).id;
        return addAudio(source.isEmpty() ? TestMedia::voice(mediaFolder()) : source);
    }
    QUuid processed(const QString &name, const QString &source = {})
    {
        const QUuid id = queued(name, source);
        EXPECT_TRUE(waitIdle());
        EXPECT_EQ(item(id).status, S::Ready) << item(id).errorMessage.value_or("").toStdString();
        return id;
    }
    // A project of its own, made the current one, with the voice ready in it
    // (processed once for the whole program).
    QUuid ready(const QString &name)
    {
        projectId = store->createProject(name).id;
        return addProcessed();
    }

    // Renames the current project's folder as the user does in a file
    // manager; its new path.
    QString rename(const QString &to)
    {
        const QString from = store->projectFolder(projectId);
        const QString target = QDir(to).isAbsolute() ? to : QDir(projects()).filePath(to);
        EXPECT_TRUE(QDir().rename(from, target)) << from.toStdString() << " -> " << target.toStdString();
        return target;
    }
    // Renames it when the `nth` program of the running job is about to start.
    void renameAtProgram(int nth, const QString &to)
    {
        auto count = std::make_shared<int>(0);
        auto done = std::make_shared<bool>(false);
        m_hook = QObject::connect(&pipeline, &Pipeline::processStarting, &pipeline, [this, nth, to, count, done] {
            if (*done || ++*count != nth)
                return;
            *done = true;
            rename(to);
        });
    }
    // Renames the folder as the first program starts while the item reads `status`.
    void renameAtStatus(const QUuid &media, MediaStatus status, const QString &to)
    {
        auto done = std::make_shared<bool>(false);
        m_hook = QObject::connect(&pipeline, &Pipeline::processStarting, &pipeline, [this, media, status, to, done] {
            if (*done || item(media).status != status)
                return;
            *done = true;
            rename(to);
        });
    }
    void unhook() { QObject::disconnect(m_hook); }
    // The programs one job of `mode` starts on the item, counted on a run
    // left alone.
    int programsOf(const QUuid &media, Mode mode)
    {
        int n = 0;
        const auto c = QObject::connect(&pipeline, &Pipeline::processStarting, &pipeline, [&n] { ++n; });
        enqueue(media, mode);
        EXPECT_TRUE(waitIdle());
        QObject::disconnect(c);
        return n;
    }

    // Every folder of the projects folder (hidden ones too) holding the project.
    QStringList foldersHolding(const QUuid &project) const
    {
        QStringList out;
        const QDir dir(projects());
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            const auto read = ProjectFolders::read(dir.filePath(name)).project;
            if (read && read->id == project)
                out << dir.filePath(name);
        }
        return out;
    }

    // The end of every row: the one folder holds the document and the item's
    // proxy (no working audio left), the old one was not made again, and the
    // next start reads the item from it as it is in memory.
    void expectOneFolder(const QString &folder, const QString &old, const QUuid &media)
    {
        ProjectStore::waitForSaves();
        QCoreApplication::processEvents();
        EXPECT_EQ(foldersHolding(projectId), QStringList{folder});
        EXPECT_FALSE(QFileInfo::exists(old)) << "made again: " << old.toStdString();
        const MediaItem now = item(media);
        const QDir working(QDir(folder).filePath(QStringLiteral("media/") + ProjectFolders::idText(media)));
        EXPECT_EQ(working.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                      .filter(QRegularExpression(QStringLiteral("^(proxy\\.|\\.proxy|audio|speech|pieces|partial)"))),
                  (QStringList{QStringLiteral(".proxy-complete"), now.proxyFileName}));
        Settings nextSettings(root->filePath(QStringLiteral("settings.ini")));
        ProjectStore next(root->path(), nextSettings);
        EXPECT_TRUE(next.startUpNotices().isEmpty());
        EXPECT_EQ(QDir::cleanPath(next.projectFolder(projectId)), QDir::cleanPath(folder));
        const std::optional<MediaItem> read = next.media(projectId, media);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, now);
    }

    Seen seen;

private:
    QMetaObject::Connection m_hook;
};

// Renamed while the item waits: behind another project's job, or before its
// own job has started at all.
TEST_F(RenamedFolder, BeforeItsJobStartsTheJobWorksInTheRenamedFolder)
{
    const QUuid first = queued(QStringLiteral("A"));
    const QUuid firstProject = projectId;
    const QUuid waiting = queued(QStringLiteral("B"));
    const QString old = store->projectFolder(projectId);
    // B is renamed while A's job runs and B waits in the queue.
    std::optional<QString> renamed;
    const auto c = QObject::connect(&pipeline, &Pipeline::processStarting, &pipeline, [&] {
        if (!renamed)
            renamed = rename(QStringLiteral("Entretiens été"));
    });
    ASSERT_TRUE(waitIdle());
    QObject::disconnect(c);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(store->media(firstProject, first)->status, S::Ready);
    const MediaItem m = item(waiting);
    EXPECT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    EXPECT_EQ(wordTexts(m), (QStringList{"Hello", "there."}));
    expectOneFolder(*renamed, old, waiting);
    EXPECT_EQ(seen.toasts, QStringList{});

    // Renamed right after the import, before the queue has taken the job.
    const QUuid fresh = queued(QStringLiteral("C"));
    const QString oldC = store->projectFolder(projectId);
    const QString hidden = rename(QStringLiteral(".cachés"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(fresh).status, S::Ready) << item(fresh).errorMessage.value_or("").toStdString();
    expectOneFolder(hidden, oldC, fresh);
    EXPECT_EQ(seen.toasts, QStringList{});
    EXPECT_EQ(seen.saveFailures, QStringList{});
}

// A kind of job whose folder is renamed as each of its programs starts.
struct RenamedJob {
    const char *name; // the test's name
    QString (*source)();
    std::optional<Mode> rerun; // none: the first processing
    QStringList words;
};

void PrintTo(const RenamedJob &kind, std::ostream *out)
{
    *out << kind.name;
}

namespace {

QString voiceSource()
{
    return TestMedia::voice(mediaFolder());
}

QString filmSource()
{
    return TestMedia::dropFrameMov(mediaFolder());
}

const RenamedJob kRenamedJobs[] = {
    {"FirstProcessingOfASound", voiceSource, std::nullopt, {"Hello", "there."}},
    {"FirstProcessingOfAFilm", filmSource, std::nullopt, {"Hello", "there."}},
    {"DetectSpeakers", voiceSource, Mode::Speakers, {"Hello", "there."}},
    {"Retranscription", voiceSource, Mode::Retranscribe, {"Goodbye"}},
};

} // namespace

// One test per kind of job, so that shards share them out.
class RenamedAtEveryProgram : public RenamedFolder, public ::testing::WithParamInterface<RenamedJob>
{
};

// Renamed as each program of a job is about to start (the paths it was
// given are those of the old folder): the job follows the folder and ends
// as a job left alone ends.
TEST_P(RenamedAtEveryProgram, TheRunFollowsTheFolder)
{
    const RenamedJob &kind = GetParam();
    int row = 0;
    script(heard(kHello));
    // A run left alone gives the number of programs.
    QUuid probe;
    int programs = 0;
    if (kind.rerun) {
        probe = ready(QStringLiteral("Compte %1").arg(row));
        if (*kind.rerun == Mode::Retranscribe)
            script(heard({{" Goodbye", 0.1, 0.6, 0.95}}));
        programs = programsOf(probe, *kind.rerun);
    } else {
        int n = 0;
        const auto c = QObject::connect(&pipeline, &Pipeline::processStarting, &pipeline, [&n] { ++n; });
        probe = processed(QStringLiteral("Compte %1").arg(row), kind.source());
        QObject::disconnect(c);
        programs = n;
    }
    ASSERT_GE(programs, 2);
    for (int nth = 1; nth <= programs; ++nth) {
        SCOPED_TRACE("renamed as program " + std::to_string(nth) + " of " + std::to_string(programs) + " starts");
        ++row;
        // A re-run goes over the same item again, its folder renamed once more.
        const QUuid id = kind.rerun ? probe : queued(QStringLiteral("Projet %1").arg(row), kind.source());
        const QString old = store->projectFolder(projectId);
        const QString renamed = QDir(projects()).filePath(QStringLiteral("Renommé é %1").arg(row));
        renameAtProgram(nth, renamed);
        if (kind.rerun)
            enqueue(id, *kind.rerun);
        ASSERT_TRUE(waitIdle());
        unhook();
        ASSERT_TRUE(QFileInfo(renamed).isDir());
        const MediaItem m = item(id);
        EXPECT_EQ(m.status, S::Ready);
        EXPECT_EQ(m.errorMessage, std::nullopt);
        EXPECT_EQ(m.runKind, std::nullopt);
        EXPECT_EQ(wordTexts(m), kind.words);
        expectOneFolder(renamed, old, id);
        EXPECT_EQ(seen.toasts, QStringList{});
        EXPECT_EQ(seen.saveFailures, QStringList{});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfJob, RenamedAtEveryProgram, ::testing::ValuesIn(kRenamedJobs),
                         [](const ::testing::TestParamInfo<RenamedJob> &info) { return std::string(info.param.name); });

// Moved out of the projects folder during the transcription: nothing can
// find it, so the run says so in words, and once the user opened it again
// a new run finishes in it.
TEST_F(RenamedFolder, MovedWhereNothingFindsItTheRunSaysSoAndTheOpenedFolderTakesTheWork)
{
    ready(QStringLiteral("Compte"));
    const QUuid id = queued(QStringLiteral("Parti"));
    const QString old = store->projectFolder(projectId);
    const QString away = root->filePath(QStringLiteral("Ailleurs"));
    renameAtStatus(id, S::Transcribing, away);
    ASSERT_TRUE(waitIdle());
    unhook();
    const MediaItem m = item(id);
    EXPECT_EQ(m.status, S::Failed);
    const QString lost = QStringLiteral("its folder “%1” was moved, renamed or deleted; open it again with "
                                        "“Open Project…”")
                             .arg(old);
    EXPECT_EQ(m.errorMessage, ProcessingJob::folderLostMessage(lost));
    EXPECT_TRUE(m.errorMessage->startsWith("The project's folder was renamed or moved during processing"));
    EXPECT_FALSE(QFileInfo::exists(old)) << "made again";
    ProjectStore::waitForSaves();
    QCoreApplication::processEvents();
    EXPECT_FALSE(seen.saveFailures.isEmpty()); // the save told it too

    ASSERT_TRUE(store->openProjectFolder(away));
    enqueue(id, Mode::Full);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Ready) << item(id).errorMessage.value_or("").toStdString();
    ProjectStore::waitForSaves();
    const auto read = ProjectFolders::read(away).project;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->media.value(0).status, S::Ready);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(foldersHolding(projectId), QStringList{});
}

// Translated while the folder is renamed: the translation lands in the
// renamed folder, said as every translation is.
TEST_F(RenamedFolder, DuringATranslationTheResultLandsInTheRenamedFolder)
{
    const QUuid id = ready(QStringLiteral("Traduit"));
    const QString old = store->projectFolder(projectId);
    FakeEngine engine;
    engine.hold = true;
    TranslationController controller(*store, *settings, *toasts, engine);
    controller.start(projectId, id, QStringLiteral("fr"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.isHeld(); }, 120000));
    const QString renamed = rename(QStringLiteral("Traduit renommé"));
    engine.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isRunning(); }, 120000));
    EXPECT_EQ(controller.error(), std::nullopt);
    const MediaItem m = item(id);
    ASSERT_TRUE(m.transcript);
    EXPECT_EQ(m.transcript->translationLanguage, std::optional<QString>("fr"));
    expectOneFolder(renamed, old, id);
    EXPECT_EQ(seen.toasts, QStringList{"Translation finished"});
    EXPECT_EQ(seen.saveFailures, QStringList{});
}

// A clip of an item whose folder was renamed and not saved since, and one
// renamed while the save dialog is open: both read the proxy where it is
// now. Moved out of reach while the dialog is open: said in words.
TEST_F(RenamedFolder, AClipReadsTheProxyWhereTheFolderIsNow)
{
    const QUuid id = ready(QStringLiteral("Segments"));
    QString old = store->projectFolder(projectId);
    ClipExportState state;
    QStringList alerts;
    QStringList revealed;
    int row = 0;
    const auto services = [&](std::function<void()> inDialog) {
        ClipExporter::Services s;
        s.store = store.get();
        s.settings = settings.get();
        s.toasts = toasts.get();
        s.state = &state;
        s.choose = [&, inDialog](const MediaItem &, const QString &, bool) -> std::optional<ClipChoice> {
            if (inDialog)
                inDialog();
            return ClipChoice{root->filePath(QStringLiteral("clip%1.m4a").arg(++row)), false};
        };
        s.report.alert = [&](const QString &message) { alerts << message; };
        s.report.reveal = [&](const QString &path) { revealed << path; };
        return s;
    };
    const auto clip = [&](std::function<void()> inDialog) {
        const qsizetype before = alerts.size() + revealed.size();
        ClipExporter::run(projectId, item(id), 0.2, 1.5, services(std::move(inDialog)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() + revealed.size() > before; }, 120000));
    };

    // Renamed, no save since: the proxy is found.
    QString renamed = rename(QStringLiteral("Segments renommés"));
    clip({});
    EXPECT_EQ(alerts, QStringList{});
    EXPECT_EQ(revealed, QStringList{root->filePath("clip1.m4a")});
    EXPECT_GT(QFileInfo(revealed.value(0)).size(), 0);
    expectOneFolder(renamed, old, id);

    // Renamed while the user picks where the clip goes.
    old = renamed;
    clip([&] { renamed = rename(QStringLiteral("Segments encore")); });
    EXPECT_EQ(alerts, QStringList{});
    EXPECT_EQ(revealed.value(1), root->filePath("clip2.m4a"));
    expectOneFolder(renamed, old, id);

    // Moved where nothing finds it.
    clip([&] { rename(root->filePath(QStringLiteral("Ailleurs"))); });
    EXPECT_EQ(alerts, QStringList{ClipExportState::movedAwayMessage()});
    EXPECT_FALSE(QFileInfo::exists(root->filePath("clip3.m4a")));
    EXPECT_EQ(seen.toasts.filter("proxy"), QStringList{});
}

// A document exported while the folder is renamed under the dialog is
// written whole, and the project stays in its one folder.
TEST_F(RenamedFolder, ADocumentExportedAsTheFolderIsRenamed)
{
    const QUuid id = ready(QStringLiteral("Documents"));
    const QString old = store->projectFolder(projectId);
    QString renamed;
    QStringList alerts;
    TranscriptExporter::Services s;
    s.choosePath = [&](const QString &, ExportFormat) -> std::optional<QString> {
        renamed = rename(QStringLiteral("Documents renommés"));
        return root->filePath(QStringLiteral("texte.txt"));
    };
    s.alert = [&](const QString &message) { alerts << message; };
    s.toasts = toasts.get();
    ExportOptions options;
    options.format = ExportFormat::Txt;
    TranscriptExporter::exportTranscript(*store->project(projectId), {item(id)}, options, s);
    EXPECT_EQ(alerts, QStringList{});
    QFile text(root->filePath(QStringLiteral("texte.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("Hello there."));
    // An edit after the export is saved into the renamed folder.
    store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.transcript->paragraphs[0].words[0].text = "Hi"; });
    expectOneFolder(renamed, old, id);
    EXPECT_EQ(seen.toasts, QStringList{"Exported: texte.txt"});
    EXPECT_EQ(seen.saveFailures, QStringList{});
}
