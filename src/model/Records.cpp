/*
 * Gives the data model's value types their behaviour. Equality is field by field, and every text
 * goes through textEqual, so canonically equivalent spellings compare equal. Statuses and job
 * modes convert to and from the words a document stores, and shown labels come in French or
 * English through L::tr. Transcript::highlightRuns gathers consecutive highlighted words into runs
 * that can cross paragraphs, with one piece per paragraph's speaker. ShortRead's isShort, summary
 * and text choose between incomplete and damaged wording, and MediaItem::length applies the same
 * test to choose between the read length and the probed one.
 */
#include "model/Records.h"

#include "base/L.h"
#include "model/TextBlank.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

// Identical strings skip normalization. Otherwise both are decomposed (NFD), so "é" as one code
// point equals "e" followed by a combining accent.
bool textEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Composed and decomposed forms of the same text are the same text.
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// Two absent values are equal. One absent and one present never are, even when the present text is
// empty.
bool textEqual(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || textEqual(*a, *b);
}

namespace {

// Sizes are checked first because three-iterator std::equal reads b only as far as a's length.
// Each element's own operator== is used, so nested texts still go through textEqual.
template <class T>
bool listEqual(const QList<T> &a, const QList<T> &b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

struct StatusName {
    MediaStatus status;
    const char *text;
};

// One table serves both directions, so a status and its word cannot drift apart.
constexpr StatusName statusNames[] = {
    {MediaStatus::Queued, "queued"},       {MediaStatus::Proxy, "proxy"}, {MediaStatus::Transcribing, "transcribing"},
    {MediaStatus::Diarizing, "diarizing"}, {MediaStatus::Ready, "ready"}, {MediaStatus::Failed, "failed"},
};

} // namespace

// A value missing from the table yields an empty string.
QString statusText(MediaStatus status)
{
    for (const auto &entry : statusNames) {
        if (entry.status == status)
            return QString::fromLatin1(entry.text);
    }
    return {};
}

// The match is exact and case-sensitive: "Ready" gives nullopt, and only "ready" gives
// MediaStatus::Ready.
std::optional<MediaStatus> statusFromText(const QString &text)
{
    for (const auto &entry : statusNames) {
        if (text == QLatin1StringView(entry.text))
            return entry.status;
    }
    return std::nullopt;
}

// Ready and Failed are the only finished statuses.
bool isUnfinished(MediaStatus status)
{
    return status == MediaStatus::Queued || status == MediaStatus::Proxy || status == MediaStatus::Transcribing
        || status == MediaStatus::Diarizing;
}

// Every enumerator has a case; the final return is reached only for a value outside the enum.
QString jobModeText(JobMode mode)
{
    switch (mode) {
    case JobMode::Full:
        return QStringLiteral("full");
    case JobMode::Retranscribe:
        return QStringLiteral("retranscribe");
    case JobMode::Speakers:
        return QStringLiteral("speakers");
    }
    return {};
}

// Goes through jobModeText, so parsing accepts exactly the words that writing produces.
std::optional<JobMode> jobModeFromText(const QString &text)
{
    for (const JobMode mode : {JobMode::Full, JobMode::Retranscribe, JobMode::Speakers})
        if (text == jobModeText(mode))
            return mode;
    return std::nullopt;
}

bool AudioStreamInfo::operator==(const AudioStreamInfo &o) const
{
    return ordinal == o.ordinal && textEqual(codec, o.codec) && channels == o.channels && sampleRate == o.sampleRate
        && textEqual(language, o.language);
}

bool SourceInfo::operator==(const SourceInfo &o) const
{
    return textEqual(container, o.container) && textEqual(videoCodec, o.videoCodec)
        && textEqual(videoProfile, o.videoProfile) && width == o.width && height == o.height
        && interlaced == o.interlaced && listEqual(audioStreams, o.audioStreams) && duration == o.duration
        && rate == o.rate && textEqual(sourceTimecode, o.sourceTimecode) && bitRate == o.bitRate;
}

// Stream 1, channel 0 gives "1-0"; stream 1 with no channel gives "1-all".
QString AudioChoice::id() const
{
    return QString::number(streamOrdinal) + QLatin1Char('-')
        + (channel ? QString::number(*channel) : QStringLiteral("all"));
}

bool AudioChoice::operator==(const AudioChoice &o) const
{
    return streamOrdinal == o.streamOrdinal && channel == o.channel && channelsInStream == o.channelsInStream
        && textEqual(codec, o.codec) && textEqual(label, o.label);
}

bool Word::operator==(const Word &o) const
{
    // uncertain absent and false are different values.
    return textEqual(text, o.text) && start == o.start && end == o.end && highlighted == o.highlighted
        && uncertain == o.uncertain && timesGiven == o.timesGiven;
}

bool TranslatedSentence::operator==(const TranslatedSentence &o) const
{
    return start == o.start && end == o.end && textEqual(text, o.text);
}

// The paragraph id takes part, so two paragraphs with the same words but separately created ids
// differ. An absent translation also differs from an empty one.
bool Paragraph::operator==(const Paragraph &o) const
{
    if (id != o.id || !textEqual(speakerID, o.speakerID) || !listEqual(words, o.words))
        return false;
    if (translation.has_value() != o.translation.has_value())
        return false;
    return !translation || listEqual(*translation, *o.translation);
}

bool Speaker::operator==(const Speaker &o) const
{
    return textEqual(id, o.id) && textEqual(name, o.name) && colorIndex == o.colorIndex;
}

namespace {

// The function-local static compiles the pattern once. It is anchored at both ends, so "Speaker 3"
// matches while "Speaker 3b" does not, and it captures the number.
const QRegularExpression &defaultNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:Locuteur|Speaker) ([0-9]+)$"));
    return pattern;
}

} // namespace

