// What a person waits for at tens of thousands of records, 50,000 against 5,000 in one run:
// - the start, from launch until the Inbox is shown with every record listed (real time: the
//   record file is read and decoded by a worker, the rest on the window's thread). Reading and
//   decoding ten times the records is ten times the work, so the limit is 12, the growth of work
//   done once per record: a record file read into a buffer grown as it comes, or an element that
//   walks those before it, gives more;
// - the first keystroke of a search once the window is shown and its texts folded: the longest
//   turn of the window's thread from the key until the rows are listed, at most 2 times.
// Records have a 200-character description and 2 KB of recognized text each. Offscreen. Exits
// non-zero when a ratio is over its limit.
#include "inbox/ContentView.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxListView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxSidebar.h"
#include "model/AppModel.h"
#include "platform/StandardIconStyle.h"

#include "support/InboxWindowFixture.h"
#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"
#include "ReturningStart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace quillfern;

namespace {

void StartUntilTheInboxShows(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        testing::ModelHarness harness;
        ReturningStart returning(harness, benchInboxRecords(count));
        const AppModel::Runtime& runtime = returning.runtime;
        std::shared_ptr<InboxPresentation> presentation;
        std::unique_ptr<ContentView> window;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        harness.model = std::make_unique<AppModel>(harness.dependencies(), runtime, nullptr,
                                                   AppModel::RecordLoading::inBackground);
        harness.model->start();
        harness.model->afterStart([&] {
            presentation = std::make_shared<InboxPresentation>(harness.loop);
            window = std::make_unique<ContentView>(*harness.model, presentation, InboxServices{});
            window->resize(1200, 800);
            window->show();
        });
        const auto shown = [&] {
            return window && window->isVisible() && window->sidebar()->list()->model()->rowCount() == count;
        };
        for (int round = 0; round < 100000 && !shown(); ++round) {
            harness.runner.runAll();
            harness.loop.runOneTurn();
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown())
            state.SkipWithError("the Inbox was not shown");
        state.PauseTiming();
        window.reset();
        harness.model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartUntilTheInboxShows)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The window's thread's own time, which a worker's job running meanwhile does not add to.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// An Inbox window over `count` records, shown and settled: the runner has folded every record, and
// one search has run and been cleared, as later in a session.
struct WarmInbox {
    testing::InboxWindowFixture fixture;

    explicit WarmInbox(int count)
    {
        fixture.model().setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots")));
        fixture.model().setItems(benchInboxRecords(count));
        fixture.open();
        type(QStringLiteral("x"));
        clear();
    }

    QLineEdit* search() { return fixture.window->sidebar()->searchField(); }
    // Types `text` and runs the loop until it is quiet; the longest turn on the window's thread.
    double type(const QString& text)
    {
        search()->setFocus();
        double longest = 0;
        const auto turn = [&](const std::function<void()>& work) {
            const double start = threadSeconds();
            work();
            QApplication::processEvents();
            longest = std::max(longest, threadSeconds() - start);
        };
        turn([&] { QTest::keyClicks(search(), text); });
        for (int round = 0; round < 100000 && fixture.harness.loop.pendingPostCount() > 0; ++round) {
            turn([&] { fixture.harness.loop.runOneTurn(); });
            fixture.harness.runner.runAll();
        }
        return longest;
    }
    void clear()
    {
        search()->clear();
        fixture.settle();
        while (fixture.window->listModel()->isSearching())
            fixture.settle();
    }
};

// The longest turn of the window's thread from the keystroke until the rows are listed.
void FirstSearchKeystrokeWhenWarm(benchmark::State& state)
{
    WarmInbox inbox(static_cast<int>(state.range(0)));
    // A letter few texts hold: the search reads every text through.
    const QString letters = QStringLiteral("jkvz");
    int round = 0;
    for (auto _ : state) {
        state.SetIterationTime(inbox.type(letters.mid(round++ % letters.size(), 1)));
        state.PauseTiming();
        inbox.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstSearchKeystrokeWhenWarm)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(4)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StandardIconStyle::install();
    return runRatioBenchmarks(argc, argv,
                              {{"StartUntilTheInboxShows/5000", "StartUntilTheInboxShows/50000", 12.0},
                               {"FirstSearchKeystrokeWhenWarm/5000", "FirstSearchKeystrokeWhenWarm/50000", 2.0}});
}
