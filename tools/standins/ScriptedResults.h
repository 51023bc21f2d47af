#pragma once

#include "Recognition.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The scripted mode for tests: PL_STANDIN_SCRIPT names a JSON file mapping
// input base names ("*" for any other file) to what is "heard" in them:
//
//   { "piece-0.wav": { "language": "fr", "languageProbability": 0.93,
//                      "segments": [ { "text": " Bonjour.", "start": 0.0, "end": 1.2,
//                                      "tokens": [ { "text": " Bonjour", "start": 0.1, "end": 0.8, "p": 0.9 },
//                                                  { "text": ".", "start": 0.8, "end": 0.9 } ] } ],
//                      "exitCode": 0, "delayMs": 0 } }
//
// Times are seconds on the file's own time line. A token without "p" is
// written without a probability. A segment's text, start and end default to
// its tokens'. "exitCode" (non-zero) makes the program fail when it reaches
// the file (a negative one: it dies by that signal, as a crashing engine
// does); "delayMs" makes it wait first.
class ScriptedResults
{
public:
    // Throws std::runtime_error when the file cannot be read or parsed.
    static std::optional<ScriptedResults> fromEnvironment();
    explicit ScriptedResults(QJsonObject script) : m_script(std::move(script)) {}

    struct Entry {
        Heard heard;
        double languageProbability = 1.0;
        int exitCode = 0;
        int delayMs = 0;
    };
    // The entry for an input path (by base name, else "*"); a file the script
    // does not name is silent.
    Entry entryFor(const QString &inputPath) const;

private:
    QJsonObject m_script;
};