bool Speaker::isDefaultName(const QString &name)
{
    return defaultNamePattern().match(name).hasMatch();
}

// A stored "Speaker 4" reads as "Locuteur 4" in a French interface, and the other way round. Any
// other name comes back unchanged.
QString Speaker::shownName() const
{
    const QRegularExpressionMatch match = defaultNamePattern().match(name);
    if (!match.hasMatch())
        return name;
    return L::tr(QStringLiteral("Locuteur %1"), QStringLiteral("Speaker %1")).arg(match.captured(1));
}

bool QCItem::operator==(const QCItem &o) const
{
    return id == o.id && start == o.start && end == o.end && textEqual(text, o.text) && textEqual(reason, o.reason);
}

// Only "loop" and "phrase" are tested. Every other reason, "lowconf" included, gets the
// low-confidence label.
QString QCItem::reasonLabel() const
{
    if (reason == QLatin1String("loop"))
        return L::tr(QStringLiteral("Répétition en boucle (texte répété par Whisper)"),
                     QStringLiteral("Repetition loop (text repeated by Whisper)"));
    if (reason == QLatin1String("phrase"))
        return L::tr(QStringLiteral("Formule typique inventée par Whisper"),
                     QStringLiteral("Typical phrase invented by Whisper"));
    return L::tr(QStringLiteral("Confiance très faible"), QStringLiteral("Very low confidence"));
}

bool QCReport::operator==(const QCReport &o) const
{
    return enabled == o.enabled && totalSeconds == o.totalSeconds && speechSeconds == o.speechSeconds
        && speechRegions == o.speechRegions && textEqual(languageDetected, o.languageDetected)
        && languageProbability == o.languageProbability && listEqual(removed, o.removed)
        && uncertainWords == o.uncertainWords && textEqual(speechEngine, o.speechEngine)
        && textEqual(transcriptionEngine, o.transcriptionEngine)
        && textEqual(speakerDetectionError, o.speakerDetectionError);
}

// The comparison is strictly greater. Expected 41.0 with 40.0 read leaves exactly 1.0, which is
// not short; 18.6 read leaves 22.4, which is short.
bool ShortRead::isShort() const
{
    return expectedSeconds - readSeconds > tolerance;
}

