/*
 * Finds speech by loudness alone. windowLevels turns each window of kWindow samples into a dBFS
 * level. speechProbabilities maps levels onto 0..1 between a noise floor and the loud passages.
 * detect applies hysteresis with minimum silence and speech lengths, pads the segments and returns
 * them in seconds.
 */
#include "VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace voice {

namespace {

constexpr double kQuietest = -100.0; // dBFS given to digital silence
constexpr double kSilenceGate = -70.0; // nothing quieter is ever speech
constexpr double kMinSpan = 20.0;      // dB between floor and loud passages

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return kQuietest;
    // The index is rounded to the nearest position, so with 21 values and q 0.10, k is 2.
    const size_t k = std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

} // namespace

std::vector<double> windowLevels(const std::vector<int16_t> &samples)
{
    std::vector<double> levels;
    levels.reserve(samples.size() / kWindow + 1);
    for (size_t at = 0; at < samples.size(); at += kWindow) {
        const size_t end = std::min(samples.size(), at + kWindow);
        double sum = 0;
        for (size_t i = at; i < end; ++i)
            sum += double(samples[i]) * samples[i];
        // Levels are relative to 16-bit full scale. The 1e-30 keeps log10 finite for digital
        // silence, which is then raised to -100.
        const double meanSquare = sum / double(kWindow) / (32768.0 * 32768.0);
        levels.push_back(std::max(kQuietest, 10.0 * std::log10(meanSquare + 1e-30)));
    }
    return levels;
}

std::vector<double> speechProbabilities(const std::vector<double> &levels)
{
    // The floor sits 3 dB above the 10th percentile but never below -70. With a 10th percentile of
    // -60 and a 95th of -30, the floor is -57, the top is -30, and a -43.5 dB window gets p 0.5.
    const double floor = std::max(percentile(levels, 0.10) + 3.0, kSilenceGate);
    const double loud = percentile(levels, 0.95);
    // Loud passages must stand well clear of the floor to count as speech at
    // all; the span is never smaller than kMinSpan so steady noise stays low.
    const double top = std::max(loud, floor + kMinSpan);
    std::vector<double> p;
    p.reserve(levels.size());
    for (double level : levels)
        p.push_back(std::clamp((level - floor) / (top - floor), 0.0, 1.0));
    return p;
}

std::vector<Segment> detect(const std::vector<int16_t> &samples, const Options &options)
{
    const std::vector<double> p = speechProbabilities(windowLevels(samples));
    const double total = double(samples.size());
    const double minSilence = options.minSilenceMs * kSampleRate / 1000.0;
    const double minSpeech = options.minSpeechMs * kSampleRate / 1000.0;
    const double pad = options.speechPadMs * kSampleRate / 1000.0;
    // Speech ends only after p falls below a lower threshold, 0.15 under the start threshold, so a
    // threshold of 0.4 gives 0.25.
    const double negThreshold = std::max(options.threshold - 0.15, 0.01);

    // Hysteresis over the probabilities, in samples.
    std::vector<std::pair<double, double>> found;
    bool triggered = false;
    double start = 0, tempEnd = -1;
    for (size_t i = 0; i < p.size(); ++i) {
        const double at = double(i) * kWindow;
        if (p[i] >= options.threshold) {
            tempEnd = -1;
            if (!triggered) {
                triggered = true;
                start = at;
            }
            continue;
        }
        if (!triggered || p[i] >= negThreshold)
            continue;
        if (tempEnd < 0)
            tempEnd = at;
        // tempEnd marks where the quiet began. The segment ends there only once the quiet has
        // lasted minSilence, and a window at or above the threshold before then clears it.
        if (at + kWindow - tempEnd < minSilence)
            continue;
        if (tempEnd - start >= minSpeech)
            found.emplace_back(start, tempEnd);
        triggered = false;
        tempEnd = -1;
    }
    // Speech still running at the end closes where pending quiet began, else at the end of the
    // samples.
    if (triggered) {
        const double end = tempEnd >= 0 ? tempEnd : total;
        if (end - start >= minSpeech)
            found.emplace_back(start, end);
    }

    // Padding, shared out when two segments are closer than twice the pad.
    for (size_t i = 0; i < found.size(); ++i) {
        if (i == 0)
            found[i].first = std::max(0.0, found[i].first - pad);
        if (i + 1 < found.size()) {
            const double gap = found[i + 1].first - found[i].second;
            // Two segments 40 ms apart with a 30 ms pad each grow by 20 ms and meet in the middle
            // instead of overlapping.
            const double share = gap < 2 * pad ? gap / 2 : pad;
            found[i].second += share;
            found[i + 1].first -= share;
        } else {
            found[i].second = std::min(total, found[i].second + pad);
        }
    }

    std::vector<Segment> segments;
    for (const auto &[s, e] : found)
        segments.push_back({s / kSampleRate, std::min(e, total) / kSampleRate});
    return segments;
}

} // namespace voice
