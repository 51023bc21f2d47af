// Stand-in for whisper.cpp's whisper-cli: transcribes US English with
// pocketsphinx, writing whisper's full JSON result beside each input; or
// answers from a script for tests. It recognises English only, so its
// language detection claims English only when the speech scores as English,
// and "und" (undetermined) otherwise, which it then refuses to transcribe.
#include "CommandLine.h"
#include "ScriptedResults.h"
#include "SphinxRecogniser.h"
#include "WavReader.h"
#include "WhisperArgs.h"
#include "WhisperJson.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace {

// whisper's progress lines, at most one per 5 % step, always ending at 100 %.
class ProgressLines
{
public:
    void report(double fraction)
    {
        const int percent = std::clamp(int(fraction * 100.0), 0, 100);
        if (percent < m_last + 5 && !(percent == 100 && m_last < 100))
            return;
        m_last = percent;
        std::fprintf(stderr, "whisper_print_progress_callback: progress = %3d%%\n", percent);
        std::fflush(stderr);
    }

private:
    int m_last = 0;
};

struct Engine {
    std::optional<ScriptedResults> script;
    QString sphinxModel;
};

int failContext(const WhisperArgs &args, const char *why)
{
    std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: %s\n", why);
    std::fprintf(stderr, "error: failed to initialize whisper context (model '%s')\n", qPrintable(args.model));
    return 3;
}

bool readInput(const QString &path, WavAudio &audio)
{
    std::string error;
    if (readWav16k(path.toStdString(), audio, error))
        return true;
    std::fprintf(stderr, "%s\nerror: failed to read audio file '%s'\n", error.c_str(), qPrintable(path));
    return false;
}

// What is heard in one input. A scripted entry may ask to fail instead.
ScriptedResults::Entry hear(const Engine &engine, const QString &path, const WavAudio &audio,
                            ProgressLines *progress)
{
    if (engine.script) {
        const ScriptedResults::Entry entry = engine.script->entryFor(path);
        if (entry.delayMs > 0)
            QThread::msleep(ulong(entry.delayMs));
        return entry;
    }
    ScriptedResults::Entry entry;
    if (!audio.samples.empty()) {
        const double duration = audio.duration();
        entry.heard = sphinx::recognise(audio.samples, engine.sphinxModel, [&](double seconds) {
            if (progress)
                progress->report(seconds / duration);
        });
    }
    return entry;
}

// A negative code is a signal the program dies by, as a crashing engine does.
int scriptedFailure(const QString &path, int exitCode)
{
    std::fprintf(stderr, "error: scripted failure for '%s'\n", qPrintable(path));
    if (exitCode < 0) {
        std::fflush(stderr);
        std::signal(-exitCode, SIG_DFL);
        std::raise(-exitCode);
    }
    return exitCode;
}

int notEnglish(const WhisperArgs &args, double score)
{
    std::fprintf(stderr,
                 "error: the development stand-in recognises English only, and this speech does not score as "
                 "English (%.2f, below %.2f). Install a Whisper model from the models pane, or choose English as "
                 "the file's language.\n",
                 score, sphinx::kEnglishScore);
    return failContext(args, "the stand-in recognises English only");
}

// The language a test or demo declares for its speech (PL_STANDIN_LANGUAGE),
// since the stand-in cannot tell languages apart by itself.
QString declaredLanguage()
{
    return qEnvironmentVariable("PL_STANDIN_LANGUAGE").trimmed().toLower();
}

int detectLanguage(const Engine &engine, const WhisperArgs &args)
{
    const QString path = args.inputs.first();
    WavAudio audio;
    if (!readInput(path, audio))
        return 0; // like the real program: nothing detected, yet success
    QString language;
    double probability = 0;
    if (engine.script) {
        const ScriptedResults::Entry entry = hear(engine, path, audio, nullptr);
        if (entry.exitCode != 0)
            return scriptedFailure(path, entry.exitCode);
        language = entry.heard.language.isEmpty() ? QStringLiteral("en") : entry.heard.language;
        probability = entry.languageProbability;
    } else {
        // Like whisper, the first 30 seconds decide.
        audio.samples.resize(std::min<size_t>(audio.samples.size(), 30 * 16000));
        probability = sphinx::englishScore(hear(engine, path, audio, nullptr).heard);
        language = probability >= sphinx::kEnglishScore ? QStringLiteral("en") : QStringLiteral("und");
        if (!declaredLanguage().isEmpty())
            language = declaredLanguage();
    }
    std::fprintf(stderr, "whisper_full_with_state: auto-detected language: %s (p = %f)\n", qPrintable(language),
                 probability);
    return 0;
}

bool writeResult(const QString &path, const QJsonObject &result)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(result).toJson(QJsonDocument::Indented)) >= 0
        && file.commit();
}

int transcribe(const Engine &engine, const WhisperArgs &args)
{
    for (const QString &path : args.inputs) {
        WavAudio audio;
        if (!readInput(path, audio))
            continue; // the real program skips the file and still exits 0
        ProgressLines progress;
        const ScriptedResults::Entry entry = hear(engine, path, audio, &progress);
        if (entry.exitCode != 0)
            return scriptedFailure(path, entry.exitCode);
        progress.report(1.0);
        const Heard &heard = entry.heard;
        // Asked to find the language itself, it must not pass other speech off as English.
        const QString declared = declaredLanguage();
        const bool otherSpeech = declared.isEmpty() ? sphinx::englishScore(heard) < sphinx::kEnglishScore
                                                    : declared != QLatin1String("en");
        if (!engine.script && args.language == QLatin1String("auto") && !heard.segments.isEmpty() && otherSpeech)
            return notEnglish(args, sphinx::englishScore(heard));
        QString language = args.language;
        if (language == QLatin1String("auto"))
            language = heard.language.isEmpty() ? QStringLiteral("en") : heard.language;
        const QString out = path + QStringLiteral(".json");
        if (!writeResult(out, whisperResult(heard, args.model, language, !args.dtwPreset.isEmpty()))) {
            std::fprintf(stderr, "error: failed to write '%s'\n", qPrintable(out));
            return 1;
        }
        std::fprintf(stderr, "output_json: saving output to '%s'\n", qPrintable(out));
        std::fflush(stderr);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Qt takes the user's locale; the lines we print are read as C numbers.
    std::setlocale(LC_NUMERIC, "C");
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    QString problem;
    const std::optional<WhisperArgs> args = parseWhisperArgs(given, problem);
    if (!args) {
        std::fprintf(stderr, "error: %s\n%s", qPrintable(problem), kWhisperUsage);
        return 2;
    }
    if (!isReadableFile(args->model.toStdString()))
        return failContext(*args, "failed to open the model file");

    Engine engine;
    try {
        engine.script = ScriptedResults::fromEnvironment();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!engine.script) {
        // Only US English can be recognised here: any other language is a
        // model we do not have.
        if (args->language != QLatin1String("en") && args->language != QLatin1String("auto")) {
            std::fprintf(stderr,
                         "error: the development stand-in recognises English only, not \"%s\". Install a Whisper "
                         "model from the models pane, or choose English as the file's language.\n",
                         qPrintable(args->language));
            return failContext(*args, "the stand-in recognises English only");
        }
        engine.sphinxModel = sphinx::modelDir();
        if (engine.sphinxModel.isEmpty())
            return failContext(*args, "pocketsphinx or its US English model is not installed");
    }

    try {
        return args->detectLanguage ? detectLanguage(engine, *args) : transcribe(engine, *args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