QString ShortRead::summary() const
{
    const bool french = L::isFrench();
    // One decimal, with a decimal comma in French: 18.6 becomes "18,6".
    const auto seconds = [french](double value) {
        QString text = QString::number(value, 'f', 1);
        return french ? text.replace(u'.', u',') : text;
    };
    // The structure says the end is missing while the read length is within tolerance of the
    // probe. Only the read seconds are given, since the probed length says nothing more.
    if (endMissing && !isShort() && !endWhole)
        return L::tr(QStringLiteral("seules %1 s ont pu être lues, la fin du fichier manque"),
                     QStringLiteral("only %1 s could be read, the end of the file is missing"))
            .arg(seconds(readSeconds));
    if (isShort())
        return L::tr(QStringLiteral("seules %1 s sur %2 s ont pu être lues"),
                     QStringLiteral("only %1 s of %2 s could be read"))
            .arg(seconds(readSeconds), seconds(expectedSeconds));
    return L::tr(QStringLiteral("FFmpeg a signalé des erreurs de décodage"),
                 QStringLiteral("FFmpeg reported decoding errors"));
}

// A file is incomplete when it is short or its end is missing, unless endWhole is set; the same
// loss is then reported as damage. Expected 41.0, read 18.6, end not whole gives "Incomplete file:
// only 18.6 s of 41.0 s could be read."
QString ShortRead::text() const
{
    if ((isShort() || endMissing) && !endWhole)
        return L::tr(QStringLiteral("Fichier incomplet : "), QStringLiteral("Incomplete file: ")) + summary()
               + u'.';
    return L::tr(QStringLiteral("Fichier endommagé : "), QStringLiteral("Damaged file: ")) + summary()
           + L::tr(QStringLiteral(", des passages peuvent manquer."), QStringLiteral(", some passages may be missing."));
}

// Uses the same test as text(). With 18.6 read of a probed 41.0, the length is 18.6; with endWhole
// set, the probed 41.0 stands, because the gap lies in the middle.
double MediaItem::length() const
{
    return shortRead && (shortRead->isShort() || (shortRead->endMissing && !shortRead->endWhole))
               ? shortRead->readSeconds
               : info.duration;
}

