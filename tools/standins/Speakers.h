#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Who speaks when, for the diarization stand-in: voiced stretches split at
// pauses (and long ones into chunks), a voice print per stretch (mean
// mel-cepstrum and median pitch), and agglomerative clustering with average
// linkage, into a given number of speakers or until the closest clusters are
// further apart than a threshold.
namespace speakers {

struct Turn {
    double start = 0; // seconds
    double end = 0;
    int speaker = 0;  // numbered in order of first appearance
};

// The voice print of samples [first, last); empty when nothing is voiced.
std::vector<double> voicePrint(const std::vector<int16_t> &samples, size_t first, size_t last);

// Average-linkage distance between voice prints, scaled so that one voice
// stays well under 0.5 and two different voices land well above it.
double distance(const std::vector<double> &a, const std::vector<double> &b);

// Cluster labels, one per print: `clusters` > 0 asks for that many
// (fewer when there are fewer prints); otherwise merging stops at `threshold`.
std::vector<int> cluster(const std::vector<std::vector<double>> &prints, int clusters, double threshold);

// The whole detection over a 16 kHz recording.
std::vector<Turn> diarize(const std::vector<int16_t> &samples, int clusters, double threshold);

} // namespace speakers
