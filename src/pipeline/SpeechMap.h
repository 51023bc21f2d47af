#pragma once

#include <QList>

namespace QualityControl {

// A stretch of the source's time line, in seconds.
struct Region {
    double start = 0;
    double end = 0;
    bool operator==(const Region &) const = default;
};

// The silence laid between two regions in a speech-only WAV. The writer, the
// map's offsets and the piece lengths must all use this one value.
inline constexpr double kRegionGap = 0.6;
inline constexpr int kSampleRate = 16000;
inline constexpr qsizetype kGapSamples = 9600; // kRegionGap at kSampleRate

// Takes a time on a speech-only WAV (regions laid end to end, kRegionGap of
// silence between them) back to the source's time line.
struct SpeechMap {
    QList<Region> regions;
    QList<double> offsets; // where each region begins in the WAV

    SpeechMap() = default;
    explicit SpeechMap(const QList<Region> &regions);
    bool operator==(const SpeechMap &) const = default;

    // A time in a region's stretch maps linearly into it; a time in the gap
    // after it, or past the end, maps to its end. An empty map changes nothing.
    double original(double t) const;
};

} // namespace QualityControl
