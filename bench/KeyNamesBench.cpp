// Naming shortcut keys by the X display's keyboard layout. The display's keymap is compiled once
// and kept, so naming 1,000 keys may cost at most 20 times what naming one does, each run starting
// without a kept keymap (two X servers take turns, so every pass meets a display not seen last).

#include "platform/KeyboardLayout.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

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


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each pass leaves a server with no client: without -noreset it would reset then, and a pass
    // that connected during the reset was cut off mid-request (the benchmark died of SIGPIPE).
    XvfbServer first{{.screen = {}, .noReset = true}};
    XvfbServer second{{.screen = {}, .noReset = true}};
    if (!first.isRunning() || !second.isRunning()) {
        std::printf("No X server for the benchmark: %s\n", qPrintable(first.failure() + second.failure()));
        return 1;
    }
    servers[0] = &first;
    servers[1] = &second;
    // The names wait on the X server, so the time that counts is real time.
    return runRatioBenchmarks(argc, argv, {{"namingKeys/1", "namingKeys/1000", 20.0}}, RatioReporter::Time::real);
}
