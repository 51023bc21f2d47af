#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// The little signal processing the speaker stand-in needs: an FFT, log-mel
// energies with their cepstrum, and the pitch of a voiced frame.
namespace spectrum {

constexpr int kSampleRate = 16000;
constexpr int kFrame = 400;  // 25 ms
constexpr int kHop = 160;    // 10 ms
constexpr int kFft = 512;
constexpr int kMelBands = 24;
constexpr int kCepstra = 12; // c1..c12; c0 (loudness) is left out

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>> &data);

// Cepstrum c1..c12 of the log-mel energies of the 25 ms frame at `at`.
std::vector<double> cepstrum(const int16_t *frame);

// Fundamental frequency in Hz of the 40 ms stretch at `frame` by normalised
// autocorrelation between 60 and 400 Hz; 0 when it is not clearly voiced.
double pitch(const int16_t *frame, int length);

} // namespace spectrum
