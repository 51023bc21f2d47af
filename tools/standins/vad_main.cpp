// Stand-in for whisper.cpp's whisper-vad-speech-segments: reads a 16 kHz mono
// WAV and prints its speech segments, times in hundredths of a second.
#include "CommandLine.h"
#include "VoiceActivity.h"
#include "WavReader.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Joins problem and detail into one error line, prints the accepted form and returns exit code 2.
int usage(const char *problem, const std::string &detail)
{
    std::fprintf(stderr, "error: %s%s\n", problem, detail.c_str());
    std::fprintf(stderr,
                 "usage: whisper-vad-speech-segments -f WAV -vm MODEL -vt THRESHOLD -vsd MIN_SILENCE_MS"
                 " -vp PAD_MS -vspd MIN_SPEECH_MS [-t THREADS]\n"
                 "(development stand-in: energy-based detector; the arguments are taken in this order only)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The six flags expected at even positions 0 to 10, each followed by its value.
    static const char *const flags[] = {"-f", "-vm", "-vt", "-vsd", "-vp", "-vspd"};
    // The application adds "-t N" (threads), which changes nothing here.
    if (args.size() != 12 && args.size() != 14)
        return usage("expected 12 or 14 arguments, got ", std::to_string(args.size()));
    for (size_t i = 0; i < 6; ++i) {
        if (args[2 * i] != flags[i])
            return usage("unexpected argument: ", args[2 * i]);
    }
    long threads = 1;
    // With 14 arguments, the last pair must be -t followed by a positive integer.
    if (args.size() == 14 && (args[12] != "-t" || !parseInt(args[13], threads) || threads < 1))
        return usage("unexpected argument: ", args[12] + " " + args[13]);
    // Values sit at the odd positions: the WAV at 1, the model at 3, then threshold, silence,
    // padding and speech at 5, 7, 9 and 11.
    const std::string &wav = args[1];
    const std::string &model = args[3];
    double threshold = 0;
    long minSilence = 0, pad = 0, minSpeech = 0;
    // The threshold must lie strictly between 0 and 1, and the three durations must be
    // non-negative milliseconds.
    if (!parseDouble(args[5], threshold) || threshold <= 0 || threshold >= 1)
        return usage("invalid threshold: ", args[5]);
    if (!parseInt(args[7], minSilence) || minSilence < 0)
        return usage("invalid minimum silence: ", args[7]);
    if (!parseInt(args[9], pad) || pad < 0)
        return usage("invalid padding: ", args[9]);
    if (!parseInt(args[11], minSpeech) || minSpeech < 0)
        return usage("invalid minimum speech: ", args[11]);

    // An unreadable model exits 3; an unreadable WAV exits 2, the same code as bad arguments.
    if (!isReadableFile(model)) {
        std::fprintf(stderr, "error: failed to load VAD model '%s'\n", model.c_str());
        return 3;
    }
    std::fprintf(stderr, "whisper_vad_init: loading VAD model from '%s' (stand-in, energy-based)\n",
                 model.c_str());
    WavAudio audio;
    std::string error;
    if (!readWav16k(wav, audio, error)) {
        std::fprintf(stderr, "error: failed to read audio file: %s\n", error.c_str());
        return 2;
    }

    voice::Options options;
    options.threshold = threshold;
    options.minSilenceMs = int(minSilence);
    options.speechPadMs = int(pad);
    options.minSpeechMs = int(minSpeech);
    // detect receives only the samples and the four options.
    const std::vector<voice::Segment> segments = voice::detect(audio.samples, options);

    std::printf("Detected %zu speech segments:\n", segments.size());
    // Segments are numbered from 0 and times are printed in hundredths: a start of 1.25 s prints
    // as 125.00.
    for (size_t i = 0; i < segments.size(); ++i)
        std::printf("Speech segment %zu: start = %.2f, end = %.2f\n", i, segments[i].start * 100.0,
                    segments[i].end * 100.0);
    return 0;
}
