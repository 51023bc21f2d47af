// Every writer on a full disk, for real: the writer runs in a child process
// under a file-size limit (SIGXFSZ ignored, so writes fail with EFBIG as they
// would with ENOSPC). It must report the failure with its cause, and leave
// the earlier file byte for byte as it was, with no temporary file beside it.

#include "SmallDisk.h"
#include "LanguageGuard.h"
#include "SampleMedia.h"
#include "base/L.h"
#include "base/Settings.h"
#include "export/TranscriptExport.h"
#include "model/Errors.h"
#include "model/Json.h"
#include "model/ProjectStore.h"
#include "pipeline/ModelManager.h"
#include "pipeline/SpeechDetection.h"
#include "pipeline/Wav.h"
#include "ui/windows/HelpModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t kLimit = 8192; // bytes any file of the child may reach

const char *const kWriterVariable = "PALOMET_FULLDISK_WRITER";
const char *const kTargetVariable = "PALOMET_FULLDISK_TARGET";

MediaItem longMedia(int words)
{
    MediaItem m = sampleMedia(MediaStatus::Ready, true, words);
    m.info.duration = words;
    m.speakers << Speaker{QStringLiteral("S1"), QStringLiteral("Locuteur 1"), 0};
    return m;
}

Project projectWith(int words)
{
    Project p;
    p.name = QStringLiteral("Projet");
    p.created = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    p.modified = p.created;
    p.media << longMedia(words);
    return p;
}

QString exportTo(ExportFormat format, const QString &path)
{
    const Project project = projectWith(2000);
    ExportOptions options;
    options.format = format;
    try {
        TranscriptExport::write(project, project.media, options, path);
    } catch (const ToolError &e) {
        return e.message();
    }
    return {};
}

// The project's folder holds a good document; two changes are saved under
// the limit (the second one would rotate a cut first one into the backup).
QString saveProject(const QString &document)
{
    const QString folder = QFileInfo(document).absolutePath();
    const QString dataRoot = QFileInfo(QFileInfo(folder).absolutePath()).absolutePath();
    // The project's own folder: <data root>/Projects/<ID>.
    Settings settings(QDir(dataRoot).filePath(QStringLiteral("settings.conf")));
    ProjectStore store(dataRoot, settings);
    if (store.projects().size() != 1)
        return QStringLiteral("not loaded");
    const Project p = store.projects().first();
    QSignalSpy failed(&store, &ProjectStore::saveFailed);
    QString reason;
    for (int round = 0; round < 2; ++round) {
        // About 12 KB: a document that stays whole in Qt's write buffer.
        store.mutateMedia(p.id, p.media.first().id, false, [round](MediaItem &m) {
            m = longMedia(110 + round);
        });
        ProjectStore::waitForSaves();
        QCoreApplication::processEvents();
    }
    if (failed.size() != 2)
        return {};
    return failed.last().at(1).toString();
}

// The picked file lies in "source" beside the models folder.
QString pickedModel(const QString &model)
{
    return QDir::cleanPath(QFileInfo(model).absolutePath() + QStringLiteral("/../source/") + QFileInfo(model).fileName());
}

QString installModel(const QString &model)
{
    const QString picked = pickedModel(model);
    ModelManager::Options options;
    options.folder = QFileInfo(model).absolutePath();
    options.catalog = ModelManager::catalog();
    // A small file stands for the model: the catalogue gives its size.
    for (WhisperModelInfo &row : options.catalog)
        if (row.id == QFileInfo(model).fileName())
            row.bytes = QFileInfo(picked).size();
    ModelManager manager(options);
    manager.installFromFile(picked);
    return manager.lastError();
}

QString exportManual(const QString &path)
{
    const HelpModel::Export result = HelpModel(HelpModel::defaultHelpDir()).exportPDF(path);
    return result.ok ? QString() : result.error;
}

// A table of remembered project folders too large for the room left.
QString writeSettings(const QString &path)
{
    Settings settings(path);
    QString reason;
    QObject::connect(&settings, &Settings::writeFailed, [&reason](const QString &r) { reason = r; });
    QVariantMap locations;
    for (int i = 0; i < 200; ++i)
        locations.insert(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("/media/disk/projet-%1").arg(i));
    settings.setProjectLocations(QStringLiteral("/home/user/Palomet/Projects"), locations);
    if (reason.isEmpty() && settings.sync())
        return {};
    return reason.isEmpty() ? QStringLiteral("sync failed without a reason") : reason;
}

