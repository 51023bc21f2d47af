/*
 * Runs the external speaker-diarization program on a speech-only WAV and parses its turn lines.
 * Each turn's times are mapped back through the speech map to the original recording. Each word
 * gets the label of the turn it overlaps most, or of the nearest turn when it overlaps none. The
 * words are then cut into single-speaker paragraphs under "S<n>" ids. failure turns a detection
 * that covers no heard word into a message that keeps the program's output. The counts of turn
 * lines and timed lines that parseTurns records are what let failure name the reason.
 */
#include "pipeline/Speakers.h"

#include "base/L.h"
#include "pipeline/ToolProcess.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Speakers {

int threadCount(int performanceCores)
{
    // Clamped to 4–8 threads: 2 cores give 4, and 12 give 8.
    return std::min(std::max(performanceCores, 4), 8);
}

QStringList arguments(const QString &segmentationModel, const QString &embeddingModel, int threads,
                      qint64 speakerCount, const QString &wav)
{
    QStringList args{QStringLiteral("--segmentation.pyannote-model=") + segmentationModel,
                     QStringLiteral("--embedding.model=") + embeddingModel,
                     QStringLiteral("--segmentation.num-threads=%1").arg(threads),
                     QStringLiteral("--embedding.num-threads=%1").arg(threads)};
    // Below 2 speakers, the count is treated as unknown and the program clusters by a distance
    // threshold. Otherwise it is asked for exactly that many clusters.
    if (speakerCount < 2)
        args << QStringLiteral("--clustering.cluster-threshold=0.5");
    else
        args << QStringLiteral("--clustering.num-clusters=%1").arg(speakerCount);
    args << wav;
    return args;
}