QDateTime nowSeconds()
{
    // The round trip through seconds since epoch drops milliseconds, matching the whole seconds a
    // document keeps.
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

// The job-only fields proxyBeside and preparingAudio take part too. An item carrying them
// therefore differs from the same item without them.
bool MediaItem::operator==(const MediaItem &o) const
{
    return id == o.id && textEqual(name, o.name) && textEqual(sourcePath, o.sourcePath)
        && sourceBookmark == o.sourceBookmark && info == o.info && audio == o.audio && rate == o.rate
        && textEqual(startTimecode, o.startTimecode) && timecodeFromSource == o.timecodeFromSource
        && textEqual(requestedLanguage, o.requestedLanguage) && speakerCount == o.speakerCount
        && status == o.status && progress == o.progress && textEqual(errorMessage, o.errorMessage)
        && runKind == o.runKind
        && transcript == o.transcript && listEqual(speakers, o.speakers) && added == o.added
        && textEqual(proxyFileName, o.proxyFileName) && textEqual(details, o.details)
        && textEqual(whisperModel, o.whisperModel) && textEqual(requestedModel, o.requestedModel) && qc == o.qc
        && shortRead == o.shortRead && proxyBeside == o.proxyBeside && preparingAudio == o.preparingAudio;
}

// Ids are compared with textEqual. An unknown id comes back as is, so a word's speaker still shows
// something.
QString MediaItem::speakerName(const QString &speakerId) const
{
    for (const Speaker &speaker : speakers) {
        if (textEqual(speaker.id, speakerId))
            return speaker.shownName();
    }
    return speakerId;
}

bool Project::operator==(const Project &o) const
{
    return id == o.id && textEqual(name, o.name) && created == o.created && modified == o.modified
        && listEqual(media, o.media);
}

QString HighlightRun::id() const
{
    return QString::number(paragraphIndex) + QLatin1Char('-') + QString::number(wordIndex);
}

QString HighlightRun::text() const
{
    QStringList texts;
    texts.reserve(pieces.size());
    for (const HighlightPiece &piece : pieces)
        texts.append(piece.text);
    return texts.join(QLatin1Char(' '));
}

// Only the joined text counts, so runs whose words are split differently among pieces still
// compare equal.
bool HighlightRun::operator==(const HighlightRun &o) const
{
    // The pieces' speakers take no part.
    return paragraphIndex == o.paragraphIndex && wordIndex == o.wordIndex && start == o.start && end == o.end
        && textEqual(text(), o.text());
}

bool Transcript::operator==(const Transcript &o) const
{
    return textEqual(language, o.language) && listEqual(paragraphs, o.paragraphs)
        && textEqual(translationLanguage, o.translationLanguage);
}

// A run starts at a highlighted word and grows over the following highlighted words, across
// paragraph ends; the first word not highlighted closes it. Example: paragraph 0 (speaker A) has
// x, y*, z*, and paragraph 1 (speaker B) has w*, v. This gives one run at 0-1 ending at w.end,
// with pieces {A, "y z"} and {B, "w"}.
QList<HighlightRun> Transcript::highlightRuns() const
{
    QList<HighlightRun> runs;
    std::optional<HighlightRun> current;
    QStringList pieceWords;
    QString pieceSpeaker;
    // Only non-empty pieces are added, so a paragraph with no words inside a run leaves no empty
    // piece.
    auto closePiece = [&] {
        if (!pieceWords.isEmpty() && current)
            current->pieces.append({pieceSpeaker, pieceWords.join(QLatin1Char(' '))});
        pieceWords.clear();
    };
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const Paragraph &paragraph = paragraphs[i];
        // Each new paragraph closes the open piece, so the next words start a piece under that
        // paragraph's speaker.
        if (current)
            closePiece();
        pieceSpeaker = paragraph.speakerID;
        for (qsizetype j = 0; j < paragraph.words.size(); ++j) {
            const Word &word = paragraph.words[j];
            if (word.highlighted) {
                if (!current)
                    current = HighlightRun{i, j, word.start, word.end, {}};
                current->end = word.end;
                pieceWords.append(word.text);
            } else if (current) {
                closePiece();
                runs.append(std::move(*current));
                current.reset();
            }
        }
    }
    if (current) {
        closePiece();
        runs.append(std::move(*current));
    }
    return runs;
}

bool Transcript::hasTranslation() const
{
    // Both conditions are needed: a translation language, and at least one paragraph with a
    // non-empty sentence list.
    if (!translationLanguage)
        return false;
    return std::any_of(paragraphs.cbegin(), paragraphs.cend(),
                       [](const Paragraph &p) { return p.translation && !p.translation->isEmpty(); });
}

QString Transcript::translatedText(const QList<qsizetype> &paragraphPositions, double from, double to) const
{
    QStringList texts;
    for (qsizetype position : paragraphPositions) {
        // Callers pass existing positions; anything else contributes nothing.
        if (position < 0 || position >= paragraphs.size())
            continue;
        const auto &translation = paragraphs[position].translation;
        if (!translation)
            continue;
        // Passage 10 to 20: a sentence from 5 to 10.005 is left out (10.005 is not above 10.01),
        // and so is one from 19.995 to 25. A sentence from 9 to 10.5 is kept. Texts follow the
        // order of paragraphPositions.
        for (const TranslatedSentence &sentence : *translation) {
            // The margin leaves out a sentence that only touches the passage.
            if (sentence.end > from + 0.01 && sentence.start < to - 0.01)
                texts.append(sentence.text);
        }
    }
    // A sentence the translator answered with nothing adds no space.
    return TextBlank::join(texts);
}
