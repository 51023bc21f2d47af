#pragma once

#include "pipeline/SpeechMap.h"
#include "pipeline/ToolProcess.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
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

// Copies the samples [first, last) of a 16 kHz mono working WAV into a WAV of
// their own at `path`, in blocks. Throws ToolError as writeSpeechWavs does.
void writeWavPart(const QString &source, qint64 first, qint64 last, const QString &path);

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

// The detector holds the whole file it is given in memory (about 230 MB an
// hour), so a long recording goes to it in windows of bounded length that
// overlap, and the regions are joined: memory stays flat in the length. Five
// minutes keep a 10-minute recording's peak where a 10-hour one's is.
struct Windows {
    double length = 300; // seconds per run; a recording no longer is one run
    // A window's last `margin` seconds are not trusted (speech there may go on
    // past its end); the next window begins `margin` before the seam, so the
    // detector has heard what leads up to it (its own context is about 1 s).
    double margin = 10;
    double mergeGap = 0.8; // as for one run's output
};

// The windows of one recording and the regions joined so far. Each window's
// regions are kept up to a seam chosen in a silence of its trusted part, and
// the next window's from that seam on; regions that meet at a seam are merged
// as within one run, so a region across a window edge is found once and whole.
class WindowPlan
{
public:
    WindowPlan(qint64 samples, const Windows &windows);

    // The whole recording fits in one window.
    bool single() const { return m_last >= m_samples && m_first == 0; }
    // The current window, in samples of the recording.
    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }
    double start() const;
    // Takes the regions found in the current window, in the recording's time;
    // moves to the next window, or answers false when this was the last one.
    bool take(const QList<QualityControl::Region> &found);
    const QList<QualityControl::Region> &regions() const { return m_joined; }

    // The seam of a window [start, end): the middle of the latest silence
    // between its middle and its trusted end, else that end (a region that
    // long is cut, and joined again).
    static double seam(const QList<QualityControl::Region> &found, double start, double end, const Windows &windows);
    // Appends the parts of `found` within [from, to) to `joined`, merging a
    // region that begins less than mergeGap after the last one ends.
    static void join(QList<QualityControl::Region> &joined, const QList<QualityControl::Region> &found, double from,
                     double to, double mergeGap);

private:
    qint64 m_samples;
    Windows m_windows;
    qint64 m_first = 0;
    qint64 m_last = 0;
    double m_from = 0; // the seam the current window's regions start at
    QList<QualityControl::Region> m_joined;
};

// The detector's arguments, in the order the program expects them.
QStringList detectorArguments(const QString &wavPath, const QString &modelPath);

// Runs the voice-activity detector on a 16 kHz mono WAV through `run`, which
// the caller created and registered with its job so that a cancellation
// reaches it. Passes the runner's errors on; see regionsFromOutput.
QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString wavPath, double duration);
// The same with a given program and model.
QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString program, QString model,
                                                       QString wavPath, double duration);
// The same over windows (see Windows): one run for a recording no longer
// than a window, else one run per window, each on a copy of its part written
// to `scratchPath` (removed afterwards). `newRun` gives each run, registered
// with the job so that a cancellation reaches it.
QCoro::Task<QList<QualityControl::Region>> detectSpeech(std::function<ToolProcess *()> newRun, QString program,
                                                       QString model, QString wavPath, QString scratchPath,
                                                       double duration, Windows windows = {});

} // namespace SpeechDetection
