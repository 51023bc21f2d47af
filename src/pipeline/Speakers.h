#pragma once

#include "model/Records.h"
#include "pipeline/SpeechMap.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class ToolFailure;
class ToolProcess;

// Who speaks when: the speaker diarization run, and the cutting of words
// into paragraphs of one speaker each.
namespace Speakers {

// One speaker turn in source time; `speaker` is the program's own label.
struct Turn {
    double start = 0;
    double end = 0;
    int speaker = 0;
    bool operator==(const Turn &) const = default;
};

struct Cut {
    QList<Paragraph> paragraphs;
    QList<Speaker> speakers; // never empty
};

struct Result {
    Transcript transcript;
    QList<Speaker> speakers;
};

// --- Diarization run
// min(max(cores, 4), 8), for each of the program's two models.
int threadCount(int performanceCores);
QStringList arguments(const QString &segmentationModel, const QString &embeddingModel, int threads,
                      qint64 speakerCount, const QString &wav);
// The "<start> -- <end> speaker_<k>" lines of the program's output (fields
// parted by any white space; lines ending at LF, CR LF or CR), mapped to
// source time with `map`; every other line is ignored. A turn is kept
// only when it fits the WAV the map describes: 0 <= start < end, starting
// before the WAV's end (an empty map sets no end). `read`, when given, counts
// the lines shaped as turns, kept or not, whatever stands for their times
// ("nan", "inf", "abc" or "0,500" included); `timed` those of them whose
// times are finite numbers.
QList<Turn> parseTurns(const QString &text, const QualityControl::SpeechMap &map, qsizetype *read = nullptr,
                       qsizetype *timed = nullptr);

// What one run gave: its usable turns and what it printed. Whether it told
// anyone apart is judged against the words heard (failure()).
struct Detection {
    QList<Turn> turns;
    QString program;
    QString output;        // standard output, then standard error
    qsizetype turnLines = 0;  // lines read as turns, usable or not
    qsizetype timedLines = 0; // those whose times are finite
};
QCoro::Task<Detection> diarize(ToolProcess &run, qint64 speakerCount, QString wav, QualityControl::SpeechMap map);
// True when some turn overlaps some word (a word of no length: lies in it).
bool coversAWord(const QList<Turn> &turns, const QList<QualityControl::Region> &words);
// Why a run that ended well told no one apart, said as a failed run's
// message would ("<program> (0): no speaker turn…", its last lines below):
// words were heard and no usable turn covers any of them. None when it did,
// or when no word was heard (there was nobody to tell apart).
std::optional<QString> failure(const Detection &detection, const QList<QualityControl::Region> &words);
// A failed run as every path tells it: the program's reason first, its last
// lines below, every one of them kept.
QString told(const ToolFailure &failure);

// --- Default names
// "Locuteur n" or "Speaker n", by the interface language.
QString defaultName(qint64 n);
// True for "Locuteur n" and "Speaker n" alike, whatever the interface
// language: a default name is never taken for one the user gave.
bool isDefaultName(const QString &name);

// "S<n>", and the speaker made for a new voice: default name, colour n - 1.
QString idFor(qint64 n);
Speaker defaultSpeaker(qint64 n);

// --- Paragraphs
// The speaker label of each word: the turn that overlaps it most, else the
// turn whose nearer boundary is closest to its middle; 0 without turns.
QList<int> speakerOfWords(const QList<Word> &words, const QList<Turn> &turns);
// Paragraphs of the words, word i going to speaker ids[i]: a new paragraph
// at each change of speaker, after a pause of more than 1.5 s that follows a
// sentence end, at the first sentence end from 110 words on, and at 260 words.
QList<Paragraph> cut(const QList<Word> &words, const QStringList &ids);
// Paragraphs by speaker, pause and length; speakers "S1", "S2"... in the
// order they first speak.
Cut paragraphs(const QList<Word> &words, const QList<Turn> &turns);

// Cuts an existing transcript again with new turns. Each new voice takes the
// id (and a name the user gave) of the old speaker whose words it shares the
// most, so a name stays with its voice; the other voices get free ids and
// default names. Translated sentences follow the paragraph they fall in.
Result applySpeakers(const Transcript &transcript, const QList<Turn> &turns, const QList<Speaker> &existing);

} // namespace Speakers
