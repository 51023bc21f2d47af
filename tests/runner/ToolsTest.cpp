/*
 * Checks how tools and data files are found, plus two fixed host settings. The ToolsFind fixture
 * builds four empty folders in a temporary directory and points PATH at only one of them while a
 * test runs. Each test places files, then asks Tools::find for a name, and the expected results
 * give the search order: the install folders in the order passed, then PATH by file name for
 * executables, then the development folder. When nothing matches, the first install path comes
 * back even though it does not exist. The plain Tools tests pin the performance-core rule and the
 * burn-in font path.
 */
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Four folders standing in for lib/palomet, share/palomet, a PATH entry and
// the development tools folder; PATH holds only the third while a test runs.
class ToolsFind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char *name : {"lib", "share", "path", "dev"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(name)));
        savedPath = qgetenv("PATH");
        // Only the "path" folder is searched, so tools installed on the machine cannot win a
        // lookup.
        qputenv("PATH", dir("path").toLocal8Bit());
    }
    // gtest runs TearDown even after a failed assertion, so the saved PATH is put back.
    void TearDown() override { qputenv("PATH", savedPath); }

    QString dir(const char *name) const { return QDir(root.path()).filePath(QString::fromLatin1(name)); }
    QString make(const QString &path, bool executable)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    QString find(const QString &name, const QString &devRel)
    {
        // The name is tried in lib, then in share; devRel is joined only to the dev folder, as the
        // expected paths show.
        return Tools::find(name, devRel, {dir("lib"), dir("share")}, dir("dev"));
    }

    QTemporaryDir root;
    QByteArray savedPath;
};

} // namespace

TEST_F(ToolsFind, NothingFoundGivesTheFirstInstallCandidate)
{
    // No file exists anywhere, yet lib/whisper-cli is returned.
    EXPECT_EQ(find("whisper-cli", "bin/whisper-cli"), dir("lib") + "/whisper-cli");
}

TEST_F(ToolsFind, InstallFoldersComeFirstInOrder)
{
    make(dir("dev") + "/bin/ffmpeg", true);
    make(dir("path") + "/ffmpeg", true);
    // With dev, PATH and share all holding ffmpeg, share wins; creating the lib copy then takes
    // over.
    const QString shared = make(dir("share") + "/ffmpeg", true);
    EXPECT_EQ(find("ffmpeg", "bin/ffmpeg"), shared);
    const QString lib = make(dir("lib") + "/ffmpeg", true);
    EXPECT_EQ(find("ffmpeg", "bin/ffmpeg"), lib);
}

TEST_F(ToolsFind, PathByFileNameBeforeTheDevelopmentTree)
{
    make(dir("dev") + "/sherpa/diar/sherpa-onnx-offline-speaker-diarization", true);
    const QString onPath = make(dir("path") + "/sherpa-onnx-offline-speaker-diarization", true);
    EXPECT_EQ(find("diar/sherpa-onnx-offline-speaker-diarization",
                   "sherpa/diar/sherpa-onnx-offline-speaker-diarization"),
              onPath);
}

TEST_F(ToolsFind, DataFilesNeverComeFromPath)
{
    make(dir("path") + "/segmentation.onnx", false);
    const QString dev = make(dir("dev") + "/sherpa/diar/segmentation.onnx", false);
    // The non-executable file on PATH is passed over, so the dev copy wins; once that copy is
    // removed, the lookup falls back to the first install candidate, not to PATH.
    EXPECT_EQ(find("diar/segmentation.onnx", "sherpa/diar/segmentation.onnx"), dev);
    QFile::remove(dev);
    EXPECT_EQ(find("diar/segmentation.onnx", "sherpa/diar/segmentation.onnx"),
              dir("lib") + "/diar/segmentation.onnx");
}

TEST_F(ToolsFind, DataFileInTheInstallTree)
{
    const QString model = make(dir("share") + "/models/ggml-silero-v5.1.2.bin", false);
    EXPECT_EQ(find("models/ggml-silero-v5.1.2.bin", "models/ggml-silero-v5.1.2.bin"), model);
}

TEST(Tools, PerformanceCoresFallbackRule)
{
    // Each pair is processors → expected cores: half the count rounded down, but at least 2, e.g.
    // 11 → 5, 10 → 5, 3 → 2.
    const std::pair<int, int> cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {10, 5}, {11, 5}, {64, 32}};
    for (const auto &[processors, cores] : cases)
        EXPECT_EQ(Tools::performanceCores(processors), cores) << processors;
    // Without an argument the machine's own count is used; the result must still be at least 2.
    EXPECT_GE(Tools::performanceCores(), 2);
}

TEST(Tools, BurnInFontIsDejaVuSansMono)
{
    EXPECT_EQ(Tools::burnInFont(), QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
}
