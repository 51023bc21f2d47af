/*
 * Builds the shared harness for processing jobs. SetUp wires a ProjectStore and a Pipeline to each
 * other on a temporary root, installs a ProcessingJob as the pipeline's body, and records each
 * item's status changes in m_statuses. TearDown waits for the queue before it restores the
 * scripted recogniser's variable. Tests add items with addAudio, which queues a full job, or with
 * addProcessed, which copies one voice processed once per program. They then wait with waitIdle
 * and read the results through item, statuses and filesIn. HeldProxy and the free helpers work on
 * files and PATH beside the fixture.
 */
#include "JobFixture.h"

#include "RealEngines.h"
#include "TestMedia.h"
#include "WidgetParts.h"
#include "pipeline/MediaProbe.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <QCoro/QCoroTask>

// Three tokens: the low p of 0.2 on " there" is the word the job tests find marked uncertain, and
// the "." joins the word before it, so the transcript reads as two words.
const QList<std::tuple<QString, double, double, double>> kHello{
    {" Hello", 0.1, 0.5, 0.9}, {" there", 0.5, 0.9, 0.2}, {".", 0.9, 1.0, 0.3}};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Short-circuits: the write runs only when the file opened, and a partial write of fewer than
    // bytes.size() bytes returns false before the flush.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

::testing::AssertionResult HeldProxy::install(const QString &folder)
{
    // The wrapper execs this path, so the real ffmpeg must be looked up before PATH is changed;
    // afterwards the lookup would find the wrapper itself.
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (real.isEmpty())
        return ::testing::AssertionFailure() << "no ffmpeg on PATH";
    const QString bin = QDir(folder).filePath(QStringLiteral("bin"));
    if (!QDir().mkpath(bin))
        return ::testing::AssertionFailure() << "cannot make " << bin.toStdString();
    // A file whose existence releases the held runs; open() creates it.
    m_gate = QDir(folder).filePath(QStringLiteral("proxy-may-start"));
    // Only runs whose arguments contain "partial-proxy" poll every 0.05 s for the gate. Every
    // other run, such as the working WAV's, execs the real ffmpeg at once with its arguments
    // unchanged.
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "case \"$*\" in *partial-proxy*)\n"
                                          "  while [ ! -e '%1' ]; do sleep 0.05; done;;\n"
                                          "esac\n"
                                          "exec '%2' \"$@\"\n")
                               .arg(m_gate, real);
    const QString wrapper = QDir(bin).filePath(QStringLiteral("ffmpeg"));
    if (!writeFile(wrapper, script.toUtf8()))
        return ::testing::AssertionFailure() << "cannot write " << wrapper.toStdString();
    // Without the owner's execute bit the shell could not run the wrapper found on PATH.
    QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner);
    // PATH is saved and m_installed set only here, so restorePath puts PATH back only after an
    // install got this far.
    m_path = qgetenv("PATH");
    m_installed = true;
    // Prefixing the bin folder makes the wrapper come before any other ffmpeg on PATH for
    // processes started from now on.
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
    return ::testing::AssertionSuccess();
}

void HeldProxy::open()
{
    // Before install() there is no gate path, so the destructor's call then does nothing.
    if (!m_gate.isEmpty())
        writeFile(m_gate, {});
}

void HeldProxy::restorePath()
{
    if (m_installed)
        qputenv("PATH", m_path);
    // Cleared so that a second call, such as the destructor's after an explicit one, leaves PATH
    // alone.
    m_installed = false;
}

QStringList wordTexts(const MediaItem &m)
{
    QStringList out;
    // An item with no transcript yields an empty list.
    if (m.transcript)
        for (const Paragraph &p : m.transcript->paragraphs)
            for (const Word &w : p.words)
                out << w.text;
    return out;
}

QString mediaFolder()
{
    return TestMedia::sharedDir();
}

QString devModel()
{
    return QDir(QStringLiteral(PALOMET_DEV_TOOLS_DIR)).filePath(QStringLiteral("models/ggml-tiny.bin"));
}