// The speech-only file and its pieces for a minute of speech, from the
// working audio beside `folder`, into `folder`.
QString writeSpeechPieces(const QString &folder)
{
    const QString source = QDir(folder).filePath(QStringLiteral("../audio16k.wav"));
    const QList<QualityControl::Region> regions{{0.5, 9}, {10, 19.5}, {21, 40}, {41, 59.5}};
    const QList<QList<QualityControl::Region>> groups = QualityControl::pieces(regions, 10.0);
    QStringList paths;
    for (qsizetype i = 0; i < groups.size(); ++i)
        paths << QDir(folder).filePath(QStringLiteral("pieces/piece%1.wav").arg(i, 5, 10, QLatin1Char('0')));
    try {
        QualityControl::writeSpeechWavs(source, regions, QDir(folder).filePath(QStringLiteral("speech16k.wav")),
                                        groups, paths);
    } catch (const ToolError &e) {
        return e.message();
    }
    return {};
}

struct Writer {
    const char *name;
    const char *file; // the earlier file, in the target folder
    std::function<QString(const QString &)> write;
};

const QList<Writer> &writers()
{
    static const QList<Writer> rows{
        {"text", "entretien_transcription.txt", [](const QString &p) { return exportTo(ExportFormat::Txt, p); }},
        {"docx", "entretien_transcription.docx", [](const QString &p) { return exportTo(ExportFormat::Docx, p); }},
        {"pdf", "entretien_transcription.pdf", [](const QString &p) { return exportTo(ExportFormat::Pdf, p); }},
        {"project", "project.json", saveProject},
        {"model", "ggml-tiny.bin", installModel},
        {"manual", "manual.pdf", exportManual},
        {"settings", "Palomet.conf", writeSettings},
    };
    return rows;
}

// Run by the test below in a child process, under the limit.
TEST(FullDisk, DISABLED_Child)
{
    const QString name = qEnvironmentVariable(kWriterVariable);
    if (name.isEmpty())
        GTEST_SKIP() << "run by FullDisk.EveryWriterFailsLoudlyAndKeepsTheEarlierFile";
    Settings::shared().setValue(QStringLiteral("uiLanguage"), qEnvironmentVariable("PALOMET_FULLDISK_LANGUAGE"));
    if (name == QLatin1String("speech")) {
        // On one line: the result is read up to the line's end.
        const QString error = writeSpeechPieces(qEnvironmentVariable(kTargetVariable)).replace(u'\n', u' ');
        std::printf("RESULT %s\n", error.isEmpty() ? "ok" : qPrintable(QStringLiteral("error ") + error));
        std::fflush(stdout);
        return;
    }
    for (const Writer &writer : writers())
        if (name == QLatin1String(writer.name)) {
            const QString error = writer.write(qEnvironmentVariable(kTargetVariable));
            std::printf("RESULT %s\n", error.isEmpty() ? "ok" : qPrintable(QStringLiteral("error ") + error));
            std::fflush(stdout);
            return;
        }
    FAIL() << "unknown writer";
}

struct Outcome {
    QString result;
    QString log;
};

