// What the window's thread spends as the record list grows, measured in one run (CPU time of this
// thread; the records' writer runs on a worker and is not counted):
// - Keep on one pending record in the middle of the list, with the save it asks for, the turn that
//   hands the list to the writer and the turn that takes the writer's outcome, each begun with the
//   caches cold, at 10,000 records against 100: at most 2;
// - start-up, from launch until the Inbox window lists every record and the first reconciliation
//   is applied: the longest turn of the event loop, with 20,000 records on disk against 100: at
//   most 2; and at most 3 times one repaint of the Inbox's list, timed in the same launch once it is
//   done (the start's longest turn ends in such a repaint; measured side by side, both see the
//   processor at one speed, which a repaint timed in a run of its own seconds later need not).
// Exits non-zero when a ratio is over its limit.
#include "inbox/ContentView.h"
#include "inbox/InboxListView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxSidebar.h"
#include "model/AppModel.h"
#include "platform/StandardIconStyle.h"

#include "support/ModelHarness.h"
#include "support/WorkerThreadRunner.h"

#include "BenchRecords.h"
#include "RatioReporter.h"
#include "ReturningStart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <ctime>
#include <limits>

#include <benchmark/benchmark.h>

using namespace quillfern;

namespace {

// Reads through more memory than the processor's caches hold. A person's Keep comes after a
// pause in which other work had the processor, and at 10,000 records the writer's long write
// between two Keeps pushes the window's data out of the caches, while at 100 it takes a
// millisecond: without this, the larger size would be timed cold and the smaller warm, and the
// ratio would weigh how long the window's thread lay idle instead of the work of a Keep.
void evictCaches()
{
    static std::vector<unsigned char> memory(std::size_t(256) << 20, 1);
    unsigned sum = 0;
    for (std::size_t at = 0; at < memory.size(); at += 64)
        sum += memory[at];
    benchmark::DoNotOptimize(sum);
}

void KeepOneRecord(benchmark::State& state)
{
    testing::ModelHarness harness;
    harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    AppModelDependencies dependencies = harness.dependencies();
    WorkerThreadRunner worker(harness.loop, WorkerThreadRunner::Handover::queues);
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
    const auto written = [&] {
        worker.settle();
        harness.loop.runUntilIdle();
    };
    // The first write after the list is set takes all of it; each timed Keep is one more change.
    model.keepItems({pending});
    harness.loop.runUntilIdle();
    written();
    for (auto _ : state) {
        state.PauseTiming();
        model.setItem(middle, pending);
        harness.loop.runUntilIdle();
        written();
        evictCaches();
        state.ResumeTiming();
        model.keepItems({pending});
        harness.loop.runUntilIdle();
        // The writer's work is not the window's; the turn that takes its outcome is.
        state.PauseTiming();
        worker.settle();
        evictCaches();
        state.ResumeTiming();
        harness.loop.runUntilIdle();
    }
    if (model.backgroundIssue())
        state.SkipWithError("the record file could not be written");
}
// A fixed count: the writer's work between two Keeps is not timed, so the library's own count,
// grown until the time measured is long enough, would wait through a thousand writes; the best of
// five, as a Keep timed cold varies more than one timed warm.
BENCHMARK(KeepOneRecord)->Arg(100)->Arg(10000)->Iterations(40)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The window's thread's own time, which a worker's job running meanwhile does not add to.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// An Inbox window over the harness's model, made and then shown as the program does at launch.
struct LaunchedInbox {
    std::shared_ptr<InboxPresentation> presentation;
    std::unique_ptr<ContentView> window;

    explicit LaunchedInbox(testing::ModelHarness& harness)
        : presentation(std::make_shared<InboxPresentation>(harness.loop))
    {
        window = std::make_unique<ContentView>(*harness.model, presentation, InboxServices{});
        window->resize(1200, 800);
    }
    void show() { window->show(); }
    int rows() const { return window->sidebar()->list()->model()->rowCount(); }
    // Every row has its place: a long list is laid out in batches over several turns.
    bool laidOut() const
    {
        const InboxListView* list = window->sidebar()->list();
        return list->verticalScrollBar()->maximum() + list->viewport()->height() >= rows() * list->sizeHintForRow(0);
    }
    // The least of a few repaints of the whole list as it stands: the yardstick of a turn the
    // person does not feel.
    double leastRepaintSeconds() const
    {
        QWidget* viewport = window->sidebar()->list()->viewport();
        QImage page(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        double least = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 5; ++i) {
            const double start = threadSeconds();
            QPainter painter(&page);
            viewport->render(&painter);
            painter.end();
            least = std::min(least, threadSeconds() - start);
        }
        return least;
    }
};

// From launch until the Inbox lists every record and the first reconciliation is applied: the
// longest turn of the event loop, each turn timed on the window's thread (the runner's jobs are the
// program's workers, not timed). The records' writer runs on a thread of its own.
void StartUntilTheLoopAnswers(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        testing::ModelHarness harness;
        ReturningStart returning(harness, benchRecordsWithText(count));
        const AppModel::Runtime& runtime = returning.runtime;
        double longest = 0;
        const auto turn = [&](const std::function<void()>& work) {
            const double start = threadSeconds();
            work();
            QCoreApplication::processEvents();
            longest = std::max(longest, threadSeconds() - start);
        };
        std::unique_ptr<LaunchedInbox> inbox;
        turn([&] {
            harness.model = std::make_unique<AppModel>(harness.dependencies(), runtime, nullptr,
                                                       AppModel::RecordLoading::inBackground);
        });
        // The Inbox opens as at launch: made on a turn after the start, its records listed, and
        // shown on the next.
        turn([&] {
            harness.model->start();
            harness.model->afterStart([&] {
                harness.loop.post([&] {
                    inbox = std::make_unique<LaunchedInbox>(harness);
                    harness.loop.post([&] { inbox->show(); });
                });
            });
        });
        bool reconciled = false;
        for (int round = 0; round < 100000; ++round) {
            const int jobs = harness.runner.runAll();
            const int turns = harness.loop.pendingPostCount();
            for (int i = 0; i < std::max(turns, 1); ++i)
                turn([&] { harness.loop.runOneTurn(); });
            // Quiet: no job and no turn waits, so the first reconciliation has been applied.
            reconciled = harness.model->items().size() == std::size_t(count) && jobs == 0 && turns == 0;
            if (reconciled && inbox && inbox->window->isVisible() && inbox->rows() == count && inbox->laidOut())
                break;
        }
        state.SetIterationTime(longest);
        if (!inbox || inbox->rows() != count || !inbox->laidOut() || !reconciled)
            state.SkipWithError("the Inbox was not filled");
        else
            state.counters["longest_turn_in_repaints"] = longest / inbox->leastRepaintSeconds();
        inbox.reset();
        harness.model.reset();
    }
}
// Five launches: the first of a process is cold (fonts, icons, allocator), so the best of five is
// the best of four warm ones.
BENCHMARK(StartUntilTheLoopAnswers)->Arg(100)->Arg(20000)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's style as the program sets it on its own application object.
    StandardIconStyle::install();
    return runRatioBenchmarks(argc, argv,
                              {{"KeepOneRecord/100", "KeepOneRecord/10000", 2.0},
                               {"StartUntilTheLoopAnswers/100", "StartUntilTheLoopAnswers/20000", 2.0}},
                              RatioReporter::Time::cpu, 2,
                              {{"StartUntilTheLoopAnswers/20000", "longest_turn_in_repaints", 3.0}});
}