void JobFixture::SetUp()
{
    // Fixes the interface language to English so message texts compare in English; it is reset
    // last in TearDown.
    m_language = std::make_unique<LanguageGuard>(QStringLiteral("en"));
    // The old value is kept and the variable cleared, so no script from the environment or an
    // earlier test reaches this test's jobs until script() sets one.
    m_oldScript = qgetenv("PL_STANDIN_SCRIPT");
    qunsetenv("PL_STANDIN_SCRIPT");
    root = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(root->isValid());
    settings = std::make_unique<Settings>(root->filePath(QStringLiteral("settings.ini")));
    store = std::make_unique<ProjectStore>(root->path(), *settings);
    toasts = std::make_unique<ToastCenter>();
    // The store and the pipeline point at each other: adding media to the store queues a job, and
    // the pipeline reads items from the store.
    store->setJobQueue(&pipeline);
    pipeline.setStore(store.get());
    model = ActiveModel{devModel(), QStringLiteral("tiny")};
    ProcessingJob::Options options;
    options.settings = settings.get();
    // The job gets its model through this lambda, which ignores its argument and returns the
    // fixture's current `model`. A test that resets or replaces `model` therefore changes what
    // later jobs use.
    options.model = [this](const std::optional<QString> &) { return model; };
    // Parented to the pipeline, which deletes it with itself.
    job = new ProcessingJob(pipeline, *store, *toasts, options, &pipeline);
    pipeline.setJobBody([this](Pipeline::Job j) { return job->process(j); });
    // Appends the item's status only when it differs from the last one seen, so progress ticks
    // within one status leave a single entry; an item no longer in the store is skipped.
    QObject::connect(store.get(), &ProjectStore::mediaChanged, store.get(), [this](const QUuid &p, const QUuid &m) {
        const auto media = store->media(p, m);
        if (!media)
            return;
        QList<MediaStatus> &seen = m_statuses[m];
        if (seen.isEmpty() || seen.last() != media->status)
            seen.append(media->status);
    });
    projectId = store->createProject(QStringLiteral("Interviews")).id;
}

void JobFixture::TearDown()
{
    // Waits first, so no job is still running while the script variable and the language are
    // restored.
    EXPECT_TRUE(waitIdle());
    // A null saved value stands for a variable that was unset at SetUp, so it is removed rather
    // than set to empty.
    if (m_oldScript.isNull())
        qunsetenv("PL_STANDIN_SCRIPT");
    else
        qputenv("PL_STANDIN_SCRIPT", m_oldScript);
    m_language.reset();
}

JobFixture::Properties JobFixture::openProperties(const QUuid &media)
{
    Properties p;
    p.editor = std::make_unique<EditorController>(*store, *settings);
    // The model list offered to the sheet is a fixed single name, not the installed models.
    p.sheet = std::make_unique<PropertiesSheet>(
        projectId, media,
        PropertiesModel::Services{*store, pipeline, *p.editor, *toasts, *settings,
                                  [] { return QStringList{QStringLiteral("ggml-base.bin")}; }});
    p.sheet->show();
    // A window that is not exposed is a recorded failure, not a fatal one; the sheet is returned
    // either way.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(p.sheet.get()));
    return p;
}

::testing::AssertionResult JobFixture::retranscribe(PropertiesSheet &sheet)
{
    clickNamed(sheet, "retranscribe");
    // The retranscription must ask first; with no alert after the click, the result fails and
    // nothing more is clicked.
    if (!sheet.alert())
        return ::testing::AssertionFailure() << "Retranscrire asked no confirmation";
    auto *confirm = sheet.alert()->findChild<QPushButton *>(QStringLiteral("confirm"));
    if (!confirm)
        return ::testing::AssertionFailure() << "the confirmation has no confirm button";
    QTest::mouseClick(confirm, Qt::LeftButton);
    return ::testing::AssertionSuccess();
}

