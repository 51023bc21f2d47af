#pragma once

#include "pipeline/Engines.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

// What scripts/build-engines left for the contract tests: whisper.cpp's
// programs and upstream's test models (real layout, no trained weights).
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

} // namespace RealEngines
