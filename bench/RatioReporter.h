#pragma once

// A stage against the same work done by hand, measured in alternating pairs
// (stage then bare, bare then stage, ...) so that on a busy machine neither
// side always meets the load in the same state. The figure is the ratio of
// each pair, given as min / median / max.

#include "Measure.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct Pairs {
    std::vector<double> stage, bare, ratio;
};

// How each pair's line names its two sides, and the ratio's decimals.
struct PairNames {
    std::string stage = "stage";
    std::string bare = "bare";
    int ratioDecimals = 4;
};

// `stage` and `bare` each run once per pair and return their seconds.
inline Pairs alternate(int pairs, const std::function<double()> &stage, const std::function<double()> &bare,
                       const PairNames &names = {})
{
    Pairs out;
    for (int i = 0; i < pairs; ++i) {
        double s = 0, b = 0;
        if (i % 2 == 0) {
            s = stage();
            b = bare();
        } else {
            b = bare();
            s = stage();
        }
        out.stage.push_back(s);
        out.bare.push_back(b);
        out.ratio.push_back(s / b);
        std::printf("  pair %d: %s %.3f s, %s %.3f s, ratio %.*f\n", i + 1, names.stage.c_str(), s,
                    names.bare.c_str(), b, names.ratioDecimals, s / b);
        std::fflush(stdout);
    }
    return out;
}

// Counters and one printed line: "<what>: ratio min/median/max a/b/c (goal <= g), n pairs".
inline void report(benchmark::State &state, const Pairs &pairs, const std::string &what, double goal)
{
    const Spread r = Spread::of(pairs.ratio);
    const Spread s = Spread::of(pairs.stage);
    const Spread b = Spread::of(pairs.bare);
    state.counters["ratio_min"] = r.min;
    state.counters["ratio_median"] = r.median;
    state.counters["ratio_max"] = r.max;
    state.counters["stage_s"] = s.median;
    state.counters["bare_s"] = b.median;
    std::printf("%s: ratio min/median/max %.4f / %.4f / %.4f (goal <= %.2f), %zu alternating pairs; "
                "stage median %.2f s, bare median %.2f s\n",
                what.c_str(), r.min, r.median, r.max, goal, pairs.ratio.size(), s.median, b.median);
    std::fflush(stdout);
}

// A large case against its anchor: the counters <what>_s and ratio (min /
// med / max), and one printed line: "<large>: <doing> min/median/max a / b / c s
// (goal < g s); ratio to <anchor> x / y / z, n alternating pairs".
inline void reportAgainstAnchor(benchmark::State &state, const Pairs &pairs, const PairNames &names,
                                const std::string &doing, const std::string &counter, double goalSeconds)
{
    spread(state, "ratio", pairs.ratio);
    spread(state, counter, pairs.stage);
    const Spread t = Spread::of(pairs.stage);
    const Spread r = Spread::of(pairs.ratio);
    std::printf("%s: %s min/median/max %.3f / %.3f / %.3f s (goal < %g s); ratio to %s %.1f / %.1f / %.1f, "
                "%zu alternating pairs\n",
                names.stage.c_str(), doing.c_str(), t.min, t.median, t.max, goalSeconds, names.bare.c_str(), r.min,
                r.median, r.max, pairs.stage.size());
    std::fflush(stdout);
}
