#pragma once

#include "pipeline/Engines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <cstdio>

// What scripts/build-engines left for the contract tests: whisper.cpp's
// programs, the Silero model the application uses, upstream's test models
// (real layout, no trained weights) and the writer of scripted models.
namespace RealEngines {

inline QString dir()
{
    return Engines::Places::standard().enginesDir;
}

inline QString program(const QString &name)
{
    return QDir(dir()).filePath(QStringLiteral("bin/") + name);
}

inline QString testModel()
{
    return QDir(dir()).filePath(QStringLiteral("test-models/for-tests-ggml-tiny.bin"));
}

// Empty when the programs and the test model are there; else why not.
inline QString missing()
{
    if (!QFileInfo(program(QStringLiteral("whisper-cli"))).isExecutable())
        return QStringLiteral("whisper.cpp was not built here (scripts/build-engines found no source)");
    if (!QFileInfo::exists(testModel()))
        return QStringLiteral("upstream's test model is missing from ") + testModel();
    return {};
}

inline QString sileroModel()
{
    return QDir(dir()).filePath(QStringLiteral("models/ggml-silero-v6.2.0.bin"));
}

// Empty when the real detector and its model are there; else why not.
inline QString missingDetector()
{
    if (!QFileInfo(program(QStringLiteral("whisper-vad-speech-segments"))).isExecutable())
        return QStringLiteral("whisper.cpp was not built here (scripts/build-engines found no source)");
    if (!QFileInfo::exists(sileroModel()))
        return QStringLiteral("the Silero model is missing from ") + sileroModel();
    return {};
}

// A Whisper model that whisper-cli loads and that says " witness1 saw1" over
// 0.0-1.5 s and " two1 people1" over 2.0-3.8 s of every 30-second window,
// whatever it hears; with a language, a multilingual model that "auto"
// detects as that language. Written once into the build tree, named
// "scripted-<language>.bin" (never a catalogue name: those carry a DTW preset
// that a one-layer model cannot serve). Empty when it cannot be made; `why`
// then says why.
inline QString scriptedModel(const QString &language, QString *why)
{
    const QString tool = QDir(dir()).filePath(QStringLiteral("tools/make_scripted_whisper.py"));
    const QString out = QStringLiteral(PALOMET_BINARY_DIR "/test-models/scripted-%1.bin")
                            .arg(language.isEmpty() ? QStringLiteral("en") : language);
    if (QFileInfo::exists(out))
        return out;
    if (!QFileInfo::exists(tool)) {
        *why = QStringLiteral("the scripted-model writer is missing from ") + tool;
        return {};
    }
    QDir().mkpath(QFileInfo(out).absolutePath());
    // Test programs run side by side and may all make it: each writes its
    // own partial file, and the rename puts a whole one in place at once.
    const QString partial = out + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    QStringList args{tool, partial};
    if (!language.isEmpty())
        args << language;
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *why = QStringLiteral("make_scripted_whisper.py failed: ") + QString::fromUtf8(python.readAllStandardError());
        QFile::remove(partial);
        return {};
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(out).constData()) != 0) {
        *why = QStringLiteral("could not put the scripted model in place at ") + out;
        QFile::remove(partial);
        return {};
    }
    return out;
}

} // namespace RealEngines
