#pragma once

#include "model/FrameRate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The persistent data model: plain values, compared field by field (texts
// under canonical equivalence). Their JSON form lives in model/Json.h.

// Texts are equal when canonically equivalent.
bool textEqual(const QString &a, const QString &b);
bool textEqual(const std::optional<QString> &a, const std::optional<QString> &b);

enum class MediaStatus { Queued, Proxy, Transcribing, Diarizing, Ready, Failed };
QString statusText(MediaStatus status); // "queued", ...
std::optional<MediaStatus> statusFromText(const QString &text);
// Processing still owes work (the first four statuses).
bool isUnfinished(MediaStatus status);

// The kinds of processing run: the first processing of a file, a new
// transcription of one that has a transcript, a new speaker detection over
// the transcript it has.
enum class JobMode { Full, Retranscribe, Speakers };
QString jobModeText(JobMode mode); // "full", "retranscribe", "speakers"
std::optional<JobMode> jobModeFromText(const QString &text);

struct AudioStreamInfo {
    qint64 ordinal = 0;
    QString codec;
    qint64 channels = 0;
    qint64 sampleRate = 0;
    std::optional<QString> language;
    bool operator==(const AudioStreamInfo &) const;
};

struct SourceInfo {
    QString container;
    std::optional<QString> videoCodec;
    std::optional<QString> videoProfile;
    std::optional<qint64> width;
    std::optional<qint64> height;
    bool interlaced = false;
    QList<AudioStreamInfo> audioStreams;
    double duration = 0;
    std::optional<FrameRate> rate;
    std::optional<QString> sourceTimecode;
    std::optional<qint64> bitRate;
    bool operator==(const SourceInfo &) const;
};

struct AudioChoice {
    qint64 streamOrdinal = 0;
    std::optional<qint64> channel;
    qint64 channelsInStream = 1;
    QString codec;
    QString label;
    // "0-1", or "1-all" for a whole stream or a mix. Not stored.
    QString id() const;
    bool operator==(const AudioChoice &) const;
};

struct Word {
    QString text;
    double start = 0;
    double end = 0;
    bool highlighted = false;
    std::optional<bool> uncertain; // only true counts as uncertain
    // The times were given between its neighbours (typed or plainly pasted
    // text), not measured on the recording: they place the word but never
    // tie it to a translated sentence. Stored only when true.
    bool timesGiven = false;
    bool operator==(const Word &) const;
};

struct TranslatedSentence {
    double start = 0;
    double end = 0;
    QString text;
    bool operator==(const TranslatedSentence &) const;
};

struct Paragraph {
    QUuid id = QUuid::createUuid();
    QString speakerID;
    QList<Word> words;
    std::optional<QList<TranslatedSentence>> translation;
    bool operator==(const Paragraph &) const;
};

struct HighlightPiece {
    QString speaker;
    QString text;
};

struct HighlightRun {
    qint64 paragraphIndex = 0;
    qint64 wordIndex = 0;
    double start = 0;
    double end = 0;
    QList<HighlightPiece> pieces;
    QString id() const;   // "3-12"
    QString text() const; // the pieces' texts joined by one space
    bool operator==(const HighlightRun &) const;
};

struct Transcript {
    QString language;
    QList<Paragraph> paragraphs;
    std::optional<QString> translationLanguage;
    bool operator==(const Transcript &) const;

    QList<HighlightRun> highlightRuns() const;
    bool hasTranslation() const;
    QString translatedText(const QList<qsizetype> &paragraphPositions, double from, double to) const;
};

struct Speaker {
    QString id;
    QString name;
    qint64 colorIndex = 0;
    bool operator==(const Speaker &) const;

    // The name as shown: a default name ("Locuteur n" or "Speaker n",
    // stored in the language of the moment it was made) reads in the
    // interface language; a name the user gave, as given.
    QString shownName() const;
    // True for "Locuteur n" and "Speaker n" alike.
    static bool isDefaultName(const QString &name);
};

struct QCItem {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    QString text;
    QString reason; // "loop", "phrase" or "lowconf"
    QString reasonLabel() const;
    bool operator==(const QCItem &) const;
};

