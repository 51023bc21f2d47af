#pragma once

#include "model/Records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One choice of voice offered at import: a channel, a stream's mix, or a
// whole mono stream, with its measured preview.
struct TrackCandidate {
    AudioChoice choice;
    QString previewPath; // 16 kHz mono 16-bit WAV in the work folder
    double levelDB = -120;
    bool isSilent = true; // levelDB < -55
    std::optional<QString> duplicateOf; // AudioChoice::id() of the same signal
    bool operator==(const TrackCandidate &) const = default;
};

// Turns the audio streams of a probed source into candidates, renders their
// previews with one ffmpeg run, measures them, and marks silent and
// duplicate ones so that the voice can be chosen.
namespace TrackAnalyzer {

// The codec label stored with a choice: "PCM 16 bits", "AAC", ... in the
// interface language of the moment; CodecNames::relabelled shows it in the
// language of the day.
QString codecLabel(const QString &codecName);

// A choice's name in the interface language in force, made from its stream,
// channel and channel count: "Piste 1 — gauche", "Track 2 — mix of all
// channels", "Track 1". What is shown; the label stored with a choice keeps
// the language of its import.
QString label(const AudioChoice &choice);

// What the preview run renders: one filter graph part per step, and per
// candidate its choice and the graph's output label, in candidate order.
struct Plan {
    QStringList graphParts;
    QList<AudioChoice> choices;
    QStringList outputLabels;
};
// Labels (stored with the choice) are in the interface language of the moment.
Plan plan(const SourceInfo &info);

// The measured window in seconds, from the source's duration.
struct Window {
    double start = 0;
    double length = 1;
};
Window window(double duration);

// The preview run's arguments; previews are workDir/preview_<i>.wav.
QStringList previewArguments(const QString &sourcePath, const SourceInfo &info, const Plan &plan,
                             const QString &workDir);
QString previewPath(const QString &workDir, qsizetype index);

// RMS level in dBFS, -120 for silence or no samples.
double levelDB(const std::vector<qint16> &samples);
// Sets duplicateOf on candidates whose previews carry the same signal, then
// lets a stream's mix stand for channels that all carry one signal.
void markDuplicates(QList<TrackCandidate> &candidates, const std::vector<std::vector<qint16>> &samples,
                    const SourceInfo &info);

// The whole analysis; creates workDir. An empty list (and no ffmpeg run)
// without audio streams. ToolError when ffmpeg fails.
QCoro::Task<QList<TrackCandidate>> analyze(QString sourcePath, SourceInfo info, QString workDir);

// The samples of a 16-bit WAV's "data" chunk; empty when it cannot be read.
std::vector<qint16> readWav16(const QString &path);

} // namespace TrackAnalyzer
