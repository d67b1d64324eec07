#pragma once

// The growth checks of the benchmarks: the same work measured at two sizes in one run, reported
// as the ratio of their times, with a limit for each pair.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillfern {

// Keeps the least CPU time per iteration over the repetitions of each benchmark, for the ratios:
// CPU time and the best of three stay steady while other work shares the machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        const char* small;
        const char* large;
        double limit = 12.0;
    };

    std::map<std::string, double> timePerIteration;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double time = run.GetAdjustedCPUTime();
            const auto found = timePerIteration.find(name);
            if (found == timePerIteration.end() || time < found->second)
                timePerIteration[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints each measured pair's ratio; 1 when one exceeds its limit, else 0.
    int reportRatios(const std::vector<Pair>& pairs) const
    {
        int status = 0;
        for (const Pair& pair : pairs) {
            const auto small = timePerIteration.find(pair.small);
            const auto large = timePerIteration.find(pair.large);
            if (small == timePerIteration.end() || large == timePerIteration.end())
                continue;
            const double ratio = large->second / small->second;
            std::printf("%s / %s = %.1f (limit %.0f)\n", pair.large, pair.small, ratio, pair.limit);
            if (ratio > pair.limit)
                status = 1;
        }
        return status;
    }
};

} // namespace quillfern
