// The immediate save writes the whole record list after every decision, on the records' writer.
// Its time with 5,000 records against 500, each with 2 KB of recognized text, measured in one run
// with the writer's work run on this thread: linear work gives about 10; exits non-zero above 12.
#include "model/AppModel.h"

#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace quillfern;

namespace {

void SaveNow(benchmark::State& state)
{
    testing::ModelHarness harness;
    AppModel& model = harness.make();
    model.setItems(benchRecordsWithText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        model.saveNow();
        harness.settle();
    }
    if (model.backgroundIssue())
        state.SkipWithError("the record file could not be written");
}
BENCHMARK(SaveNow)->Arg(500)->Arg(5000)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, {{"SaveNow/500", "SaveNow/5000"}});
}
