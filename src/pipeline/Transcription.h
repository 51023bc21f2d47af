#pragma once

#include "model/Records.h"
#include "pipeline/ModelManager.h"
#include "pipeline/QualityControl.h"
#include "pipeline/RawWord.h"
#include "pipeline/SpeechMap.h"
#include "pipeline/Speakers.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class ToolFailure;
class ToolProcess;

// Language detection and transcription with whisper-cli, and the reading of
// its JSON results back into timed words on the source's time line.
namespace Transcription {

// One WAV handed to whisper-cli, with the map from its time line to the source's.
struct Piece {
    QString wav;
    QualityControl::SpeechMap map;
};

struct LanguageGuess {
    QString code;
    double probability = 0;
    bool operator==(const LanguageGuess &) const = default;
};

// Words with the word indexes of each recognised segment.
struct Words {
    QList<RawWord> words;
    QList<QualityControl::Segment> segments;
};

struct Result {
    QList<RawWord> words;
    QList<QualityControl::Segment> segments;
    QString language;
};

// --- Language detection
QStringList languageArguments(const QString &model, const QString &wav);
// The code after "auto-detected language: " and the number after "p = "
// (0 when missing). Throws ToolError "language" when no code can be read.
LanguageGuess parseLanguage(const QString &text);
QCoro::Task<LanguageGuess> detectLanguage(ToolProcess &run, QString program, QString wav, QString model);
QCoro::Task<LanguageGuess> detectLanguage(ToolProcess &run, QString wav, QString model);

// --- What a failed run means to the user
// whisper-cli's failure said in the interface language, one sentence that
// leads to the way out, with the technical line below: a death by signal, or
// a model whisper.cpp cannot load, names the model file to reinstall; the
// stand-in's refusal of a language other than English points to the file's
// language. Empty otherwise: the failure's own message stands.
QString explainFailure(const ToolFailure &failure, const QString &modelPath);
// Whether an item's error message is the stand-in's refusal of a language
// other than English (its technical line stays in every interface language).
bool isEnglishOnlyRefusal(const QString &errorMessage);

// --- Transcription
// max(cores - 2, 4)
int threadCount(int performanceCores);
QStringList transcribeArguments(const ActiveModel &model, const QString &language, int threads,
                                const QList<Piece> &pieces);

// Turns whisper-cli's standard-error lines into progress over all pieces:
// "saving output to" finishes a piece, "progress = N%" tells how far the
// current one is. Values are clamped to 0...1.
class Progress
{
public:
    explicit Progress(qsizetype pieces) : m_pieces(std::max<qsizetype>(pieces, 1)) {}
    std::optional<double> onLine(const QString &line);

private:
    qsizetype m_pieces;
    qsizetype m_finished = 0;
};

// Raises each start to at least the one before it, then gives a word that
// starts after its end a 0.05 s length.
void makeMonotonic(QList<RawWord> &words);

// The words of one result's "transcription" array, in the piece's own time.
Words parseWhisper(const QJsonArray &transcription);

// Reads each piece's "<wav>.json", maps its words to source time and joins
// them. Throws ToolError when a piece has no result (whisper-cli exits 0 when
// it cannot read an input) or a result is not JSON.
Result readResults(const QList<Piece> &pieces, const QString &language);

// One whisper-cli run over all pieces (the model loads once). `progress`
// receives each value on the main thread.
QCoro::Task<Result> transcribe(ToolProcess &run, QString program, QList<Piece> pieces, ActiveModel model,
                               QString language, std::function<void(double)> progress);
QCoro::Task<Result> transcribe(ToolProcess &run, QList<Piece> pieces, ActiveModel model, QString language,
                               std::function<void(double)> progress);

// The stored transcript and its speakers; `uncertain` is true below p 0.5.
Speakers::Result build(const QList<RawWord> &words, const QList<Speakers::Turn> &turns, const QString &language);

} // namespace Transcription
