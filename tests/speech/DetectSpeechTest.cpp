/*
 * Checks SpeechDetection::detectSpeech against shell scripts written into a temporary directory.
 * Each script saves its arguments, prints what the test asks for and exits. A WAV of alternating
 * samples at a chosen amplitude is the input, so loud and near-silent recordings can be compared.
 */
#include "model/Errors.h"
#include "pipeline/SpeechDetection.h"

#include <QFile>
#include <QTemporaryDir>

#include "Await.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the detector against small scripts that stand for the program.
class DetectSpeech : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString script(const char *name, const QByteArray &body)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The header writes each argument on its own line to the script's path plus ".args", so a
        // test can read back what the script was called with.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" + body);
        file.close();
        // Without the owner's execute bit the script could not be run as a program.
        file.setPermissions(file.permissions() | QFile::ExeOwner);
        return path;
    }

    QString wav(qint16 amplitude)
    {
        std::vector<qint16> samples(16000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 2 ? amplitude : qint16(-amplitude);
        const QString path = dir.filePath(QStringLiteral("audio16k.wav"));
        QualityControl::writeSpeechWav(samples, {{0, 1}}, path);
        return path;
    }

    QList<QualityControl::Region> detect(const QString &program, const QString &wavPath)
    {
        ToolProcess run;
        return valueOf(await(SpeechDetection::detectSpeech(run, program, QStringLiteral("/m/vad.bin"), wavPath, 1)));
    }
};

TEST_F(DetectSpeech, ReadsTheSegmentsTheProgramPrints)
{
    const QString program = script("vad", "echo 'Speech segment 0: start = 10, end = 45'\n"
                                          "echo 'Speech segment 1: start = 60, end = 90' >&2\n");
    const QString wavPath = wav(3000);
    // Lines on both stdout and stderr are read, and the numbers are hundredths of a second. The
    // two segments 0.10–0.45 and 0.60–0.90 come back as one region, 0.1–0.9.
    EXPECT_EQ(detect(program, wavPath), (QList<QualityControl::Region>{{0.1, 0.9}}));
    QFile args(program + QStringLiteral(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts),
              SpeechDetection::detectorArguments(wavPath, QStringLiteral("/m/vad.bin")));
}

TEST_F(DetectSpeech, ProgramFailureIsPassedOn)
{
    // A non-zero exit status becomes a ToolError.
    EXPECT_THROW(detect(script("vad", "echo 'no model' >&2\nexit 3\n"), wav(3000)), ToolError);
}

TEST_F(DetectSpeech, UnreadableOutputFailsUnlessTheRecordingIsSilent)
{
    const QString program = script("vad", "echo 'whisper_init: done'\n");
    // With no segment line in the output, a near-silent recording gives an empty answer and a loud
    // one gives an error.
    EXPECT_TRUE(detect(program, wav(20)).isEmpty());
    EXPECT_THROW(detect(program, wav(3000)), ToolError);
}

} // namespace
