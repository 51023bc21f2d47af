#include "StandinRun.h"

#include "pipeline/ToolProcess.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

// A development build reaches every stand-in under the names the pipeline
// asks for, when nothing real is installed.
TEST(DevelopmentLookup, FindsEveryStandIn)
{
    struct Entry {
        const char *name, *devRel;
        bool program;
    };
    const Entry table[] = {
        {"whisper-cli", "bin/whisper-cli", true},
        {"whisper-vad-speech-segments", "bin/whisper-vad-speech-segments", true},
        {"models/ggml-silero-v5.1.2.bin", "models/ggml-silero-v5.1.2.bin", false},
        {"diar/sherpa-onnx-offline-speaker-diarization", "sherpa/diar/sherpa-onnx-offline-speaker-diarization", true},
        {"diar/segmentation.onnx", "sherpa/diar/segmentation.onnx", false},
        {"diar/embedding.onnx", "sherpa/diar/embedding.onnx", false},
    };
    for (const Entry &e : table) {
        const QString found = Tools::find(QString::fromUtf8(e.name), QString::fromUtf8(e.devRel), {},
                                          QStringLiteral(PALOMET_DEV_TOOLS_DIR));
        const QFileInfo info(found);
        // A real program on PATH rightly wins over the stand-in.
        const QString onPath = e.program ? QStandardPaths::findExecutable(info.fileName()) : QString();
        const QString expected = onPath.isEmpty() ? standin::devTool(QString::fromUtf8(e.devRel)) : onPath;
        EXPECT_EQ(info.absoluteFilePath(), QFileInfo(expected).absoluteFilePath()) << e.name;
        EXPECT_TRUE(info.isFile()) << e.name;
        EXPECT_EQ(info.isExecutable(), e.program) << e.name;
    }
    // The stand-in's Whisper model in the development models folder.
    EXPECT_TRUE(QFileInfo(standin::devTool(QStringLiteral("models/ggml-tiny.bin"))).isFile());
}
