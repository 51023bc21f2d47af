#pragma once

// The spread of the ratios of alternating pairs (a benchmark and its anchor
// run one after the other, in turn first): min, median and max as counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

inline void spread(benchmark::State &state, const std::string &name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_med"] = values[values.size() / 2];
    state.counters[name + "_max"] = values.back();
}
