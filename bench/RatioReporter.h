#pragma once

// Reports the runs as usual, then hands the best wall time of a stage and of
// the same work done by hand to `print`, once both have run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::string stage, std::string byHand, std::function<void(double stage, double byHand)> print)
        : m_stage(std::move(stage)), m_byHand(std::move(byHand)), m_print(std::move(print))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double stage = best(m_stage);
        const double byHand = best(m_byHand);
        if (stage > 0 && byHand > 0)
            m_print(stage, byHand);
    }

private:
    double best(const std::string &name) const
    {
        const auto it = m_seconds.find(name);
        if (it == m_seconds.end() || it->second.empty())
            return 0;
        return *std::min_element(it->second.begin(), it->second.end());
    }

    std::string m_stage;
    std::string m_byHand;
    std::function<void(double, double)> m_print;
    std::map<std::string, std::vector<double>> m_seconds;
};
