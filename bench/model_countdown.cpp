// The popup countdown asks the model four times a second, for every countdown, whether it holds.
// The answer must come from memory alone, whatever the number of records: the pause test with
// 10,000 records against 10, measured in one run; exits non-zero above 1.5.
#include "model/AppModel.h"

#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace quillfern;

namespace {

void CountdownPauseTest(benchmark::State& state)
{
    testing::ModelHarness harness;
    AppModel& model = harness.make();
    std::vector<ScreenshotItem> items = benchRecords(static_cast<int>(state.range(0)), QString());
    for (ScreenshotItem& item : items)
        item.state = ScreenshotItem::State::pending;
    model.setItems(items);
    // The shown screenshot and one waiting behind it, with work in progress on others.
    const QUuid shown = items.front().id;
    const QUuid waiting = items.back().id;
    model.setPromptQueue({shown, waiting});
    testing::ModelHarness::protectedItems(model).insert(items[items.size() / 2].id);
    model.setPromptNameEdit(PromptNameEdit{items[1].id, QStringLiteral("Receipt"), true, true});
    model.setPromptWindowExtraction(PromptWindowExtraction{items[2].id, PromptWindowExtraction::Phase::detecting()});
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.isCountdownPaused(shown));
        benchmark::DoNotOptimize(model.isCountdownPaused(waiting));
    }
}
BENCHMARK(CountdownPauseTest)->Arg(10)->Arg(10000)->Repetitions(3)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, {{"CountdownPauseTest/10", "CountdownPauseTest/10000", 1.5}});
}
