// What the window's thread spends as the record list grows, measured in one run (CPU time of this
// thread; the records' writer runs on a worker and is not counted):
// - Keep on one pending record in the middle of the list, with the save it asks for and the turn that hands the list to the
//   writer, at 10,000 records against 100: at most 2;
// - start-up until the event loop can answer (the model made, its record file read on a worker),
//   with 20,000 records on disk against 100: at most 2.
// Exits non-zero when a ratio is over its limit.
#include "model/AppModel.h"

#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"
#include "WorkerThreadRunner.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>


using namespace quillfern;

namespace {

void KeepOneRecord(benchmark::State& state)
{
    testing::ModelHarness harness;
    harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    AppModelDependencies dependencies = harness.dependencies();
    WorkerThreadRunner worker(harness.loop);
    harness.model = std::make_unique<AppModel>(
        std::move(dependencies),
        AppModel::Runtime{&harness.clock, &harness.loop, &worker, harness.wakeSource, harness.systemEvents});
    AppModel& model = *harness.model;
    std::vector<ScreenshotItem> items = benchRecordsWithText(static_cast<int>(state.range(0)));
    for (ScreenshotItem& item : items)
        item.state = ScreenshotItem::State::pending;
    model.setItems(items);
    // A record in the middle: finding it must not cost the records before it twice over.
    const std::size_t middle = items.size() / 2;
    const ScreenshotItem pending = items[middle];
    // The first write after the list is set takes all of it; each timed Keep is one more change.
    model.keepItems({pending});
    harness.loop.runUntilIdle();
    for (auto _ : state) {
        state.PauseTiming();
        model.setItem(middle, pending);
        harness.loop.runUntilIdle();
        state.ResumeTiming();
        model.keepItems({pending});
        harness.loop.runUntilIdle();
    }
    if (model.backgroundIssue())
        state.SkipWithError("the record file could not be written");
}
BENCHMARK(KeepOneRecord)->Arg(100)->Arg(10000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void StartUntilTheLoopAnswers(benchmark::State& state)
{
    testing::ModelHarness harness;
    harness.records.writeRecords(benchRecordsWithText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // Made as the program makes it: the record file is read by the runner, which waits here.
        auto model = std::make_unique<AppModel>(harness.dependencies(), harness.runtime(), nullptr,
                                                AppModel::RecordLoading::inBackground);
        benchmark::DoNotOptimize(model.get());
        state.PauseTiming();
        harness.runner.dropNext();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartUntilTheLoopAnswers)->Arg(100)->Arg(20000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv,
                              {{"KeepOneRecord/100", "KeepOneRecord/10000", 2.0},
                               {"StartUntilTheLoopAnswers/100", "StartUntilTheLoopAnswers/20000", 2.0}});
}
