#pragma once

#include "pipeline/SpeechMap.h"
#include "pipeline/ToolProcess.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <span>

namespace QualityControl {

// Reads the voice-activity detector's output: lines holding "start =" and
// "end =", whose last two numbers are the segment's start and end in
// hundredths of a second. Regions are padded, clamped to the duration (when
// it is positive), sorted, and merged across gaps below mergeGap. Never
// fails; unreadable lines are skipped. `sawSegmentLine`, when given, tells
// whether any line carried a segment at all.
QList<Region> parseVAD(const QString &text, double duration, double pad, double mergeGap,
                       bool *sawSegmentLine = nullptr);

// The most samples a speech-only WAV can hold: its header counts bytes in 32 bits.
inline constexpr qint64 kMaxWavSamples = 2'147'483'629;

// Writes the regions' samples of a 16 kHz mono working WAV one after another,
// kGapSamples of silence between two regions, as a 16-bit PCM WAV. Throws
// ToolError when the result would exceed kMaxWavSamples or cannot be written.
void writeSpeechWav(std::span<const qint16> samples, const QList<Region> &regions, const QString &path);

// Writes the speech-only WAV of all `regions` to `speechPath` and each of
// `groups` (the same regions cut into consecutive groups) to the path of the
// same index in `groupPaths`, reading the 16 kHz mono working WAV at `source`
// once, in blocks: memory stays flat in the recording's length. Samples are
// copied as they lie in the file. A file that cannot be written whole is
// removed; throws ToolError (a full disk said as such).
void writeSpeechWavs(const QString &source, const QList<Region> &regions, const QString &speechPath,
                     const QList<QList<Region>> &groups = {}, const QStringList &groupPaths = {});

// Cuts the regions into consecutive groups whose written length (regions plus
// gaps) is at most maxLength; a longer region stays whole, alone.
QList<QList<Region>> pieces(const QList<Region> &regions, double maxLength);

} // namespace QualityControl

namespace SpeechDetection {

// A level below this (dBFS) is silence, as for the audio tracks.
inline constexpr double kSilenceDB = -55.0;

// The RMS level of a 16-bit WAV's "data" chunk in dBFS, read in blocks;
// -120 for a file without samples or unreadable.
double wavLevelDB(const QString &path);
// The length of a 16 kHz mono 16-bit WAV's samples in seconds; 0 without any.
double wavSeconds(const QString &path);

// The speech regions from the detector's output for the WAV at `wavPath`,
// within the WAV's own length (`duration` only when the WAV has none).
// An output with neither a count line ("Detected N speech segments") nor a
// segment line is "no speech" only when the WAV is
// silent; otherwise the detector's output was not understood, and this throws
// a ToolError rather than let a recording become an empty transcript.
QList<QualityControl::Region> regionsFromOutput(const ToolOutput &output, double duration,
                                                const QString &wavPath);

// The detector's arguments, in the order the program expects them.
QStringList detectorArguments(const QString &wavPath, const QString &modelPath);

// Runs the voice-activity detector on a 16 kHz mono WAV through `run`, which
// the caller created and registered with its job so that a cancellation
// reaches it. Passes the runner's errors on; see regionsFromOutput.
QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString wavPath, double duration);
// The same with a given program and model.
QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString program, QString model,
                                                       QString wavPath, double duration);

} // namespace SpeechDetection
