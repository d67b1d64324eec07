// Reconciliation and arrival at two sizes, measured in one run:
// - the examination of every record of a real folder in which a fifth of the files were renamed
//   without a usable bookmark (the folder is listed once): 10,000 records against 5,000, at most 2.5;
// - a present record against a statx of its file, over a thousand files each, at most 10;
// - the apply step on the window's thread with nothing changed: 10,000 records against 5,000, at most 2.5;
// - 200 arrivals, each saved at once to a real record file: into 4,000 records against 2,000, at
//   most 2.5.
// Exits non-zero when a ratio is over its limit.
#include "model/AppModel.h"
#include "model/ReconcileWorker.h"

#include "services/LiveSecurityScopeAccess.h"
#include "support/ModelHarness.h"
#include "watcher/FileProbes.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace quillfern;

namespace {

// A folder of `count` small image files; the records of every fifth name the file by its old name.
struct RenamedFolder {
    QTemporaryDir temporary;
    QString folder;
    std::vector<ReconcileInput> inputs;
    ReconcileEnvironment environment;

    explicit RenamedFolder(int count)
    {
        folder = QDir(temporary.path()).canonicalPath();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Screenshot %1.png").arg(i);
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly))
                return;
            file.write("png");
            file.close();
            const QUrl url = QUrl::fromLocalFile(file.fileName());
            ReconcileInput input{QUuid::createUuid(), url, std::nullopt, FileIdentity::fromUrl(url)};
            if (i % 5 == 0) {
                const QString renamed = folder + QStringLiteral("/Renamed %1.png").arg(i);
                QFile::rename(file.fileName(), renamed);
            }
            inputs.push_back(std::move(input));
        }
        environment.watchFolder = QUrl::fromLocalFile(folder);
        environment.watchFolderPaths = WatchFolderPaths::of(environment.watchFolder);
        environment.hasFolderAccess = true;
        for (const ReconcileInput& input : inputs)
            environment.trackedPaths.insert(input.url.toLocalFile());
        environment.scope = std::make_shared<LiveSecurityScopeAccess>();
        environment.isInTrash = &isInTrash;
        environment.fileIdentity = &FileIdentity::fromUrl;
        environment.fileExists = &fileExists;
        environment.isFolderReachable = &isFolderReachable;
        environment.isDataless = &isDatalessFile;
        environment.isUbiquitous = &isUbiquitousItem;
    }
};

void ReconcileOutcomes(benchmark::State& state)
{
    const RenamedFolder tree(static_cast<int>(state.range(0)));
    if (tree.inputs.size() != std::size_t(state.range(0)) || !tree.inputs.front().identity
        || !tree.inputs.front().identity->isComplete()) {
        state.SkipWithError("the folder could not be made, or its file system records no birth times");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        const auto outcomes = reconcileOutcomes(tree.inputs, tree.environment);
        found = std::size_t(std::count_if(outcomes.begin(), outcomes.end(),
                                          [](const ReconcileOutcome& outcome) { return outcome.present(); }));
    }
    if (found != tree.inputs.size())
        state.SkipWithError("some renamed files were not found");
}
// Five times each in each round: the examination is mostly system calls, whose cost on a virtual
// machine switches between two levels, one about 1.4 times the other, in stretches of seconds; the
// best of each side is its own only when each side had runs at the lower.
BENCHMARK(ReconcileOutcomes)->Arg(5000)->Arg(10000)->Repetitions(5)->Unit(benchmark::kMillisecond);

