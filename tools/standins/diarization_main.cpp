// Stand-in for sherpa-onnx's offline speaker diarization program: prints one
// "<start> -- <end> speaker_NN" line per speaker turn of a 16 kHz mono WAV.
#include "CommandLine.h"
#include "Speakers.h"
#include "WavReader.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints the problem and the accepted form to stderr; exit code 2 marks bad arguments.
int usage(const std::string &problem)
{
    std::fprintf(stderr, "error: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage: sherpa-onnx-offline-speaker-diarization --segmentation.pyannote-model=FILE"
                 " --embedding.model=FILE --segmentation.num-threads=N --embedding.num-threads=N"
                 " (--clustering.cluster-threshold=X | --clustering.num-clusters=N) WAV\n"
                 "(development stand-in: the arguments are taken in this order only)\n");
    return 2;
}

// The value of "--name=value" when `arg` has that prefix and a value.
bool option(const std::string &arg, const std::string &name, std::string &value)
{
    // Requires at least one character after the =, so an option with nothing after it does not
    // match.
    const std::string prefix = "--" + name + "=";
    if (arg.size() <= prefix.size() || arg.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = arg.substr(prefix.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Exactly six arguments in fixed order: two models, two thread counts, one clustering choice
    // and the WAV.
    if (args.size() != 6)
        return usage("expected 6 arguments, got " + std::to_string(args.size()));
    std::string segmentation, embedding, threads1, threads2, value;
    if (!option(args[0], "segmentation.pyannote-model", segmentation))
        return usage("unexpected argument: " + args[0]);
    if (!option(args[1], "embedding.model", embedding))
        return usage("unexpected argument: " + args[1]);
    // Both thread counts must be positive integers; t is reused for both checks.
    long t = 0;
    if (!option(args[2], "segmentation.num-threads", threads1) || !parseInt(threads1, t) || t < 1)
        return usage("unexpected argument: " + args[2]);
    if (!option(args[3], "embedding.num-threads", threads2) || !parseInt(threads2, t) || t < 1)
        return usage("unexpected argument: " + args[3]);
    int clusters = 0;
    double threshold = 0;
    long n = 0;
    // Exactly one of clusters and threshold ends up non-zero: a cluster count leaves threshold at
    // 0, and a threshold leaves clusters at 0.
    if (option(args[4], "clustering.num-clusters", value)) {
        if (!parseInt(value, n) || n < 1)
            return usage("invalid number of clusters: " + value);
        clusters = int(n);
    } else if (option(args[4], "clustering.cluster-threshold", value)) {
        if (!parseDouble(value, threshold) || threshold <= 0)
            return usage("invalid cluster threshold: " + value);
    } else {
        return usage("unexpected argument: " + args[4]);
    }
    const std::string &wav = args[5];
    // A path starting with - is taken for a stray option.
    if (wav.empty() || wav[0] == '-')
        return usage("unexpected argument: " + wav);

    // Models are only checked for being readable. A failure exits 1, as an unreadable WAV does.
    for (const std::string &model : {segmentation, embedding}) {
        if (!isReadableFile(model)) {
            std::fprintf(stderr, "Failed to load model '%s'\n", model.c_str());
            return 1;
        }
    }
    WavAudio audio;
    std::string error;
    if (!readWav16k(wav, audio, error)) {
        std::fprintf(stderr, "Failed to read '%s': %s\n", wav.c_str(), error.c_str());
        return 1;
    }
    // Status lines go to stderr, so stdout carries only the turns.
    std::fprintf(stderr, "Started (stand-in: voice prints of mel-cepstrum and pitch)\n");
    for (const speakers::Turn &turn : speakers::diarize(audio.samples, clusters, threshold))
        std::printf("%.3f -- %.3f speaker_%02d\n", turn.start, turn.end, turn.speaker);
    std::fprintf(stderr, "Duration : %.3f s\n", audio.duration());
    return 0;
}
