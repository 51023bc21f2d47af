#include "Speakers.h"

#include "VoicePrint.h"
#include "VoiceActivity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace speakers {

namespace {

constexpr double kChunk = 2.0;        // longest stretch given one voice print (s)
constexpr size_t kMaxPrints = 1500;   // keeps the clustering's matrix small
constexpr double kJoinGap = 0.5;      // same speaker across a shorter pause: one turn
constexpr int kPitchFrame = 640;      // 40 ms
constexpr double kVoicedRange = 30.0; // dB below the stretch's loudest frame still used

// Print layout: [has pitch (0/1), pitch in semitones above 100 Hz, c1..c12].
constexpr size_t kPitchFlag = 0, kPitch = 1, kCepstrum = 2;
// Spreads of one voice from stretch to stretch; the distance counts in them.
constexpr double kCepstrumScale = 30.0; // root-mean-square difference
constexpr double kPitchScale = 8.0;     // semitones

double frameLevel(const int16_t *frame, int length)
{
    double sum = 0;
    for (int i = 0; i < length; ++i)
        sum += double(frame[i]) * frame[i];
    return 10.0 * std::log10(sum / length + 1e-9);
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

std::vector<double> voicePrint(const std::vector<int16_t> &samples, size_t first, size_t last)
{
    last = std::min(last, samples.size());
    if (last <= first || last - first < size_t(spectrum::kFrame))
        return {};
    std::vector<size_t> starts;
    std::vector<double> levels;
    for (size_t at = first; at + spectrum::kFrame <= last; at += spectrum::kHop) {
        starts.push_back(at);
        levels.push_back(frameLevel(&samples[at], spectrum::kFrame));
    }
    const double loudest = *std::max_element(levels.begin(), levels.end());
    std::vector<double> print(kCepstrum + spectrum::kCepstra, 0.0);
    int used = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        if (levels[i] < loudest - kVoicedRange)
            continue;
        const std::vector<double> c = spectrum::cepstrum(&samples[starts[i]]);
        for (int k = 0; k < spectrum::kCepstra; ++k)
            print[kCepstrum + k] += c[k];
        ++used;
    }
    if (used == 0)
        return {};
    for (int k = 0; k < spectrum::kCepstra; ++k)
        print[kCepstrum + k] /= used;

    std::vector<double> pitches;
    for (size_t at = first; at + kPitchFrame <= last; at += kPitchFrame) {
        if (frameLevel(&samples[at], kPitchFrame) < loudest - kVoicedRange / 2)
            continue;
        const double f0 = spectrum::pitch(&samples[at], kPitchFrame);
        if (f0 > 0)
            pitches.push_back(12.0 * std::log2(f0 / 100.0));
    }
    if (!pitches.empty()) {
        print[kPitchFlag] = 1;
        print[kPitch] = median(pitches);
    }
    return print;
}

double distance(const std::vector<double> &a, const std::vector<double> &b)
{
    double sum = 0;
    for (int k = 0; k < spectrum::kCepstra; ++k) {
        const double d = a[kCepstrum + k] - b[kCepstrum + k];
        sum += d * d;
    }
    double d2 = sum / spectrum::kCepstra / (kCepstrumScale * kCepstrumScale);
    if (a[kPitchFlag] > 0 && b[kPitchFlag] > 0) {
        const double dp = (a[kPitch] - b[kPitch]) / kPitchScale;
        d2 += dp * dp;
    }
    return std::sqrt(d2);
}

std::vector<int> cluster(const std::vector<std::vector<double>> &prints, int clusters, double threshold)
{
    const size_t n = prints.size();
    std::vector<int> label(n);
    for (size_t i = 0; i < n; ++i)
        label[i] = int(i);
    if (n < 2)
        return label;
    std::vector<float> d(n * n, 0.f);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            d[i * n + j] = d[j * n + i] = float(distance(prints[i], prints[j]));
    std::vector<size_t> size(n, 1);
    std::vector<bool> alive(n, true);
    size_t count = n;
    while (count > 1 && (clusters <= 0 || count > size_t(clusters))) {
        float best = std::numeric_limits<float>::max();
        size_t bi = 0, bj = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!alive[i])
                continue;
            for (size_t j = i + 1; j < n; ++j) {
                if (alive[j] && d[i * n + j] < best) {
                    best = d[i * n + j];
                    bi = i;
                    bj = j;
                }
            }
        }
        if (clusters <= 0 && best >= threshold)
            break;
        // Average linkage (Lance-Williams): j joins i.
        for (size_t k = 0; k < n; ++k) {
            if (!alive[k] || k == bi || k == bj)
                continue;
            const float merged = float((size[bi] * d[bi * n + k] + size[bj] * d[bj * n + k]) / double(size[bi] + size[bj]));
            d[bi * n + k] = d[k * n + bi] = merged;
        }
        size[bi] += size[bj];
        alive[bj] = false;
        --count;
        for (int &l : label)
            if (l == int(bj))
                l = int(bi);
    }
    return label;
}