namespace {

// Any number the program may print, "nan" and "inf" included: such a line
// is still a turn line, if not a usable one.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok)
        return value;
    // The C library prints a negative NaN as "-nan", which Qt does not read.
    if (text.compare(QLatin1String("-nan"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("+nan"), Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

std::optional<int> speakerLabel(const QString &field)
{
    // Accepts only "speaker_" followed by digits alone: "speaker_07" gives 7, while "speaker_",
    // "speaker_1a" and a number too big for int give none.
    static const QLatin1String prefix("speaker_");
    if (!field.startsWith(prefix))
        return std::nullopt;
    const QString digits = field.mid(prefix.size());
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const int k = digits.toInt(&ok, 10);
    return ok ? std::optional<int>(k) : std::nullopt;
}

} // namespace

namespace {

// Where the WAV the map describes ends; none for an empty map.
std::optional<double> wavLength(const QualityControl::SpeechMap &map)
{
    if (map.regions.isEmpty())
        return std::nullopt;
    const QualityControl::Region &last = map.regions.constLast();
    // The speech regions are laid end to end in the WAV, so it ends at the last region's offset
    // plus that region's length. For example, an offset of 12.0 with a region of 30.0–33.5 gives
    // 15.5.
    return map.offsets.constLast() + (last.end - last.start);
}

} // namespace

QList<Turn> parseTurns(const QString &text, const QualityControl::SpeechMap &map, qsizetype *read, qsizetype *timed)
{
    const std::optional<double> length = wavLength(map);
    QList<Turn> turns;
    qsizetype lines = 0;
    qsizetype withTimes = 0;
    // Lines end at LF, CR LF or a lone CR; fields are parted by white space
    // of any kind (tabs, no-break spaces).
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    static const QRegularExpression blank(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // A line counts toward read once it has the shape "start -- end speaker_k", whatever its
    // times. It counts toward timed only when both times are finite. It becomes a turn only when
    // it also lies within the WAV and runs forwards. An end past the WAV's length is still
    // accepted.
    for (const QString &line : text.split(lineEnd, Qt::SkipEmptyParts)) {
        const QStringList f = line.split(blank, Qt::SkipEmptyParts);
        if (f.size() != 4 || f[1] != QLatin1String("--"))
            continue;
        // A turn line by its shape; times that are no numbers ("abc",
        // "0,500") make it one that cannot be used, not a log line.
        const auto k = speakerLabel(f[3]);
        if (!k)
            continue;
        ++lines;
        const auto start = number(f[0]);
        const auto end = number(f[2]);
        if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end))
            continue;
        ++withTimes;
        // Outside the recording, or backwards: the map would fold it onto
        // an edge, where it would take every word near that edge.
        if (*start < 0 || *start >= *end || (length && *start >= *length))
            continue;
        // Turn times are in the speech-only WAV's clock; map.original moves them onto the
        // recording the words are timed against.
        turns.append({map.original(*start), map.original(*end), *k});
    }
    // Both counters are optional outputs; a null pointer skips that one.
    if (read)
        *read = lines;
    if (timed)
        *timed = withTimes;
    return turns;
}

QCoro::Task<Detection> diarize(ToolProcess &run, qint64 speakerCount, QString wav, QualityControl::SpeechMap map)
{
    const QString program = Tools::find(QStringLiteral("diar/sherpa-onnx-offline-speaker-diarization"),
                                        QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization"));
    const QString segmentation =
        Tools::find(QStringLiteral("diar/segmentation.onnx"), QStringLiteral("sherpa/diar/segmentation.onnx"));
    const QString embedding =
        Tools::find(QStringLiteral("diar/embedding.onnx"), QStringLiteral("sherpa/diar/embedding.onnx"));
    const QStringList args = arguments(segmentation, embedding, threadCount(Tools::performanceCores()),
                                       speakerCount, QFileInfo(wav).absoluteFilePath());
    const ToolOutput output = co_await run.run(program, args);
    Detection detection;
    detection.program = program;
    // Both streams are parsed together, so turn lines are found whichever stream the program
    // prints them to. The combined text also serves as the context of any failure message.
    detection.output = QString::fromUtf8(output.out) + u'\n' + output.err;
    detection.turns = parseTurns(detection.output, map, &detection.turnLines, &detection.timedLines);
    co_return detection;
}

bool coversAWord(const QList<Turn> &turns, const QList<QualityControl::Region> &words)
{
    for (const QualityControl::Region &word : words) {
        for (const Turn &turn : turns) {
            // A word with length is covered by any positive overlap. A zero-length word is covered
            // when its instant falls in the turn's half-open span [start, end).
            const bool covered = word.end > word.start
                                     ? std::min(turn.end, word.end) - std::max(turn.start, word.start) > 0
                                     : turn.start <= word.start && word.start < turn.end;
            if (covered)
                return true;
        }
    }
    return false;
}

std::optional<QString> failure(const Detection &detection, const QList<QualityControl::Region> &words)
{
    // No words heard means nothing to cover, so that is never a failure.
    if (words.isEmpty() || coversAWord(detection.turns, words))
        return std::nullopt;
    // The reason is chosen from the parse counters: no turn line at all, turn lines whose times
    // never parsed, or usable turns that miss every word.
    const QString why =
        detection.turnLines == 0
            ? L::tr(QStringLiteral("aucun tour de parole dans la sortie du programme"),
                    QStringLiteral("no speaker turn in the program's output"))
        : detection.timedLines == 0
            ? L::tr(QStringLiteral("aucun tour de parole utilisable dans la sortie du programme"),
                    QStringLiteral("no usable turn in the program's output"))
            : L::tr(QStringLiteral("aucun tour de parole de la sortie du programme ne couvre un mot entendu"),
                    QStringLiteral("no speaker turn in the program's output covers a word heard"));
    const QString first =
        QStringLiteral("%1 (0)").arg(QFileInfo(detection.program).fileName()) + ToolProcess::colon() + why;
    return ToolProcess::withContext(first, detection.output);
}

QString told(const ToolFailure &failure)
{
    // Not ffmpeg's filter: an abort's cause is an indented "what(): …" line.
    return ToolProcess::told(failure);
}

QString defaultName(qint64 n)
{
    return L::tr(QStringLiteral("Locuteur %1"), QStringLiteral("Speaker %1")).arg(n);
}

bool isDefaultName(const QString &name)
{
    return Speaker::isDefaultName(name);
}

QList<int> speakerOfWords(const QList<Word> &words, const QList<Turn> &turns)
{
    QList<int> labels;
    labels.reserve(words.size());
    for (const Word &word : words) {
        // With no turns at all, every word goes to label 0, which yields a single speaker.
        if (turns.isEmpty()) {
            labels.append(0);
            continue;
        }
        const Turn *best = nullptr;
        double bestOverlap = 0;
        for (const Turn &turn : turns) {
            const double overlap = std::min(turn.end, word.end) - std::max(turn.start, word.start);
            if (overlap > bestOverlap) { // strictly: of equal overlaps the earlier turn stays
                bestOverlap = overlap;
                best = &turn;
            }
        }
        // A word that overlaps no turn takes the turn with an edge nearest its midpoint, the
        // earlier turn on a tie. For a word at 10.0–10.4 (midpoint 10.2), turn 2–9 is 1.2 s away
        // and turn 11–15 is 0.8 s away, so the second one wins.
        if (!best) {
            const double middle = (word.start + word.end) * 0.5;
            double bestDistance = 0;
            for (const Turn &turn : turns) {
                const double distance = std::min(std::abs(turn.start - middle), std::abs(turn.end - middle));
                if (!best || distance < bestDistance) {
                    bestDistance = distance;
                    best = &turn;
                }
            }
        }
        labels.append(best->speaker);
    }
    return labels;
}

namespace {

bool endsSentence(const QString &text)
{
    return text.endsWith(u'.') || text.endsWith(u'?') || text.endsWith(u'!') || text.endsWith(u'\u2026');
}

// A new paragraph starts before this word on any of four conditions. The speaker changes. A pause
// over 1.5 s follows a sentence end. The paragraph holds 110 words and the last one ends a
// sentence. Or it holds 260 words whatever the punctuation. An empty paragraph is never broken.
bool breaksBefore(const Paragraph &current, const Word &word, const QString &speaker)
{
    if (current.words.isEmpty())
        return false;
    const Word &last = current.words.last();
    const qsizetype count = current.words.size();
    return speaker != current.speakerID || (word.start - last.end > 1.5 && endsSentence(last.text))
        || (count >= 110 && endsSentence(last.text)) || count >= 260;
}

} // namespace

QString idFor(qint64 n)
{
    return QStringLiteral("S%1").arg(n);
}

Speaker defaultSpeaker(qint64 n)
{
    // The order is zero-based, so S1 sorts first.
    return Speaker{idFor(n), defaultName(n), n - 1};
}

// ids must hold one entry per word. Because a speaker change always breaks, each paragraph carries
// a single speaker id.
QList<Paragraph> cut(const QList<Word> &words, const QStringList &ids)
{
    QList<Paragraph> paragraphs;
    Paragraph current;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (breaksBefore(current, words[i], ids[i])) {
            paragraphs.append(current);
            current = Paragraph{};
        }
        current.speakerID = ids[i];
        current.words.append(words[i]);
    }
    if (!current.words.isEmpty())
        paragraphs.append(current);
    return paragraphs;
}

Cut paragraphs(const QList<Word> &words, const QList<Turn> &turns)
{
    const QList<int> labels = speakerOfWords(words, turns);
    QHash<int, QString> idOfLabel;
    QStringList ids;
    Cut result;
    // Ids are numbered afresh by first appearance: whichever label speaks first becomes S1, the
    // next new one S2, and so on.
    for (int label : labels) {
        auto it = idOfLabel.find(label);
        if (it == idOfLabel.end()) {
            const qint64 n = result.speakers.size() + 1;
            result.speakers.append(defaultSpeaker(n));
            it = idOfLabel.insert(label, idFor(n));
        }
        ids.append(*it);
    }
    result.paragraphs = cut(words, ids);
    if (result.speakers.isEmpty())
        result.speakers.append(defaultSpeaker(1));
    return result;
}

} // namespace Speakers
