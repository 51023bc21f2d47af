#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the 16 kHz mono 16-bit PCM WAV files the engines are given. Walks the
// chunks with 64-bit offsets (RIFF and RF64), skips chunks it does not need,
// and accepts a data size that runs past the end of the file (streamed
// writers leave it unset).
struct WavAudio {
    std::vector<int16_t> samples;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;

    double duration() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// Returns false and sets `error` when the file cannot be read or is not
// 16 kHz mono 16-bit PCM.
bool readWav16k(const std::string &path, WavAudio &audio, std::string &error);