namespace {

struct Stretch {
    size_t first = 0, last = 0; // samples
    std::vector<double> print;
    int label = -1;
};

// Voiced stretches split at pauses, the long ones into equal chunks.
std::vector<Stretch> stretches(const std::vector<int16_t> &samples)
{
    voice::Options options;
    options.threshold = 0.4;
    options.minSilenceMs = 250;
    options.speechPadMs = 30;
    options.minSpeechMs = 200;
    std::vector<Stretch> out;
    for (const voice::Segment &s : voice::detect(samples, options)) {
        const size_t first = size_t(s.start * spectrum::kSampleRate), last = size_t(s.end * spectrum::kSampleRate);
        const size_t parts = std::max<size_t>(1, size_t(std::ceil((s.end - s.start) / kChunk)));
        for (size_t p = 0; p < parts; ++p) {
            Stretch st;
            st.first = first + (last - first) * p / parts;
            st.last = first + (last - first) * (p + 1) / parts;
            st.print = voicePrint(samples, st.first, st.last);
            if (!st.print.empty())
                out.push_back(std::move(st));
        }
    }
    return out;
}

// Consecutive stretches share one print until few enough remain to cluster.
std::vector<std::vector<size_t>> groups(const std::vector<Stretch> &all)
{
    std::vector<std::vector<size_t>> g(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        g[i] = {i};
    while (g.size() > kMaxPrints) {
        std::vector<std::vector<size_t>> halved;
        for (size_t i = 0; i < g.size(); i += 2) {
            halved.push_back(g[i]);
            if (i + 1 < g.size())
                halved.back().insert(halved.back().end(), g[i + 1].begin(), g[i + 1].end());
        }
        g = std::move(halved);
    }
    return g;
}

std::vector<double> meanPrint(const std::vector<Stretch> &all, const std::vector<size_t> &members)
{
    std::vector<double> mean(all[members.front()].print.size(), 0.0);
    int pitched = 0;
    for (size_t m : members) {
        const std::vector<double> &p = all[m].print;
        for (size_t k = kCepstrum; k < p.size(); ++k)
            mean[k] += p[k] / double(members.size());
        if (p[kPitchFlag] > 0) {
            mean[kPitch] += p[kPitch];
            ++pitched;
        }
    }
    if (pitched > 0) {
        mean[kPitchFlag] = 1;
        mean[kPitch] /= pitched;
    }
    return mean;
}

} // namespace

std::vector<Turn> diarize(const std::vector<int16_t> &samples, int clusters, double threshold)
{
    std::vector<Stretch> all = stretches(samples);
    const std::vector<std::vector<size_t>> grouped = groups(all);
    std::vector<std::vector<double>> prints;
    for (const auto &members : grouped)
        prints.push_back(meanPrint(all, members));
    const std::vector<int> labels = cluster(prints, clusters, threshold);
    for (size_t g = 0; g < grouped.size(); ++g)
        for (size_t m : grouped[g])
            all[m].label = labels[g];

    // Speakers numbered in order of first appearance; one turn per run of
    // the same speaker across short pauses.
    std::vector<int> number(all.size() + 1, -1);
    int next = 0;
    std::vector<Turn> turns;
    for (const Stretch &st : all) {
        int &n = number[size_t(st.label)];
        if (n < 0)
            n = next++;
        const double start = double(st.first) / spectrum::kSampleRate, end = double(st.last) / spectrum::kSampleRate;
        if (!turns.empty() && turns.back().speaker == n && start - turns.back().end < kJoinGap)
            turns.back().end = end;
        else
            turns.push_back({start, end, n});
    }
    return turns;
}

} // namespace speakers
