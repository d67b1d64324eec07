// Choosing a watched folder gives every record a bookmark and checks its access once, saves and
// asks for a reconciliation: linear work. Its time with 5,000 records against 500, switching
// between two folders, measured in one run; exits non-zero above 12.
#include "model/AppModel.h"

#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace quillfern;

namespace {

void UseWatchFolder(benchmark::State& state)
{
    testing::ModelHarness harness;
    AppModel& model = harness.make();
    std::vector<ScreenshotItem> items = benchRecords(static_cast<int>(state.range(0)), QString());
    const QUrl folders[] = {harness.file(QStringLiteral("Screenshots")), harness.file(QStringLiteral("Other"))};
    for (ScreenshotItem& item : items) {
        item.url = QUrl::fromLocalFile(folders[0].toLocalFile() + QLatin1Char('/') + item.url.fileName());
        item.fileBookmark.reset();
    }
    model.useWatchFolder(folders[0], AppModel::ErrorScope::settings);
    std::size_t turn = 0;
    for (auto _ : state) {
        // Every record without a bookmark, as after an upgrade: the most work a switch can do.
        state.PauseTiming();
        model.setItems(items);
        state.ResumeTiming();
        model.useWatchFolder(folders[++turn % 2], AppModel::ErrorScope::settings);
    }
    if (model.settingsError() || model.backgroundIssue())
        state.SkipWithError("the folder could not be used or the records not saved");
    state.counters["bookmarks"] = double(harness.securityScope->bookmarksMade);
}
BENCHMARK(UseWatchFolder)->Arg(500)->Arg(5000)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, {{"UseWatchFolder/500", "UseWatchFolder/5000"}});
}