Outcome runChild(const Writer &writer, const QString &target, const QString &language)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWriterVariable), QString::fromLatin1(writer.name));
    env.insert(QString::fromLatin1(kTargetVariable), target);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QStringList arguments{QStringLiteral("--gtest_filter=FullDisk.DISABLED_Child"),
                          QStringLiteral("--gtest_also_run_disabled_tests")};
    if (!language.isEmpty())
        env.insert(QStringLiteral("PALOMET_FULLDISK_LANGUAGE"), language);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(120000))
        return {QStringLiteral("timeout"), {}};
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("RESULT "));
    const QString log = out + QString::fromUtf8(child.readAllStandardError());
    if (at < 0)
        return {QStringLiteral("no result"), log};
    return {out.mid(at + 7).section(QLatin1Char('\n'), 0, 0), log};
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The earlier file of each writer, as a previous run would have left it.
void placeEarlier(const Writer &writer, const QString &target)
{
    if (QLatin1String(writer.name) == QLatin1String("project")) {
        const QString dataRoot = QFileInfo(target).absolutePath();
        Settings settings(QDir(dataRoot).filePath(QStringLiteral("settings.conf")));
        ProjectStore store(dataRoot, settings);
        // Each change written before the next: a write still waiting would
        // take the next change with it, and leave no backup behind.
        const Project p = store.createProject(QStringLiteral("Projet"));
        ProjectStore::waitForSaves();
        store.addMedia(longMedia(3), p.id);
        ProjectStore::waitForSaves();
        store.renameProject(p.id, QStringLiteral("Projet bien enregistré"));
        ProjectStore::waitForSaves();
        QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall);
        const QString folder = store.projectFolder(p.id);
        ASSERT_TRUE(ProjectFolders::decode(bytesOf(QDir(folder).filePath(QStringLiteral("project.backup.json")))));
        return;
    }
    if (QLatin1String(writer.name) == QLatin1String("model")) {
        const QString picked = pickedModel(target);
        QDir().mkpath(QFileInfo(picked).absolutePath());
        QFile source(picked);
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(QByteArrayLiteral("lmgg") + QByteArray(64 * 1024, 'm')); // a ggml header
    }
    if (QLatin1String(writer.name) == QLatin1String("settings")) {
        Settings settings(target);
        settings.setValue(QStringLiteral("uiLanguage"), QStringLiteral("en"));
        settings.setValue(QStringLiteral("lastProject"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("the earlier file, which a failed write must leave as it is\n").repeated(20));
}

TEST(FullDisk, EveryWriterFailsLoudlyAndKeepsTheEarlierFile)
{
    for (const Writer &writer : writers()) {
        for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
            SCOPED_TRACE(std::string(writer.name) + " " + language.toStdString());
            QTemporaryDir dir;
            // A project's document lies in <data root>/Projects/<ID>; the
            // folder gets its real name once the project exists.
            const bool isProject = QLatin1String(writer.name) == QLatin1String("project");
            QString target = isProject ? dir.filePath(QStringLiteral("data/placeholder"))
                                       : dir.filePath(QStringLiteral("out/") + QString::fromLatin1(writer.file));
            placeEarlier(writer, target);
            if (isProject) {
                const QDir projects(dir.filePath(QStringLiteral("data/Projects")));
                target = projects.filePath(projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot).first()
                                           + QStringLiteral("/project.json"));
            }
            const QString folder = QFileInfo(target).absolutePath();
            const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            const QByteArray earlier = bytesOf(target);
            ASSERT_GT(earlier.size(), 0);

            const Outcome outcome = runChild(writer, target, language);

            const QString cause = language == QLatin1String("fr") ? QStringLiteral("disque plein")
                                                                   : QStringLiteral("disk full");
            EXPECT_TRUE(outcome.result.startsWith(QStringLiteral("error "))) << qPrintable(outcome.log);
            EXPECT_TRUE(outcome.result.contains(cause)) << qPrintable(outcome.result);
            EXPECT_EQ(bytesOf(target), earlier);
            const QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            if (isProject) {
                Settings settings(dir.filePath(QStringLiteral("data/settings.conf")));
                ProjectStore reloaded(dir.filePath(QStringLiteral("data")), settings);
                ASSERT_EQ(reloaded.projects().size(), 1);
                EXPECT_EQ(reloaded.projects().first().name, QStringLiteral("Projet bien enregistré"));
                EXPECT_TRUE(ProjectFolders::decode(bytesOf(QDir(folder).filePath(QStringLiteral("project.backup.json")))));
            }
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace

namespace {

// A disk that fills up while the speech pieces are written: a small tmpfs when
// the test may mount one, else the file-size limit of the other writers.
class SpeechOnAFullDisk : public ::testing::Test
{
protected:
    void TearDown() override { m_disk.unmount(); }
    bool mountSmallDisk(const QString &folder) { return m_disk.mount(folder, QStringLiteral("size=512k")); }

private:
    SmallDisk m_disk;
};

TEST_F(SpeechOnAFullDisk, ThePiecesSayTheDiskIsFull)
{
    QTemporaryDir dir;
    // A minute of working audio (1.9 MB), on a disk with room.
    std::vector<qint16> samples(60 * 16000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16((i * 37) % 20000 - 10000);
    QualityControl::writeSpeechWav(samples, {{0, 60}}, dir.filePath(QStringLiteral("audio16k.wav")));
    const QString folder = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const bool tmpfs = mountSmallDisk(folder);
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("pieces"))));

    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        QString error;
        if (tmpfs) {
            LanguageGuard guard(language);
            error = writeSpeechPieces(folder);
        } else {
            const Outcome outcome = runChild(Writer{"speech", "", {}}, folder, language);
            ASSERT_TRUE(outcome.result.startsWith(QStringLiteral("error "))) << qPrintable(outcome.log);
            error = outcome.result.mid(6);
        }
        const bool french = language == QLatin1String("fr");
        // The disk is named by the folder of the file that did not fit.
        const QRegularExpression lead(
            QRegularExpression::escape(french ? QStringLiteral("Le disque qui contient « ") + folder
                                              : QStringLiteral("The disk holding \"") + folder)
            + (french ? QStringLiteral("(/pieces)? » est plein") : QStringLiteral("(/pieces)?\" is full")));
        EXPECT_EQ(error.indexOf(lead), 0) << qPrintable(error);
        EXPECT_TRUE(error.contains(french ? QStringLiteral("disque plein") : QStringLiteral("disk full")))
            << qPrintable(error);
        // What was written before the disk filled up is whole; the cut file is gone.
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            EXPECT_TRUE(Wav::isWhole(file)) << qPrintable(file);
        }
    }
}

} // namespace
