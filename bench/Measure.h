#pragma once

// What every benchmark measures with: the wall time of a call, and the
// spread (min / median / max) of the ratios of alternating pairs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

struct Spread {
    double min = 0, median = 0, max = 0;
    // The median of an even count is the mean of the two middle values.
    static Spread of(std::vector<double> values)
    {
        if (values.empty())
            return {};
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        const double mid = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        return {values.front(), mid, values.back()};
    }
};

// The spread of `values` as the counters <name>_min, <name>_med, <name>_max.
inline void spread(benchmark::State &state, const std::string &name, const std::vector<double> &values)
{
    if (values.empty())
        return;
    const Spread s = Spread::of(values);
    state.counters[name + "_min"] = s.min;
    state.counters[name + "_med"] = s.median;
    state.counters[name + "_max"] = s.max;
}

// Wall time of one call of `work`, in seconds.
template <class F>
double seconds(F &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
