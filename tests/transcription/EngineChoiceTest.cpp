#include "LanguageGuard.h"
#include "model/Errors.h"
#include "pipeline/Engines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Install, engines and stand-in folders in a temporary tree; PATH is not
// searched, so what lies on this machine plays no part.
class EngineChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        places = {{path("lib")}, path("engines"), path("devtools"), false};
        program("devtools/bin/whisper-cli");
        program("devtools/bin/whisper-vad-speech-segments");
        file("devtools/models/ggml-silero-v5.1.2.bin", "Palomet development stand-in model.\n");
        file("devtools/models/ggml-tiny.bin", "Palomet development stand-in model.\n");
        file("models/ggml-tiny.bin", QByteArray("lmgg") + QByteArray(64, '\0'));
    }

    QString path(const QString &rel) const { return dir.filePath(rel); }
    // Parent folders are created first, so any relative path works; WriteOnly replaces an existing
    // file's content, which the detector test uses to turn a marker into a real model.
    void file(const QString &rel, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A bare shell script made executable by its owner; these tests only need it to exist and be
    // executable.
    void program(const QString &rel)
    {
        file(rel, "#!/bin/sh\n");
        QFile::setPermissions(path(rel), QFile::permissions(path(rel)) | QFileDevice::ExeOwner);
    }
    // Returns the ToolError's message, or an empty string when whisper picks a program, so a
    // contains() check fails if nothing is thrown.
    QString whisperError(const QString &model)
    {
        try {
            Engines::whisper(model, places);
        } catch (const ToolError &e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir dir;
    Engines::Places places;
    // Keeps the language at English for the fixture's lifetime, so the English error texts checked
    // below apply.
    const LanguageGuard english{QStringLiteral("en")};
};

TEST_F(EngineChoice, TheModelFileChoosesTheTranscriptionProgram)
{
    // The development marker runs with the stand-in, built or not.
    Engines::Program marker = Engines::whisper(path("devtools/models/ggml-tiny.bin"), places);
    EXPECT_EQ(marker.kind, Engines::Kind::StandIn);
    EXPECT_EQ(marker.path, path("devtools/bin/whisper-cli"));
    EXPECT_EQ(marker.label, QStringLiteral("stand-in"));

    // A ggml model without the real program: the clear error, never the stand-in.
    EXPECT_TRUE(whisperError(path("models/ggml-tiny.bin")).contains(QLatin1String("scripts/setup")));

    // Once the real program is built, the same real-looking model selects it, labelled with the
    // whisper.cpp version.
    program("engines/bin/whisper-cli");
    const Engines::Program real = Engines::whisper(path("models/ggml-tiny.bin"), places);
    EXPECT_EQ(real.kind, Engines::Kind::Real);
    EXPECT_EQ(real.path, path("engines/bin/whisper-cli"));
    EXPECT_EQ(real.label, QStringLiteral("whisper.cpp 1.9.3"));

    // One installed beside the application comes first.
    program("lib/whisper-cli");
    EXPECT_EQ(Engines::whisper(path("models/ggml-tiny.bin"), places).path, path("lib/whisper-cli"));

    // Anything else is no model at all.
    file("models/ggml-base.bin", "<html>Not found</html>");
    // A file with other content and a file that does not exist get the same refusal.
    EXPECT_TRUE(whisperError(path("models/ggml-base.bin")).contains(QLatin1String("not a Whisper model")));
    EXPECT_TRUE(whisperError(path("models/absent.bin")).contains(QLatin1String("not a Whisper model")));
}

TEST_F(EngineChoice, TheRealDetectorRunsOnlyWithARealSileroModel)
{
    program("engines/bin/whisper-vad-speech-segments");
    // Only the stand-in's marker: the stand-in, although the real program is built.
    Engines::Detector detector = Engines::speechDetector(places);
    EXPECT_EQ(detector.program.kind, Engines::Kind::StandIn);
    EXPECT_EQ(detector.program.path, path("devtools/bin/whisper-vad-speech-segments"));
    EXPECT_EQ(detector.model, path("devtools/models/ggml-silero-v5.1.2.bin"));

    // A marker where the real model would be changes nothing.
    file("lib/models/ggml-silero-v5.1.2.bin", "Palomet development stand-in model.\n");
    EXPECT_EQ(Engines::speechDetector(places).program.kind, Engines::Kind::StandIn);

    // Overwriting the marker with real-looking content switches both the program and the model to
    // the real ones.
    file("lib/models/ggml-silero-v5.1.2.bin", QByteArray("lmgg") + QByteArray(64, '\0'));
    detector = Engines::speechDetector(places);
    EXPECT_EQ(detector.program.kind, Engines::Kind::Real);
    EXPECT_EQ(detector.program.path, path("engines/bin/whisper-vad-speech-segments"));
    EXPECT_EQ(detector.model, path("lib/models/ggml-silero-v5.1.2.bin"));

    QFile::remove(path("engines/bin/whisper-vad-speech-segments"));
    EXPECT_THROW(Engines::speechDetector(places), ToolError);
}

TEST_F(EngineChoice, TheSileroModelSetUpInstallsSelectsTheRealDetector)
{
    program("engines/bin/whisper-vad-speech-segments");
    // A model of another version under engines/models is enough by itself, with nothing in
    // lib/models.
    file("engines/models/ggml-silero-v6.2.0.bin", QByteArray("lmgg") + QByteArray(64, '\0'));
    const Engines::Detector detector = Engines::speechDetector(places);
    EXPECT_EQ(detector.program.kind, Engines::Kind::Real);
    EXPECT_EQ(detector.program.label, QStringLiteral("whisper.cpp 1.9.3"));
    EXPECT_EQ(detector.model, path("engines/models/ggml-silero-v6.2.0.bin"));
}

} // namespace
