#pragma once

#include <cstdint>
#include <vector>

// An energy-based voice-activity detector shaped like the neural one it
// stands in for: a speech probability per 32 ms window, then the usual
// hysteresis with minimum speech, minimum silence and padding.
namespace voice {

constexpr int kSampleRate = 16000;
constexpr int kWindow = 512; // samples per probability

struct Segment {
    double start = 0; // seconds
    double end = 0;
};

struct Options {
    double threshold = 0.5;   // probability at which speech starts
    int minSilenceMs = 100;   // a pause at least this long ends a segment
    int speechPadMs = 30;     // added around every segment
    int minSpeechMs = 250;    // shorter segments are dropped
};

// Level of every window in dBFS.
std::vector<double> windowLevels(const std::vector<int16_t> &samples);

// Speech probability of every window: where the window's level lies between
// the recording's own noise floor and its loud passages. A recording with no
// loud passage above its floor (steady noise, silence) has no speech.
std::vector<double> speechProbabilities(const std::vector<double> &levels);

// Speech segments of the recording, in order, within [0, duration].
std::vector<Segment> detect(const std::vector<int16_t> &samples, const Options &options);

} // namespace voice
