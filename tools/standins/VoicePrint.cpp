/*
 * Turns 16 kHz 16-bit frames into voice-print features. A table object, built once on first use,
 * holds a Hamming window, 24 triangular mel filters laid on the bins of a 512-point FFT between 60
 * and 7600 Hz, and DCT rows. cepstrum windows a 400-sample frame, zero-pads it to 512, transforms
 * it, sums filter-weighted power into log-mel energies and projects them onto those rows. pitch
 * works on the raw samples alone, by normalised autocorrelation.
 */
#include "VoicePrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace spectrum {

namespace {

double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

struct Tables {
    std::array<double, kFrame> window{};
    // Triangular filters over the FFT bins: first bin and weights.
    std::array<int, kMelBands> first{};
    std::array<std::vector<double>, kMelBands> weights;
    std::array<std::array<double, kMelBands>, kCepstra> dct{};

    Tables()
    {
        for (int i = 0; i < kFrame; ++i)
            window[i] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (kFrame - 1));
        const double lo = hzToMel(60.0), hi = hzToMel(7600.0);
        std::array<double, kMelBands + 2> edges{};
        for (int b = 0; b < kMelBands + 2; ++b)
            edges[b] = melToHz(lo + (hi - lo) * b / (kMelBands + 1)) * kFft / kSampleRate;
        for (int b = 0; b < kMelBands; ++b) {
            first[b] = int(std::ceil(edges[b]));
            // Only whole bins from ceil(edges[b]) up to the upper edge are kept, never past bin
            // 256, so cepstrum can index buf[first + j] directly; max keeps every weight
            // non-negative.
            for (int k = first[b]; k <= int(edges[b + 2]) && k <= kFft / 2; ++k) {
                const double w = k <= edges[b + 1] ? (k - edges[b]) / (edges[b + 1] - edges[b])
                                                   : (edges[b + 2] - k) / (edges[b + 2] - edges[b + 1]);
                weights[b].push_back(std::max(w, 0.0));
            }
        }
        for (int c = 0; c < kCepstra; ++c)
            for (int m = 0; m < kMelBands; ++m)
                dct[c][m] = std::cos(std::numbers::pi * (c + 1) * (m + 0.5) / kMelBands);
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

void fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j follows the reversed index of i by a carry running down from the
    // top bit, and the i < j test swaps each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        // Butterflies of doubling length with twiddle e^(-2πi/len); the forward transform is left
        // unscaled.
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

std::vector<double> cepstrum(const int16_t *frame)
{
    const Tables &t = tables();
    // Samples are scaled to [-1, 1) and windowed, and the 112 entries past the frame stay zero as
    // padding.
    std::vector<std::complex<double>> buf(kFft);
    for (int i = 0; i < kFrame; ++i)
        buf[i] = frame[i] / 32768.0 * t.window[i];
    fft(buf);
    std::array<double, kMelBands> logMel{};
    for (int b = 0; b < kMelBands; ++b) {
        double e = 0;
        for (size_t j = 0; j < t.weights[b].size(); ++j)
            e += std::norm(buf[t.first[b] + int(j)]) * t.weights[b][j];
        logMel[b] = std::log(e + 1e-10);
    }
    std::vector<double> c(kCepstra, 0.0);
    for (int k = 0; k < kCepstra; ++k)
        for (int m = 0; m < kMelBands; ++m)
            c[k] += t.dct[k][m] * logMel[m];
    return c;
}

double pitch(const int16_t *frame, int length)
{
    // Lags 40 to 266 samples cover 400 down to 60 Hz, with 16000 / 60 truncated, so more than 532
    // samples are needed. A 640-sample stretch gives span = 374 products per lag.
    const int minLag = kSampleRate / 400, maxLag = kSampleRate / 60;
    if (length <= maxLag * 2)
        return 0;
    const int span = length - maxLag;
    double e1 = 0, e2 = 0;
    for (int i = 0; i < span; ++i)
        e1 += double(frame[i]) * frame[i];
    for (int i = minLag; i < minLag + span; ++i)
        e2 += double(frame[i]) * frame[i];
    if (e1 <= 0)
        return 0;
    // Sized maxLag + 2 so the neighbour checks below read 0 just outside both ends of the searched
    // lags.
    std::vector<double> norm(maxLag + 2, 0.0);
    double best = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double r = 0;
        for (int i = 0; i < span; ++i)
            r += double(frame[i]) * frame[i + lag];
        norm[lag] = e2 > 0 ? r / std::sqrt(e1 * e2) : 0.0;
        best = std::max(best, norm[lag]);
        // Slide the energy of the lagged stretch by one sample.
        if (lag < maxLag)
            e2 += double(frame[lag + span]) * frame[lag + span] - double(frame[lag]) * frame[lag];
    }
    if (best < 0.6)
        return 0;
    // The shortest period that is nearly as good: multiples of the period
    // correlate almost as well and would give octave errors.
    for (int lag = minLag; lag <= maxLag; ++lag) {
        // Example: if lag 80 scores 0.85 and lag 160 scores 0.88, the bar is 0.792, so a local
        // peak at 80 returns 200 Hz rather than 100 Hz.
        if (norm[lag] >= 0.9 * best && norm[lag] >= norm[lag - 1] && norm[lag] >= norm[lag + 1])
            return double(kSampleRate) / lag;
    }
    return 0;
}

} // namespace spectrum
