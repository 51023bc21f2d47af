/*
 * Runs the whisper program on WAV pieces, once to guess a language and once to transcribe, and
 * reads back the JSON result it writes beside each piece. transcribe() first removes old results,
 * builds its arguments and feeds each error-output line to a shared Progress counter for the
 * progress callback; after the run, readResults() joins the pieces' words and segments on the
 * source timeline. readResults() throws when any piece has no result. explainFailure() turns known
 * failure outputs into messages pointing at the model file or the language setting. build() then
 * turns the raw words into paragraphs and speakers through Speakers.
 */
#include "pipeline/Transcription.h"

#include "model/Errors.h"
#include "base/L.h"
#include "pipeline/Engines.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace Transcription {

namespace {

// The real program for a ggml model, the stand-in for the development marker.
QString whisperProgram(const QString &model)
{
    return Engines::whisper(model).path;
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The piece's absolute WAV path plus ".json"; the same absolute path is passed after -f, so the
// path read back matches the input named.
QString resultPath(const Piece &piece)
{
    return absolute(piece.wav) + QStringLiteral(".json");
}

QString noResult()
{
    return QStringLiteral("Whisper: ") + L::tr(QStringLiteral("aucun résultat"), QStringLiteral("no result"));
}

QString noResultFor(const Piece &piece)
{
    const QString name = QFileInfo(piece.wav).fileName();
    return QStringLiteral("Whisper: ")
        + L::tr(QStringLiteral("aucun résultat pour %1"), QStringLiteral("no result for %1")).arg(name);
}

// The piece's result object; nothing when its top level is not an object.
std::optional<QJsonObject> readResult(const QString &path)
{
    // A file that cannot be opened gives nothing, which readResults counts as a missing result; a
    // parse error throws instead.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Invalid UTF-8 becomes U+FFFD rather than failing the parse.
    const QByteArray bytes = QString::fromUtf8(file.readAll()).toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ToolError(QStringLiteral("Whisper: %1 (%2)").arg(error.errorString(), QFileInfo(path).fileName()));
    if (!doc.isObject())
        return QJsonObject{};
    return doc.object();
}

// What the stand-in prints when it is asked for a language it lacks.
const QLatin1String kEnglishOnly("recognises English only");
// What whisper.cpp says of a model file it cannot read, whole header or not.
const QLatin1String kNoContext("failed to initialize whisper context");

// The program's own reason (whisper's "error:" line, ggml's assertion, else
// its last line that no crash handler wrote), as every program's is told.
QString technicalLine(const ToolFailure &failure)
{
    return ToolProcess::reasonLine(failure);
}

} // namespace

// Tries, in order, a crash by signal, the English-only refusal and a model that fails to load; any
// other failure gives an empty string.
QString explainFailure(const ToolFailure &failure, const QString &modelPath)
{
    if (failure.bySignal()) {
        const QString model = QFileInfo(modelPath).fileName();
        return L::tr(QStringLiteral("Le moteur de transcription s'est arrêté brutalement avec le modèle « %1 » : ce "
                                    "fichier est sans doute abîmé, réinstallez-le dans Préférences ▸ Modèles de "
                                    "transcription."),
                     QStringLiteral("The transcription engine crashed with the model “%1”: this file is probably "
                                    "damaged, reinstall it in Preferences ▸ Transcription models."))
                   .arg(model)
               + u'\n' + technicalLine(failure) + QStringLiteral(" · ") + QDir::toNativeSeparators(modelPath);
    }
    if (failure.err().contains(kEnglishOnly))
        return L::tr(QStringLiteral("Le moteur de transcription de développement ne reconnaît que l'anglais : si ce "
                                    "fichier est en anglais, choisissez « Anglais » comme langue dans ses propriétés ; "
                                    "sinon, installez un modèle Whisper dans Préférences ▸ Modèles de transcription."),
                     QStringLiteral("The development transcription engine recognises English only: if this file is "
                                    "in English, choose “English” as its language in its properties; otherwise "
                                    "install a Whisper model in Preferences ▸ Transcription models."))
               + u'\n' + technicalLine(failure);
    // The stand-in's refusal ends with the same words: it is told above.
    if (failure.err().contains(kNoContext)) {
        const QString model = QFileInfo(modelPath).fileName();
        return L::tr(QStringLiteral("Whisper n'a pas pu charger le modèle « %1 » : ce fichier est sans doute abîmé, "
                                    "réinstallez-le dans Préférences ▸ Modèles de transcription."),
                     QStringLiteral("Whisper couldn't load the model “%1”: this file is probably damaged, reinstall it "
                                    "in Preferences ▸ Transcription models."))
                   .arg(model)
               + u'\n' + technicalLine(failure) + QStringLiteral(" · ") + QDir::toNativeSeparators(modelPath);
    }
    return {};
}

bool isEnglishOnlyRefusal(const QString &errorMessage)
{
    // Matches the same marker text that explainFailure looks for in the error output.
    return errorMessage.contains(kEnglishOnly);
}

QStringList languageArguments(const QString &model, const QString &wav)
{
    // With -l auto and -dl the program only detects the language and stops without transcribing.
    return {QStringLiteral("-m"), model, QStringLiteral("-f"), absolute(wav), QStringLiteral("-l"),
            QStringLiteral("auto"), QStringLiteral("-dl")};
}

QCoro::Task<LanguageGuess> detectLanguage(ToolProcess &run, QString program, QString wav, QString model)
{
    const QStringList args = languageArguments(model, wav);
    const ToolOutput output = co_await run.run(program, args);
    // Both outputs are joined, error output first, so the guess is found whichever stream carries
    // it.
    co_return parseLanguage(output.err + u'\n' + QString::fromUtf8(output.out));
}

QCoro::Task<LanguageGuess> detectLanguage(ToolProcess &run, QString wav, QString model)
{
    const QString program = whisperProgram(model);
    return detectLanguage(run, program, std::move(wav), std::move(model));
}

int threadCount(int performanceCores)
{
    // Leaves two performance cores free but never uses fewer than 4 threads: 10 cores give 8,
    // while 4 or 0 give 4.
    return std::max(performanceCores - 2, 4);
}

QStringList transcribeArguments(const ActiveModel &model, const QString &language, int threads,
                                const QList<Piece> &pieces)
{
    // -ojf writes the full JSON beside each input, -pp prints progress on the error output that
    // onErr reads, -np silences the other prints, and -sns suppresses non-speech tokens.
    QStringList args{QStringLiteral("-m"),  model.path,          QStringLiteral("-l"),   language,
                     QStringLiteral("-ojf"), QStringLiteral("-pp"), QStringLiteral("-np"), QStringLiteral("-sns"),
                     QStringLiteral("-t"),  QString::number(threads)};
    // DTW timestamps are asked for only when the model has a preset, with flash attention turned
    // off by -nfa.
    if (!model.dtw.isEmpty())
        args << QStringLiteral("-nfa") << QStringLiteral("-dtw") << model.dtw;
    // Every piece goes to one run, each after its own -f, and gets its own result file.
    for (const Piece &piece : pieces)
        args << QStringLiteral("-f") << absolute(piece.wav);
    return args;
}

Result readResults(const QList<Piece> &pieces, const QString &language)
{
    // The language starts as the one requested and is replaced by each piece whose result reports
    // a language string, so the last such piece wins.
    Result result{{}, {}, language};
    qsizetype missing = 0;
    const Piece *firstMissing = nullptr;
    for (const Piece &piece : pieces) {
        const QString path = resultPath(piece);
        if (!QFileInfo::exists(path)) {
            if (!firstMissing)
                firstMissing = &piece;
            ++missing;
            continue;
        }
        const std::optional<QJsonObject> object = readResult(path);
        if (!object) {
            if (!firstMissing)
                firstMissing = &piece;
            ++missing;
            continue;
        }
        const QJsonValue lang = object->value(QLatin1String("result")).toObject().value(QLatin1String("language"));
        if (lang.isString())
            result.language = lang.toString();
        Words words = parseWhisper(object->value(QLatin1String("transcription")).toArray());
        // Segments hold word indices local to their piece: with 40 words already joined, the
        // second piece's index 3 becomes 43.
        const qsizetype shift = result.words.size();
        for (RawWord &w : words.words) {
            // Times go back to the source timeline through the piece's map; each word lasts at
            // least 40 ms, and one longer than 1.5 s keeps only its last half second: 10.0 to 12.0
            // becomes 11.5 to 12.0.
            w.start = piece.map.original(w.start);
            w.end = std::max(piece.map.original(w.end), w.start + 0.04);
            if (w.end - w.start > 1.5)
                w.start = w.end - 0.5;
            result.words.append(w);
        }
        for (QualityControl::Segment &segment : words.segments) {
            for (qsizetype &index : segment)
                index += shift;
            result.segments.append(segment);
        }
    }
    // A piece without a result would silently drop its passage.
    if (missing > 0)
        throw ToolError(missing == pieces.size() ? noResult() : noResultFor(*firstMissing));
    makeMonotonic(result.words);
    return result;
}

QCoro::Task<Result> transcribe(ToolProcess &run, QString program, QList<Piece> pieces, ActiveModel model,
                               QString language, std::function<void(double)> progress)
{
    // Removing first means a piece the run fails to write stays missing, so readResults reports it
    // instead of reading stale words.
    for (const Piece &piece : pieces)
        QFile::remove(resultPath(piece)); // never read an earlier run's result
    const QStringList args =
        transcribeArguments(model, language, threadCount(Tools::performanceCores()), pieces);
    // Shared so every copy of the line callback updates one counter for the whole run, sized by
    // the number of pieces.
    auto counter = std::make_shared<Progress>(pieces.size());
    const LineCallback onErr = [counter, progress](const QString &line) {
        // The callback reports only lines from which the counter derives a value, and only when a
        // progress function was given.
        if (const auto value = counter->onLine(line); value && progress)
            progress(*value);
    };
    co_await run.run(program, args, {}, onErr);
    co_return readResults(pieces, language);
}

QCoro::Task<Result> transcribe(ToolProcess &run, QList<Piece> pieces, ActiveModel model, QString language,
                               std::function<void(double)> progress)
{
    const QString program = whisperProgram(model.path);
    return transcribe(run, program, std::move(pieces), std::move(model), std::move(language), std::move(progress));
}

Speakers::Result build(const QList<RawWord> &words, const QList<Speakers::Turn> &turns, const QString &language)
{
    QList<Word> converted;
    converted.reserve(words.size());
    for (const RawWord &raw : words) {
        Word word{raw.text, raw.start, raw.end, false, std::nullopt};
        // A word whose probability is below 0.5 is flagged uncertain; the fifth field starts
        // empty.
        if (raw.p < 0.5)
            word.uncertain = true;
        converted.append(word);
    }
    Speakers::Cut cut = Speakers::paragraphs(converted, turns);
    Speakers::Result result;
    result.transcript.language = language;
    result.transcript.paragraphs = std::move(cut.paragraphs);
    result.speakers = std::move(cut.speakers);
    return result;
}

} // namespace Transcription
