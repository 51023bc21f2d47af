#include "Speakers.h"

#include "VoicePrint.h"
#include "VoiceActivity.h"

#include <algorithm>
#include <array>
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

// How far apart two voices are, in units where 0.5 is the application's
// threshold. Pitch counts in semitones; the cepstrum from c5 on, each
// coefficient in its spread within one voice from stretch to stretch. c1..c4
// follow what is said (spectral tilt, the mix of vowels and fricatives) as
// much as who says it, and the same voice asking and answering would part on them.
constexpr double kPitchScale = 4.0; // semitones
constexpr int kFirstTimbre = 4;     // index of c5
constexpr std::array<double, spectrum::kCepstra> kSpread = {0, 0, 0, 0, 3.7, 5.1, 2.8, 2.9, 2.7, 2.0, 2.0, 1.6};
constexpr double kTimbreWeight = 0.3 * 0.3 / spectrum::kCepstra;
// A cluster's mean print wanders with what was said, the less the more speech
// it holds: the squared distance between two means is the voices' own plus
// about kWander / (seconds / kReference) for each of them, which is taken
// off. So a few short stretches of one voice never stand apart as a speaker,
// while two voices that differ keep their whole distance.
constexpr double kReference = 2.0;  // seconds
constexpr double kWander = 0.25;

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

    std::vector<double> pitches;
    std::vector<bool> voiced;
    for (size_t at = first; at + kPitchFrame <= last; at += kPitchFrame) {
        double f0 = 0;
        if (frameLevel(&samples[at], kPitchFrame) >= loudest - kVoicedRange / 2)
            f0 = spectrum::pitch(&samples[at], kPitchFrame);
        voiced.push_back(f0 > 0);
        if (f0 > 0)
            pitches.push_back(12.0 * std::log2(f0 / 100.0));
    }
    if (!pitches.empty()) {
        print[kPitchFlag] = 1;
        print[kPitch] = median(pitches);
    }

    // The spectrum of the voiced frames (vowels carry the voice; fricatives
    // carry the words), or of all loud frames where nothing is voiced.
    int used = 0;
    for (int pass = 0; pass < 2 && used == 0; ++pass) {
        for (size_t i = 0; i < starts.size(); ++i) {
            if (levels[i] < loudest - kVoicedRange)
                continue;
            const size_t within = (starts[i] + spectrum::kFrame / 2 - first) / kPitchFrame;
            if (pass == 0 && (within >= voiced.size() || !voiced[within]))
                continue;
            const std::vector<double> c = spectrum::cepstrum(&samples[starts[i]]);
            for (int k = 0; k < spectrum::kCepstra; ++k)
                print[kCepstrum + k] += c[k];
            ++used;
        }
    }
    if (used == 0)
        return {};
    for (int k = 0; k < spectrum::kCepstra; ++k)
        print[kCepstrum + k] /= used;
    return print;
}

Voice Voice::of(const std::vector<double> &print, double seconds)
{
    Voice v;
    v.weight = seconds / kReference;
    for (int k = 0; k < spectrum::kCepstra; ++k)
        v.cepstrum[size_t(k)] = print[kCepstrum + k] * v.weight;
    if (print[kPitchFlag] > 0) {
        v.pitchWeight = v.weight;
        v.pitch = print[kPitch] * v.weight;
    }
    return v;
}

void Voice::add(const Voice &other)
{
    weight += other.weight;
    for (size_t k = 0; k < cepstrum.size(); ++k)
        cepstrum[k] += other.cepstrum[k];
    pitchWeight += other.pitchWeight;
    pitch += other.pitch;
}

double apart(const Voice &a, const Voice &b)
{
    double d2 = 0;
    for (int k = kFirstTimbre; k < spectrum::kCepstra; ++k) {
        const double d = (a.cepstrum[size_t(k)] / a.weight - b.cepstrum[size_t(k)] / b.weight) / kSpread[size_t(k)];
        d2 += d * d;
    }
    d2 *= kTimbreWeight;
    if (a.pitchWeight > 0 && b.pitchWeight > 0) {
        const double dp = (a.pitch / a.pitchWeight - b.pitch / b.pitchWeight) / kPitchScale;
        d2 += dp * dp;
    }
    return d2 - kWander * (1.0 / a.weight + 1.0 / b.weight);
}

std::vector<int> cluster(const std::vector<Voice> &voices, int clusters, double threshold)
{
    const size_t n = voices.size();
    std::vector<int> label(n);
    for (size_t i = 0; i < n; ++i)
        label[i] = int(i);
    if (n < 2)
        return label;
    std::vector<Voice> merged = voices;
    std::vector<float> d(n * n, 0.f);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            d[i * n + j] = d[j * n + i] = float(apart(merged[i], merged[j]));
    std::vector<bool> alive(n, true);
    const double stop = threshold * threshold;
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
        if (clusters <= 0 && best >= stop)
            break;
        // j joins i; the distances to i are those of the pooled voice.
        merged[bi].add(merged[bj]);
        alive[bj] = false;
        --count;
        for (size_t k = 0; k < n; ++k)
            if (alive[k] && k != bi)
                d[bi * n + k] = d[k * n + bi] = float(apart(merged[bi], merged[k]));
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

// Consecutive stretches share one voice until few enough remain to cluster.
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

} // namespace

std::vector<Turn> diarize(const std::vector<int16_t> &samples, int clusters, double threshold)
{
    std::vector<Stretch> all = stretches(samples);
    const std::vector<std::vector<size_t>> grouped = groups(all);
    std::vector<Voice> voices;
    for (const auto &members : grouped) {
        Voice v;
        for (size_t m : members)
            v.add(Voice::of(all[m].print, double(all[m].last - all[m].first) / spectrum::kSampleRate));
        voices.push_back(v);
    }
    const std::vector<int> labels = cluster(voices, clusters, threshold);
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