QUuid JobFixture::addAudio(const QString &source, qint64 speakerCount, const QString &language)
{
    // Blocks until the probe coroutine ends, so the item carries real stream info before it is
    // added.
    const MediaProbe::Result probed = QCoro::waitFor(MediaProbe::probe(source));
    MediaItem item;
    item.name = QFileInfo(source).completeBaseName();
    item.sourcePath = source;
    item.info = probed.info;
    EXPECT_FALSE(probed.info.audioStreams.isEmpty());
    // With no audio stream the expectation fails, but the item is still added with default audio
    // fields.
    if (!probed.info.audioStreams.isEmpty()) {
        item.audio.channelsInStream = probed.info.audioStreams.first().channels;
        item.audio.codec = probed.info.audioStreams.first().codec;
    }
    item.audio.streamOrdinal = 0;
    item.audio.label = QStringLiteral("Stream 1");
    item.rate = FrameRate{25, 1, false};
    item.startTimecode = QStringLiteral("00:00:00:00");
    item.requestedLanguage = language;
    item.speakerCount = speakerCount;
    // proxy.mov when the probe found a video codec, proxy.m4a otherwise.
    item.proxyFileName = probed.info.videoCodec ? QStringLiteral("proxy.mov") : QStringLiteral("proxy.m4a");
    store->addMedia(item, projectId);
    // Set after addMedia and overwriting anything recorded during the add, so every list starts at
    // Queued.
    m_statuses[item.id] = {MediaStatus::Queued};
    return item.id;
}

namespace {

// The voice processed once, in a store of its own: the item as it was left,
// and a copy of its working folder.
struct ProcessedVoice {
    // The store's record of the voice after its one full job.
    MediaItem item;
    // Outlives the fixture that made it, so the copied working files stay on disk for the whole
    // program.
    std::unique_ptr<QTemporaryDir> folder;
};

// A fixture of its own makes it, outside any one test's store.
class VoiceProcessing : public JobFixture
{
public:
    // Runs one whole fixture lifetime by hand: SetUp, a scripted full job on the voice, a copy of
    // its working folder into a folder that outlives the fixture, then TearDown.
    ProcessedVoice make()
    {
        ProcessedVoice made;
        SetUp();
        script(heard(kHello));
        const QUuid id = addAudio(TestMedia::voice(mediaFolder()));
        EXPECT_TRUE(waitIdle());
        made.item = item(id);
        EXPECT_EQ(made.item.status, MediaStatus::Ready) << made.item.errorMessage.value_or("").toStdString();
        made.folder = std::make_unique<QTemporaryDir>();
        EXPECT_TRUE(copyFiles(mediaDir(id), made.folder->path()));
        TearDown();
        return made;
    }

private:
    // Required because Test declares TestBody pure; this fixture is never run as a test.
    void TestBody() override {}
};

} // namespace

bool copyFiles(const QString &from, const QString &to)
{
    const QDir source(from);
    bool copied = true;
    // Plain files only, hidden ones included; subfolders such as pieces are not copied.
    for (const QString &name : source.entryList(QDir::Files | QDir::Hidden))
        copied = QFile::copy(source.filePath(name), QDir(to).filePath(name)) && copied;
    return copied;
}

QUuid JobFixture::addProcessed()
{
    // A function-local static: the voice is processed on the first call in the program, and every
    // later call reuses the same record and folder.
    static const ProcessedVoice voice = VoiceProcessing().make();
    // If that single run failed, every later call fails here too rather than copying a broken
    // item.
    if (voice.item.status != MediaStatus::Ready) {
        ADD_FAILURE() << "the voice could not be processed";
        return {};
    }
    MediaItem copy = voice.item;
    // A fresh id gives each call a record and working folder of its own.
    copy.id = QUuid::createUuid();
    // Added without a job: it is ready.
    store->setJobQueue(nullptr);
    // The queue is detached only around this add and is restored at once, so later enqueues still
    // reach the pipeline.
    store->addMedia(copy, projectId);
    store->setJobQueue(&pipeline);
    EXPECT_TRUE(copyFiles(voice.folder->path(), mediaDir(copy.id)));
    // On disk as a processed item is once its job is over: a test that moves
    // the folder next finds it followed, as after processing.
    EXPECT_EQ(store->saveAllAndWait(), QList<QUuid>{});
    // The history starts at Ready, as clearStatuses would leave it.
    m_statuses[copy.id] = {MediaStatus::Ready};
    return copy.id;
}

