#pragma once

// The growth checks of the benchmarks: the same work measured at two sizes in one run, reported
// as the ratio of their times, with a limit for each pair.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillfern {

// Keeps the least CPU time per iteration over the repetitions of each benchmark, in every run it
// reports, for the ratios: CPU time and the best of several stay steady while other work shares
// the machine. Work that waits on another process (an X server) is measured in real time instead,
// and a benchmark that times itself (manual time) by the time it reports.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Time { cpu, real };
    explicit RatioReporter(Time measured = Time::cpu) : measured_(measured) {}

    struct Pair {
        const char* small;
        const char* large;
        double limit = 12.0;
    };
    // A ratio a benchmark takes itself, as a counter, of two things it times side by side in each
    // run: both then see the processor at one speed, which two benchmarks run apart need not.
    struct Bound {
        const char* benchmark;
        const char* counter;
        double limit;
    };

    std::map<std::string, double> timePerIteration;
    // The least value of each benchmark's counters over its runs, by "benchmark counter".
    std::map<std::string, double> leastCounter;
    // The ratio of a pair measured again in turns (see runRatioBenchmarks), by its label; it
    // stands for the pair's ratio.
    std::map<std::string, double> ratioInTurns;

    static std::string label(const Pair& pair) { return std::string(pair.large) + " / " + pair.small; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string& args = run.run_name.args;
            const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
            // A run that stopped with an error measured nothing: it spoils its pair for good.
            // A benchmark that times itself (manual time) is measured by what it reports.
            const bool real = measured_ == Time::real || !run.run_name.time_type.empty();
            const double time = run.error_occurred ? std::nan("")
                                                   : real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            keepLeast(timePerIteration, name, time);
            for (const auto& [counter, value] : run.counters)
                keepLeast(leastCounter, name + ' ' + counter, run.error_occurred ? std::nan("") : double(value));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // A pair's ratio: none when a filter left both sides out, NaN when it measured nothing (one
    // side not run while the other was, stopped with an error, or took no time).
    std::optional<double> ratioOf(const Pair& pair) const
    {
        if (const auto turns = ratioInTurns.find(label(pair)); turns != ratioInTurns.end())
            return turns->second;
        const auto small = timePerIteration.find(pair.small);
        const auto large = timePerIteration.find(pair.large);
        if (small == timePerIteration.end() && large == timePerIteration.end())
            return std::nullopt;
        const bool measured = small != timePerIteration.end() && large != timePerIteration.end()
            && std::isfinite(small->second) && std::isfinite(large->second) && small->second > 0;
        return measured ? large->second / small->second : std::nan("");
    }
    std::optional<double> valueOf(const Bound& bound) const
    {
        if (!timePerIteration.count(bound.benchmark))
            return std::nullopt;
        const auto least = leastCounter.find(std::string(bound.benchmark) + ' ' + bound.counter);
        return least == leastCounter.end() ? std::nan("") : least->second;
    }

    // Prints each measured pair's ratio and each bound's least value; 1 when one exceeds its limit
    // or measured nothing, else 0. What a filter left out altogether is skipped.
    int report(const std::vector<Pair>& pairs, const std::vector<Bound>& bounds) const
    {
        int status = 0;
        const auto judge = [&status](const std::string& what, const std::optional<double>& value, double limit) {
            if (!value)
                return;
            if (!std::isfinite(*value)) {
                std::printf("%s measured nothing: FAILED\n", what.c_str());
                status = 1;
                return;
            }
            std::printf("%s = %.1f (limit %g)\n", what.c_str(), *value, limit);
            if (*value > limit)
                status = 1;
        };
        for (const Pair& pair : pairs)
            judge(label(pair) + (ratioInTurns.count(label(pair)) ? " in turns" : ""), ratioOf(pair), pair.limit);
        for (const Bound& bound : bounds)
            judge(std::string(bound.benchmark) + ' ' + bound.counter, valueOf(bound), bound.limit);
        return status;
    }

private:
    // Keeps the least value under `key`; a run that measured nothing (NaN) spoils it for good.
    static void keepLeast(std::map<std::string, double>& least, const std::string& key, double value)
    {
        const auto [found, first] = least.try_emplace(key, value);
        if (!first && !std::isnan(found->second) && (std::isnan(value) || value < found->second))
            found->second = value;
    }

    Time measured_;
};

