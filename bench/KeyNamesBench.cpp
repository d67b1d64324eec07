// Naming shortcut keys by the X display's keyboard layout. The display's keymap is compiled once
// and kept, so naming 1,000 keys may cost at most 20 times what naming one does, each run starting
// without a kept keymap (two X servers take turns, so every pass meets a display not seen last).

#include "platform/KeyboardLayout.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using namespace quillfern;

XvfbServer* servers[2] = {nullptr, nullptr};

void namingKeys(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    int pass = 0;
    for (auto _ : state) {
        qputenv("DISPLAY", servers[pass++ % 2]->display());
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(KeyboardLayout::character(static_cast<std::uint32_t>(i % 50)));
    }
    state.SetComplexityN(count);
}
BENCHMARK(namingKeys)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each size so the ratio comes from this same run.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    std::map<long, double> timePerSize;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                timePerSize[run.complexity_n] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    XvfbServer first;
    XvfbServer second;
    if (!first.isRunning() || !second.isRunning()) {
        std::printf("No X server for the benchmark: %s\n", qPrintable(first.failure() + second.failure()));
        return 1;
    }
    servers[0] = &first;
    servers[1] = &second;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.timePerSize.count(1) == 0 || reporter.timePerSize.count(1000) == 0)
        return 0; // filtered out
    const double ratio = reporter.timePerSize[1000] / reporter.timePerSize[1];
    std::printf("1,000 key names against one: ratio %.2f (at most 20)\n", ratio);
    return ratio <= 20.0 ? 0 : 1;
}
