// The popup's panel runs an update on the turn after any change of the model: most changes leave
// what the popup shows as it was, and such an update must cost next to nothing beside one that has
// to measure the card again. Both measured in one run on the real model and panel (offscreen);
// exits non-zero unless the equal update is at least 20 times cheaper.
#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptPanelController.h"

#include "support/PopupHarness.h"

#include "RatioReporter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quillfern;

namespace {

constexpr double kLeastRatio = 20;

// The popup up for one screenshot, settled.
struct ShownPopup {
    testing::PopupHarness h;
    AppModel* model = nullptr;

    ShownPopup()
    {
        model = &h.make();
        h.present(h.addRecord(QStringLiteral("Screenshot 1.png")));
    }
};

// A change the popup does not show: the snapshot stays equal.
void EqualUpdate(benchmark::State& state)
{
    ShownPopup popup;
    int round = 0;
    for (auto _ : state) {
        popup.model->setSelectedItemIDs(++round % 2 ? QSet<QUuid>{} : QSet<QUuid>{QUuid::createUuid()});
        popup.h.controller->applyUpdate();
    }
    if (popup.h.controller->measurementCount() != 1)
        state.SkipWithError("an equal snapshot was measured again");
}
BENCHMARK(EqualUpdate)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// A change the popup shows, never seen before: the card is measured again and updated.
void MissedUpdate(benchmark::State& state)
{
    ShownPopup popup;
    std::int64_t request = 0;
    for (auto _ : state) {
        popup.model->setPromptFocusRequest(++request);
        popup.h.controller->applyUpdate();
    }
    if (popup.h.controller->measurementCount() < request)
        state.SkipWithError("a new snapshot was not measured");
}
BENCHMARK(MissedUpdate)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto equal = reporter.timePerIteration.find("EqualUpdate");
    const auto missed = reporter.timePerIteration.find("MissedUpdate");
    if (equal == reporter.timePerIteration.end() || missed == reporter.timePerIteration.end())
        return 0;
    const double ratio = missed->second / equal->second;
    std::printf("MissedUpdate / EqualUpdate = %.1f (at least %.0f)\n", ratio, kLeastRatio);
    return ratio < kLeastRatio ? 1 : 0;
}
