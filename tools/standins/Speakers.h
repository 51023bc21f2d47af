#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Who speaks when, for the diarization stand-in: voiced stretches split at
// pauses (and long ones into chunks), a voice print per stretch (mean
// mel-cepstrum of the voiced frames and median pitch), and agglomerative
// clustering of the pooled prints, into a given number of speakers or until
// the closest clusters' voices are further apart than a threshold.
namespace speakers {

struct Turn {
    double start = 0; // seconds
    double end = 0;
    int speaker = 0;  // numbered in order of first appearance
};

// The voice print of samples [first, last); empty when nothing is voiced.
std::vector<double> voicePrint(const std::vector<int16_t> &samples, size_t first, size_t last);

// Prints pooled over speech, each weighted by its length.
struct Voice {
    double weight = 0;                         // seconds, in units of a 2 s stretch
    std::array<double, 12> cepstrum{};         // weighted sums
    double pitchWeight = 0, pitch = 0;         // over the stretches with a pitch

    static Voice of(const std::vector<double> &print, double seconds);
    void add(const Voice &other);
};

// Squared distance between the voices behind two pools, scaled so that one
// voice stays well under 0.5 * 0.5 and clearly different voices land above
// it: pitch and the upper cepstrum, less what the pools' means wander with
// the words (so it can be below 0 for one voice).
double apart(const Voice &a, const Voice &b);

// Cluster labels, one per pool: `clusters` > 0 asks for that many (fewer
// when there are fewer pools); otherwise merging stops when the closest
// voices are `threshold` apart.
std::vector<int> cluster(const std::vector<Voice> &voices, int clusters, double threshold);

// The whole detection over a 16 kHz recording.
std::vector<Turn> diarize(const std::vector<int16_t> &samples, int clusters, double threshold);

} // namespace speakers
