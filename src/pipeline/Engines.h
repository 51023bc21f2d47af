#pragma once

#include <QString>
#include <QStringList>

// Which speech programs run: whisper.cpp's own (built by scripts/setup, or
// installed) or the development stand-ins of tools/standins. The choice is
// made per run from the model file, since a real program needs a real model
// and the stand-ins' marker models mean nothing to it.
namespace Engines {

// The whisper.cpp release that set-up builds.
inline constexpr auto kWhisperVersion = "1.9.3";

// Where the programs are looked for.
struct Places {
    QStringList installDirs; // <prefix>/lib/palomet, <prefix>/share/palomet
    QString enginesDir;      // what set-up built: bin/ (and models/ when given one)
    QString standInDir;      // the development tools folder: stand-ins and markers
    bool searchPath = true;  // real programs on PATH too
    static Places standard();
};

enum class Kind { Real, StandIn };

struct Program {
    QString path;
    Kind kind = Kind::StandIn;
    // What ran, as the quality report keeps it: "whisper.cpp 1.9.3" (the
    // release set-up builds), "whisper.cpp" (found on PATH) or "stand-in".
    QString label;
};

struct Detector {
    Program program;
    QString model;
};

// True when the file begins with the ggml magic of whisper.cpp's models.
bool isGgml(const QString &path);
// True when the file is the development stand-in's marker model.
bool isMarker(const QString &path);

// whisper-cli for this model file: a ggml model runs with the real program
// (ToolError naming set-up when none is there), the development marker with
// the stand-in; any other file is refused with a ToolError.
Program whisper(const QString &modelPath, const Places &places = Places::standard());

// The speech detector: the real one with a real Silero model in ggml form
// ("models/ggml-silero-v5.1.2.bin", or "models/ggml-silero-v6.2.0.bin" as
// set-up installs it), else the stand-in with its marker.
Detector speechDetector(const Places &places = Places::standard());

} // namespace Engines