// A thousand files where their records say, examined in one run.
void PresentRecords(benchmark::State& state)
{
    RenamedFolder tree(static_cast<int>(state.range(0)));
    std::erase_if(tree.inputs, [](const ReconcileInput& input) { return !QFile::exists(input.url.toLocalFile()); });
    for (auto _ : state)
        benchmark::DoNotOptimize(reconcileOutcomes(tree.inputs, tree.environment));
    state.counters["records"] = double(tree.inputs.size());
}
BENCHMARK(PresentRecords)->Arg(1250)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// One statx of each of the same thousand files.
void Statx(benchmark::State& state)
{
    RenamedFolder tree(static_cast<int>(state.range(0)));
    std::vector<QByteArray> paths;
    for (const ReconcileInput& input : tree.inputs) {
        if (QFile::exists(input.url.toLocalFile()))
            paths.push_back(QFile::encodeName(input.url.toLocalFile()));
    }
    struct statx status;
    for (auto _ : state) {
        for (const QByteArray& path : paths)
            benchmark::DoNotOptimize(::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status));
    }
    state.counters["records"] = double(paths.size());
}
BENCHMARK(Statx)->Arg(1250)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// A started model on the fakes, watching the folder the bench records live in.
std::unique_ptr<testing::ModelHarness> harnessWith(const std::vector<ScreenshotItem>& records)
{
    auto harness = std::make_unique<testing::ModelHarness>();
    harness->watchFolderStore->folder = QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots"));
    AppModel& model = harness->start();
    model.setItems(records);
    return harness;
}

void ApplyUnchanged(benchmark::State& state)
{
    std::vector<ScreenshotItem> records = benchRecords(static_cast<int>(state.range(0)), QString());
    for (ScreenshotItem& item : records)
        item.fileBookmark = FakeSecurityScopeAccess::bookmarkOf(item.url);
    const auto harness = harnessWith(records);
    AppModel& model = *harness->model;
    std::vector<ReconcileInput> inputs;
    QHash<QUuid, ReconcileOutcome> outcomes;
    for (const ScreenshotItem& item : records) {
        inputs.push_back({item.id, item.url, item.fileBookmark, item.fileIdentity});
        outcomes.insert(item.id, {ReconcilePresent{item.url, std::nullopt, std::nullopt, item.fileIdentity, false, false, false}});
    }
    // Sorted as the examination sorts them off the window's thread; timed is the window's part.
    ReconcileEnvironment environment;
    environment.watchFolder = model.watchFolderURL();
    environment.watchFolderPaths = WatchFolderPaths::of(environment.watchFolder);
    environment.hasFolderAccess = model.folderAccessURL().has_value();
    const ReconcileVerdicts verdicts = separateUnchanged(inputs, outcomes, environment);
    if (std::size_t(verdicts.unchanged.size()) != records.size())
        state.SkipWithError("the records were not found unchanged");
    for (auto _ : state)
        model.applyReconcileVerdicts(verdicts, inputs, false, false);
    if (model.items() != records)
        state.SkipWithError("the records changed");
}
BENCHMARK(ApplyUnchanged)->Arg(5000)->Arg(10000)->Repetitions(3)->Unit(benchmark::kMillisecond);

void Arrivals(benchmark::State& state)
{
    const std::vector<ScreenshotItem> records = benchRecords(static_cast<int>(state.range(0)), QString());
    const auto harness = harnessWith(records);
    AppModel& model = *harness->model;
    std::vector<QUrl> arrivals;
    for (int i = 0; i < 200; ++i)
        arrivals.push_back(QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots/New %1.png").arg(i)));
    for (auto _ : state) {
        state.PauseTiming();
        model.setItems(records);
        model.setPromptQueue({});
        state.ResumeTiming();
        for (const QUrl& url : arrivals)
            model.receiveScreenshot(url, false);
        // Their files' looks and the records they make.
        harness->settleArrivals();
    }
    if (model.items().size() != records.size() + arrivals.size() || model.backgroundIssue())
        state.SkipWithError("the arrivals were not all recorded and saved");
}
BENCHMARK(Arrivals)->Arg(2000)->Arg(4000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, {
        {"ReconcileOutcomes/5000", "ReconcileOutcomes/10000", 2.5},
        {"Statx/1250", "PresentRecords/1250", 10.0},
        {"ApplyUnchanged/5000", "ApplyUnchanged/10000", 2.5},
        {"Arrivals/2000", "Arrivals/4000", 2.5},
    });
}