bool JobFixture::waitIdle(int seconds)
{
    return QTest::qWaitFor([this] { return !pipeline.isActive(); }, std::max(seconds, 300) * 1000);
}

MediaItem JobFixture::item(const QUuid &media) const
{
    // A missing item is a failed expectation and yields a default MediaItem, so the caller goes on
    // rather than crashing.
    const auto found = store->media(projectId, media);
    EXPECT_TRUE(found.has_value());
    return found.value_or(MediaItem{});
}

QString JobFixture::mediaDir(const QUuid &media) const
{
    return store->mediaDir(projectId, media);
}

QList<MediaStatus> JobFixture::statusesBesideProxy(const QUuid &media) const
{
    QList<MediaStatus> out;
    // Drops a Proxy entry only when it comes right after Transcribing or Diarizing. Queued, Proxy,
    // Transcribing, Proxy, Diarizing, Ready becomes Queued, Proxy, Transcribing, Diarizing, Ready;
    // the first Proxy, after Queued, stays.
    for (const MediaStatus status : m_statuses.value(media)) {
        const bool afterText =
            !out.isEmpty() && (out.last() == MediaStatus::Transcribing || out.last() == MediaStatus::Diarizing);
        if (!(status == MediaStatus::Proxy && afterText))
            out.append(status);
    }
    return out;
}

void JobFixture::clearStatuses(const QUuid &media)
{
    // Leaves only the current status, so for a ready item a later job's list reads Ready, Queued,
    // and so on.
    m_statuses[media] = {item(media).status};
}

void JobFixture::script(const QJsonObject &entry)
{
    const QString path = root->filePath(QStringLiteral("script.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The entry sits under the key "*" of one JSON object; the file is rewritten on each call, so
    // the last script wins.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("*"), entry}}).toJson());
    file.close();
    // Jobs started from now read this file; TearDown restores the variable's earlier value.
    qputenv("PL_STANDIN_SCRIPT", QFile::encodeName(path));
}

QJsonObject JobFixture::heard(const QList<std::tuple<QString, double, double, double>> &tokens,
                              const QString &language, double probability)
{
    QJsonArray list;
    // Each tuple becomes one token object, and all of them go into a single segment.
    for (const auto &[text, start, end, p] : tokens)
        list.append(QJsonObject{{"text", text}, {"start", start}, {"end", end}, {"p", p}});
    return {{"language", language},
            {"languageProbability", probability},
            {"segments", QJsonArray{QJsonObject{{"tokens", list}}}}};
}

QStringList JobFixture::filesIn(const QUuid &media, const QString &prefix) const
{
    QStringList names = QDir(mediaDir(media)).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                        QDir::Name);
    // An empty prefix keeps every entry. Otherwise the prefix is escaped, so characters such as
    // "." match literally, and anchored at the start of the name.
    if (!prefix.isEmpty())
        names = names.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    return names;
}

QString JobFixture::damagedModel(const QString &name, const std::function<void(QByteArray &)> &damage, QString &why)
{
    // An empty `why` means the real engines are present; otherwise it carries the reason, and the
    // caller skips.
    why = RealEngines::missing();
    if (!why.isEmpty())
        return {};
    const QString scripted = RealEngines::scriptedModel(QString(), &why);
    if (scripted.isEmpty())
        return {};
    QFile file(scripted);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    damage(bytes);
    // An ASSERT inside the damage lambda only returns from the lambda, so the fatal failure is
    // checked here before a half-damaged file is written.
    if (::testing::Test::HasFatalFailure())
        return {};
    // Written under the root, so the file goes away with the test's temporary folder.
    const QString damaged = root->filePath(name);
    QFile out(damaged);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_EQ(out.write(bytes), bytes.size());
    out.close();
    return damaged;
}