// The regular expression that selects exactly the named benchmarks, whatever a benchmark's name
// adds after them (its iteration and repetition counts, its time).
inline std::string exactBenchmarkFilter(const std::vector<std::string>& names)
{
    std::string alternatives;
    for (const std::string& name : names) {
        if (!alternatives.empty())
            alternatives += '|';
        for (const char c : name) {
            if (std::strchr(".[]{}()\\*+?|^$", c))
                alternatives += '\\';
            alternatives += c;
        }
    }
    return "^(" + alternatives + ")(/(iterations|repeats|min_time|min_warmup_time|threads):[^/]*"
           + "|/manual_time|/real_time|/process_time)*$";
}

// Runs the benchmarks named on the command line and prints each pair's ratio; the exit status is 1
// when one exceeds its limit. The caller makes the Qt application first.
//
// Both sides of a pair see the same machine. The repetitions of all benchmarks take turns in a
// random order (unless the command line says otherwise), so other work that comes and goes weighs
// on each side alike instead of on whichever ran while it lasted; and the paired benchmarks are
// measured in `rounds` such runs, the best of each side over all of them compared: three
// repetitions may all fall in a busy stretch on one side while the other catches a quiet one.
inline int runRatioBenchmarks(int& argc, char** argv, const std::vector<RatioReporter::Pair>& pairs,
                              RatioReporter::Time measured = RatioReporter::Time::cpu, int rounds = 2,
                              const std::vector<RatioReporter::Bound>& bounds = {})
{
    std::vector<char*> arguments(argv, argv + argc);
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    const bool chosen = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
        return std::strncmp(argument, "--benchmark_enable_random_interleaving", 38) == 0;
    });
    if (!chosen)
        arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleaved);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter(measured);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Again only what the pairs and bounds need and the command line let run the first time.
    std::vector<std::string> paired;
    const auto again = [&](const char* name) {
        if (reporter.timePerIteration.count(name) && std::find(paired.begin(), paired.end(), name) == paired.end())
            paired.emplace_back(name);
    };
    for (const RatioReporter::Pair& pair : pairs) {
        again(pair.small);
        again(pair.large);
    }
    for (const RatioReporter::Bound& bound : bounds)
        again(bound.benchmark);
    for (int round = 1; round < rounds && !paired.empty(); ++round)
        benchmark::RunSpecifiedBenchmarks(&reporter, exactBenchmarkFilter(paired));
    // A pair still over its limit is measured again in turns: each side on its own, one right after
    // the other, three times, and judged by the middle of the three turns' ratios. On a virtual
    // machine the processors' speed switches between two levels in stretches of seconds or minutes,
    // and one side's best run may come from a fast stretch the other side never had; a side and
    // the other side run next to it see the same speed. Work that grew out of measure is over its
    // limit in every turn.
    for (const RatioReporter::Pair& pair : pairs) {
        const std::optional<double> ratio = reporter.ratioOf(pair);
        if (!ratio || !std::isfinite(*ratio) || *ratio <= pair.limit)
            continue;
        std::printf("%s = %.1f (limit %g): measured again in turns\n", RatioReporter::label(pair).c_str(), *ratio,
                    pair.limit);
        std::vector<double> turns;
        for (int turn = 0; turn < 3; ++turn) {
            RatioReporter alone(measured);
            // Which side goes first changes from turn to turn, so that neither always follows the other.
            for (const char* side : turn % 2 == 0 ? std::vector{pair.small, pair.large} : std::vector{pair.large, pair.small})
                benchmark::RunSpecifiedBenchmarks(&alone, exactBenchmarkFilter({side}));
            const std::optional<double> measuredInTurn = alone.ratioOf(pair);
            turns.push_back(measuredInTurn ? *measuredInTurn : std::nan(""));
        }
        // A turn that measured nothing sorts last and fails the pair only when it is the middle one.
        std::sort(turns.begin(), turns.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
        reporter.ratioInTurns[RatioReporter::label(pair)] = turns[1];
    }
    // A bound is a ratio of two things timed side by side already: it is measured again as it was,
    // and its best counts.
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> doubtful;
        for (const RatioReporter::Bound& bound : bounds) {
            const std::optional<double> value = reporter.valueOf(bound);
            if (value && std::isfinite(*value) && *value > bound.limit)
                doubtful.emplace_back(bound.benchmark);
        }
        if (doubtful.empty())
            break;
        benchmark::RunSpecifiedBenchmarks(&reporter, exactBenchmarkFilter(doubtful));
    }
    const int status = reporter.report(pairs, bounds);
    benchmark::Shutdown();
    return status;
}

} // namespace quillfern
