#include "pipeline/Engines.h"

#include "base/L.h"
#include "model/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace Engines {

namespace {

const QLatin1String kMarkerStart("Palomet development stand-in model.");
// The name the design gives, then the model set-up installs (whisper.cpp's
// own v6.2.0, a newer Silero that the same program reads).
const QLatin1String kSileroModel("models/ggml-silero-v5.1.2.bin");
// Order matters: in each folder the v5.1.2 name is tried before the v6.2.0 one.
const QLatin1String kSileroModels[] = {kSileroModel, QLatin1String("models/ggml-silero-v6.2.0.bin")};

bool startsWith(const QString &path, const QByteArray &prefix)
{
    QFile file(path);
    // A missing or unopenable file gives false, and so does a file shorter than the prefix, since
    // read() then returns fewer bytes.
    return file.open(QIODevice::ReadOnly) && file.read(prefix.size()) == prefix;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString realLabel(bool knownRelease)
{
    return knownRelease ? QStringLiteral("whisper.cpp %1").arg(QLatin1String(kWhisperVersion))
                        : QStringLiteral("whisper.cpp");
}

// A real program: installed beside the application, built by set-up, or on PATH.
std::optional<Program> findReal(const QString &name, const Places &places)
{
    // The first executable found wins, so an installed copy hides a set-up build and both hide one
    // on PATH.
    for (const QString &dir : places.installDirs) {
        const QString path = QDir(dir).filePath(name);
        if (isExecutableFile(path))
            return Program{path, Kind::Real, realLabel(true)};
    }
    if (!places.enginesDir.isEmpty()) {
        const QString path = QDir(places.enginesDir).filePath(QStringLiteral("bin/") + name);
        if (isExecutableFile(path))
            return Program{path, Kind::Real, realLabel(true)};
    }
    // A program found on PATH has no known release, so its label carries no version.
    if (places.searchPath) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return Program{path, Kind::Real, realLabel(false)};
    }
    return std::nullopt;
}

Program standIn(const QString &name, const Places &places)
{
    return {QDir(places.standInDir).filePath(QStringLiteral("bin/") + name), Kind::StandIn,
            QStringLiteral("stand-in")};
}

ToolError notBuilt(const QString &name, const QString &model)
{
    return ToolError(
        L::tr(QStringLiteral("Le programme « %1 » de whisper.cpp est introuvable, alors que le modèle « %2 » en a "
                             "besoin. Lancez scripts/setup pour le construire."),
              QStringLiteral("whisper.cpp's program \"%1\" can't be found, and the model \"%2\" needs it. Run "
                             "scripts/setup to build it."))
            .arg(name, QFileInfo(model).fileName()));
}

} // namespace

Places Places::standard()
{
    return {{QStringLiteral(PALOMET_INSTALL_LIBDIR), QStringLiteral(PALOMET_INSTALL_DATADIR)},
            QStringLiteral(PALOMET_ENGINES_DIR),
            QStringLiteral(PALOMET_DEV_TOOLS_DIR),
            true};
}

bool isMarker(const QString &path)
{
    // The byte array takes exactly the marker's characters, without a terminating null.
    return startsWith(path, QByteArray(kMarkerStart.data(), kMarkerStart.size()));
}

bool isGgml(const QString &path)
{
    // The uint32 0x67676d6c, little-endian.
    return startsWith(path, QByteArrayLiteral("lmgg"));
}

Program whisper(const QString &modelPath, const Places &places)
{
    const QString name = QStringLiteral("whisper-cli");
    // The ggml test comes first, so the marker test only sees files without the ggml magic.
    if (isGgml(modelPath)) {
        if (auto real = findReal(name, places))
            return *real;
        throw notBuilt(name, modelPath);
    }
    if (isMarker(modelPath))
        return standIn(name, places);
    throw ToolError(L::tr(QStringLiteral("Le fichier « %1 » n'est pas un modèle Whisper (format ggml)."),
                          QStringLiteral("The file \"%1\" is not a Whisper model (ggml format)."))
                        .arg(QDir::toNativeSeparators(modelPath)));
}

Detector speechDetector(const Places &places)
{
    const QString name = QStringLiteral("whisper-vad-speech-segments");
    QStringList modelDirs = places.installDirs;
    if (!places.enginesDir.isEmpty())
        modelDirs.append(places.enginesDir);
    for (const QString &dir : std::as_const(modelDirs)) {
        for (const QLatin1String &rel : kSileroModels) {
            const QString model = QDir(dir).filePath(rel);
            // Missing, unreadable or marker files are skipped here.
            if (!isGgml(model))
                continue;
            if (auto real = findReal(name, places))
                return {*real, model};
            throw notBuilt(name, model);
        }
    }
    // With no real model anywhere, the marker is taken from standInDir under the v5.1.2 name.
    return {standIn(name, places), QDir(places.standInDir).filePath(kSileroModel)};
}

} // namespace Engines