struct QCReport {
    bool enabled = true;
    double totalSeconds = 0.1;
    double speechSeconds = 0;
    qint64 speechRegions = 0;
    std::optional<QString> languageDetected;
    std::optional<double> languageProbability;
    QList<QCItem> removed;
    qint64 uncertainWords = 0;
    // Which programs ran ("whisper.cpp 1.9.3", "stand-in"); absent in
    // documents written before they were kept.
    std::optional<QString> speechEngine;
    std::optional<QString> transcriptionEngine;
    // Why speaker detection failed beside this transcription (the program's
    // own line); the words then all went to one speaker. Absent when it ran,
    // was not asked for, and in documents written before it was kept.
    std::optional<QString> speakerDetectionError;
    bool operator==(const QCReport &) const;
};

// Processing read less of the source than the probe promised, or ffmpeg
// reported decoding errors on the way: what was read is kept, and said.
struct ShortRead {
    double readSeconds = 0;     // what was decoded (the shortest file made)
    double expectedSeconds = 0; // the probed length
    bool decodingErrors = false;
    // The source's own structure says that its end is missing (an Ogg file
    // cut short), where it names no length to compare with.
    bool endMissing = false;
    // The source's own structure says that its end is all there: what was
    // not read is missing from its middle (damage), not from its end.
    bool endWhole = false;
    // Encoder padding and streams that start or end a frame apart stay well
    // within a second; a file cut short loses more.
    static constexpr double tolerance = 1.0;
    // Less than the probed length was read, beyond the tolerance.
    bool isShort() const;
    // "Incomplete file: only 18.6 s of 41.0 s could be read." (or "...only
    // 5.0 s could be read, the end of the file is missing."), or, with the
    // whole length read or the end whole, that the file is damaged.
    QString text() const;
    // Its short form for a table: "only 18.6 s of 41.0 s could be read".
    QString summary() const;
    bool operator==(const ShortRead &) const = default;
};

// The current time, UTC, whole seconds (what a document keeps).
QDateTime nowSeconds();

// A video's proxy while it is built beside the text: its progress, and
// whether the text is done (the job then waits for the proxy alone), with
// why speaker detection failed beside the text when it did.
struct ProxyBeside {
    double progress = 0;
    bool textDone = false;
    std::optional<QString> speakerError = std::nullopt;
    bool operator==(const ProxyBeside &) const = default;
};

struct MediaItem {
    QUuid id = QUuid::createUuid();
    QString name;
    QString sourcePath;
    std::optional<QByteArray> sourceBookmark;
    SourceInfo info;
    AudioChoice audio;
    FrameRate rate;
    QString startTimecode;
    bool timecodeFromSource = false;
    QString requestedLanguage = QStringLiteral("auto");
    qint64 speakerCount = 0;
    MediaStatus status = MediaStatus::Queued;
    double progress = 0;
    std::optional<QString> errorMessage;
    // The kind of run the unfinished status belongs to, so that a restart
    // takes up that run and no other. Absent once the run ended, and in
    // documents written before it was kept.
    std::optional<JobMode> runKind;
    std::optional<Transcript> transcript;
    QList<Speaker> speakers;
    QDateTime added = nowSeconds();
    QString proxyFileName = QStringLiteral("proxy.mov");
    std::optional<QString> details;
    std::optional<QString> whisperModel;
    std::optional<QString> requestedModel;
    std::optional<QCReport> qc;
    // Absent when the whole source was read (and in older documents).
    std::optional<ShortRead> shortRead;
    // Set by the running job only, never written to the document: a job
    // that ends, or a restart, leaves none.
    std::optional<ProxyBeside> proxyBeside;
    // Set by the running job only, never written: the status "proxy" is
    // the working audio taken from a complete proxy, not a proxy build.
    bool preparingAudio = false;
    bool operator==(const MediaItem &) const;

    // The shown name of a speaker id, or the id itself when no speaker has it.
    QString speakerName(const QString &speakerId) const;
    // The file's length wherever it is shown: what was read of a file read
    // short, else the probed length.
    double length() const;
};

struct Project {
    QUuid id = QUuid::createUuid();
    QString name;
    QDateTime created = nowSeconds();
    QDateTime modified = created;
    QList<MediaItem> media;
    bool operator==(const Project &) const;
};
