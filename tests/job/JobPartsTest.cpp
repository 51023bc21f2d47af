/*
 * Unit tests of ProcessingJob's static helpers, run without a store or a pipeline. They cover the
 * cleanup of a working folder under PL_KEEP, the choice of a model among installed files and
 * application copies, and the backup file name and extraction arguments.
 */
#include "pipeline/ProcessingJob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString &path)
{
    // Parent folders are made first, so nested names such as pieces/piece00000.wav work; the file
    // is left empty.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Restores PL_KEEP as it was.
struct KeepGuard {
    // The value and whether the variable is set are both kept, because an empty PL_KEEP still
    // counts as set.
    QByteArray old = qgetenv("PL_KEEP");
    bool had = qEnvironmentVariableIsSet("PL_KEEP");
    ~KeepGuard()
    {
        if (had)
            qputenv("PL_KEEP", old);
        else
            qunsetenv("PL_KEEP");
    }
};

} // namespace

TEST(Cleanup, RemovesTheIntermediateAudioUnlessKept)
{
    KeepGuard guard;
    QTemporaryDir dir;
    const QStringList all{".proxy-complete", "audio16k.wav", "pieces", "proxy.mov", "speech16k.wav",
                          "transcript-before-2025-03-04T09-05-07Z.json", "whisper.json"};
    for (const char *name : {"audio16k.wav", "speech16k.wav", "whisper.json", "proxy.mov", ".proxy-complete",
                             "transcript-before-2025-03-04T09-05-07Z.json", "pieces/piece00000.wav",
                             "pieces/piece00000.wav.json"})
        touch(dir.filePath(QString::fromUtf8(name)));

    qputenv("PL_KEEP", ""); // present, even empty, keeps everything
    ProcessingJob::cleanup(dir.path());
    // Nothing was removed: the listing still matches all seven entries.
    EXPECT_EQ(entries(dir.path()), all);

    qunsetenv("PL_KEEP");
    ProcessingJob::cleanup(dir.path());
    // Without PL_KEEP, both working WAVs, whisper.json and the pieces folder are removed, while
    // the proxy, its marker and the backup stay.
    EXPECT_EQ(entries(dir.path()),
              (QStringList{".proxy-complete", "proxy.mov", "transcript-before-2025-03-04T09-05-07Z.json"}));
    ProcessingJob::cleanup(dir.path()); // missing files are skipped
}

TEST(ModelChoice, FallsBackToAnyApplicationCopy)
{
    QTemporaryDir models, copies;
    const QStringList copyFolders{copies.path()};
    const QString wanted = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    // Neither folder holds a model yet, so there is no choice at all.
    EXPECT_FALSE(ProcessingJob::chooseModel(wanted, models.path(), copyFolders).has_value());

    touch(copies.filePath("ggml-tiny.bin"));
    // The wanted model is absent, so a copy in an application folder is taken, with the short name
    // tiny.
    EXPECT_EQ(ProcessingJob::chooseModel(wanted, models.path(), copyFolders),
              (ActiveModel{copies.filePath("ggml-tiny.bin"), "tiny"}));
    // An empty file is no installed model; a whole one comes first.
    touch(models.filePath("ggml-base.bin"));
    EXPECT_EQ(ProcessingJob::chooseModel(wanted, models.path(), copyFolders),
              (ActiveModel{copies.filePath("ggml-tiny.bin"), "tiny"}));
    QFile base(models.filePath("ggml-base.bin"));
    // Resized to the catalog's exact byte count but all zeros, which shows that the size alone
    // does not make a model.
    ASSERT_TRUE(base.open(QIODevice::ReadWrite) && base.resize(ModelManager::catalogRow("ggml-base.bin")->bytes));
    // Zeros of the whole size are no model either; the ggml magic makes one.
    EXPECT_EQ(ProcessingJob::chooseModel(wanted, models.path(), copyFolders),
              (ActiveModel{copies.filePath("ggml-tiny.bin"), "tiny"}));
    ASSERT_EQ(base.write("lmgg"), 4);
    base.close();
    // With the magic at the start, the installed file is chosen over the application copy, though
    // it is not the wanted model.
    EXPECT_EQ(ProcessingJob::chooseModel(wanted, models.path(), copyFolders),
              (ActiveModel{models.filePath("ggml-base.bin"), "base"}));
}

TEST(JobFiles, BackupNameAndExtractionArguments)
{
    const QDateTime t(QDate(2025, 3, 4), QTime(9, 5, 7), Qt::UTC);
    EXPECT_EQ(ProcessingJob::backupName(t), "transcript-before-2025-03-04T09-05-07Z.json");
    // Input and output carry the file: prefix; the first audio stream is mapped and converted to
    // mono 16 kHz 16-bit PCM, and -y overwrites any existing output.
    EXPECT_EQ(ProcessingJob::extractionArguments("/w/proxy.mov", "/w/audio16k.wav"),
              (QStringList{"-hide_banner", "-nostdin", "-y", "-i", "file:/w/proxy.mov", "-map", "0:a:0", "-ac", "1",
                           "-ar", "16000", "-c:a", "pcm_s16le", "file:/w/audio16k.wav"}));
}
