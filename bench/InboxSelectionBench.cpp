// The Inbox window at many records, as the program builds it (its list model, its search index on
// the model's runner, a real transfer of every row), measured in one run as ratios of main-thread
// time:
// - Ctrl+A in the list, the selection's context menu, and a change of one record while every
//   record is selected, each from the key or the change until the window has redrawn: 10,000
//   records at most 3 times 100; Up and Down through the list while a search is typed, at most 1.6
//   times (each step makes a new detail pane, which dwarfs the rest at 100 records);
// - the first search keystroke after the window opened (its records folded on the runner as they
//   loaded, as the program does) at most 3 times a later keystroke, at 10,000 records.
// - Move to Trash of a tenth of the records, selected: the Delete key until the question shows, the
//   click on its button, and the landing of the removal (the longest of the turns of the event
//   loop from the one that takes the workers' answers until nothing waits: the records go, the
//   list and the search follow, the save is handed to the writer on its thread), each per record
//   decided, 50,000 records against 5,000: at most 2 (a tenth of each is ten times the records;
//   the time of each step's longest turn is printed as "ms", the landing's turns together as
//   "wholeMs"); the landing also with no search typed, which leaves the list's own part;
// - Keep and Mark Temporary of a tenth of the records, selected, with no search typed: the longest
//   turn from the decision until nothing waits, per record decided, 50,000 against 5,000, at
//   most 2;
// - a search that lists a tenth of the records, all of them selected, emptied: the longest turn
//   until nothing waits, per record selected, 50,000 against 5,000, at most 2.
// Records have a 200-character description and 2 KB of recognized text each (benchInboxRecords).
// The window is shown offscreen, so painting counts. Exits non-zero when a ratio is over its limit.
#include "inbox/ContentView.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxListView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxSidebar.h"
#include "support/InboxWindowFixture.h"
#include "support/WorkerThreadRunner.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

using namespace quillfern;

namespace {

// An Inbox window over `count` records, shown and settled: the runner has folded every record.
struct Inbox {
    testing::InboxWindowFixture fixture;

    explicit Inbox(int count)
    {
        fixture.model().setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots")));
        fixture.model().setItems(benchInboxRecords(count));
        fixture.open();
    }

    InboxListView* list() { return fixture.window->sidebar()->list(); }
    void selectAll()
    {
        QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
        fixture.settle();
    }
    void selectNone()
    {
        fixture.model().setSelectedItemIDs({});
        fixture.settle();
    }
    void type(const QString& text)
    {
        QLineEdit* search = fixture.window->sidebar()->searchField();
        search->setFocus();
        QTest::keyClicks(search, text);
        fixture.settle();
    }
};

void SelectAll(benchmark::State& state)
{
    Inbox inbox(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        inbox.selectNone();
        state.ResumeTiming();
        inbox.selectAll();
    }
}

void SelectionMenu(benchmark::State& state)
{
    Inbox inbox(static_cast<int>(state.range(0)));
    inbox.selectAll();
    for (auto _ : state) {
        // The Menu key: the menu for the whole selection.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(10, 10), inbox.list()->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(inbox.list()->viewport(), &request);
        inbox.fixture.settle();
        state.PauseTiming();
        if (QMenu* menu = inbox.fixture.window->contextMenu())
            menu->close();
        inbox.fixture.settle();
        state.ResumeTiming();
    }
}

void ChangeWhileAllSelected(benchmark::State& state)
{
    Inbox inbox(static_cast<int>(state.range(0)));
    inbox.selectAll();
    AppModel& model = inbox.fixture.model();
    int round = 0;
    for (auto _ : state) {
        // A record read anew: its recognized text changes, the rest of the window stays.
        ScreenshotItem changed = model.items()[0];
        changed.recognizedText = QStringLiteral("read again %1").arg(++round);
        model.setItem(0, std::move(changed));
        inbox.fixture.settle();
    }
}

// Up and Down through the list while a search is typed: the selection changes, the listed rows
// do not, so the search does not run again.
void WalkWhileSearching(benchmark::State& state)
{
    Inbox inbox(static_cast<int>(state.range(0)));
    inbox.type(QStringLiteral("quarter"));
    const std::vector<QUuid>& listed = inbox.fixture.window->listModel()->visibleIDs();
    if (listed.size() < 3) {
        state.SkipWithError("the search lists too few records");
        return;
    }
    inbox.fixture.model().setSelectedItemID(listed[1]);
    inbox.fixture.settle();
    inbox.list()->setFocus();
    bool down = true;
    for (auto _ : state) {
        QTest::keyClick(inbox.list(), down ? Qt::Key_Down : Qt::Key_Up);
        inbox.fixture.settle();
        down = !down;
    }
}

// What the person types, one character more per keystroke.
const QString kQuery = QStringLiteral("quarter revenue");

void FirstSearchKeystroke(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto inbox = std::make_unique<Inbox>(count);
        state.ResumeTiming();
        inbox->type(kQuery.left(1));
        state.PauseTiming();
        inbox.reset();
        state.ResumeTiming();
    }
}

void LaterSearchKeystroke(benchmark::State& state)
{
    Inbox inbox(static_cast<int>(state.range(0)));
    inbox.type(kQuery.left(1));
    qsizetype typed = 1;
    for (auto _ : state) {
        if (typed == kQuery.size()) {
            state.PauseTiming();
            inbox.fixture.presentation->setFilter(InboxFilter{kQuery.left(1), InboxFilter::Scope::all});
            inbox.fixture.settle();
            typed = 1;
            state.ResumeTiming();
        }
        inbox.type(kQuery.mid(typed, 1));
        ++typed;
    }
}

// The window's thread's CPU time, in seconds.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Turns {
    double longest = 0;
    double whole = 0;
};

// An Inbox as the program runs one: the records' writer on a thread of its own, the list written
// once and its text made, and, when `searching`, a search typed that lists every record (its words
// are in each).
struct TrashingInbox {
    TrashingInbox(int count, bool searching)
        : records(benchInboxRecords(count))
    {
        // The file the harness finds at every path, so that the Trash step finds each record's own.
        for (ScreenshotItem& record : records)
            record.fileIdentity = testing::ModelHarness::anyRegularFile(record.url);
        AppModel& model = remade();
        model.setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots")));
        fixture.harness.fileIdentity = &testing::ModelHarness::anyRegularFile;
        model.setItems(records);
        model.saveNow();
        writer.settle();
        fixture.open();
        if (!searching)
            return;
        QLineEdit* search = fixture.window->sidebar()->searchField();
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("quarterly"));
        fixture.settle();
    }
    ~TrashingInbox() { writer.settle(); }
    AppModel& remade()
    {
        fixture.harness.model.reset();
        fixture.harness.recordsWriter = &writer;
        return fixture.harness.make();
    }
    // Every tenth record selected, the list focused, the writer idle.
    void selectTenth()
    {
        AppModel& model = fixture.model();
        if (model.items().size() != records.size()) {
            model.setItems(records);
            fixture.settle();
        }
        QSet<QUuid> chosen;
        for (std::size_t i = 0; i < records.size(); i += 10)
            chosen.insert(records[i].id);
        model.setSelectedItemIDs(chosen);
        fixture.settle();
        writer.settle();
        fixture.window->sidebar()->list()->setFocus();
    }
    void pressDelete()
    {
        QTest::keyClick(fixture.window->sidebar()->list(), Qt::Key_Delete);
        fixture.settle();
    }
    // Turns the window's thread one turn at a time until nothing waits for it: the longest turn,
    // which is what a person waits through, and all of them together.
    Turns turnUntilQuiet()
    {
        Turns turns;
        ManualMainLoop& loop = fixture.harness.loop;
        for (int round = 0; round < 100000; ++round) {
            const double start = threadSeconds();
            // Posts first, one turn's worth; when none waits, the timers already due.
            if (loop.runOneTurn() == 0)
                loop.runUntilIdle();
            QApplication::processEvents();
            const double took = threadSeconds() - start;
            turns.longest = std::max(turns.longest, took);
            turns.whole += took;
            if (loop.pendingPostCount() == 0)
                break;
        }
        return turns;
    }
    // The question's button; the turn that hands the disposals to the workers, who do not run.
    void confirm()
    {
        auto* button = fixture.window->batchDialog()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        button->click();
        QApplication::processEvents();
        fixture.harness.loop.runUntilIdle();
        QApplication::processEvents();
    }

    std::vector<ScreenshotItem> records;
    testing::InboxWindowFixture fixture;
    WorkerThreadRunner writer{fixture.harness.loop, WorkerThreadRunner::Handover::queues};
};
// Made at the first repetition of each size, kept for the others (making one takes seconds).
std::map<std::pair<int, bool>, std::unique_ptr<TrashingInbox>> trashingInboxes;

TrashingInbox& trashingInbox(int count, bool searching)
{
    std::unique_ptr<TrashingInbox>& inbox = trashingInboxes[{count, searching}];
    if (!inbox)
        inbox = std::make_unique<TrashingInbox>(count, searching);
    return *inbox;
}

enum class TrashStep { question, click, landing };

// One step of Move to Trash over every tenth record, timed per record decided.
void trash(benchmark::State& state, TrashStep step, bool searching = true)
{
    TrashingInbox& inbox = trashingInbox(static_cast<int>(state.range(0)), searching);
    const double decided = double(inbox.records.size() / 10);
    double least = 0;
    // The landing's turns together, the least over the repetitions.
    double wholeLanding = 0;
    for (auto _ : state) {
        inbox.selectTenth();
        double start = threadSeconds();
        inbox.pressDelete();
        if (!inbox.fixture.window->batchDialog()) {
            state.SkipWithError("the question did not show");
            break;
        }
        double spent = threadSeconds() - start;
        if (step != TrashStep::question) {
            start = threadSeconds();
            inbox.confirm();
            spent = threadSeconds() - start;
        }
        if (step == TrashStep::landing) {
            // The workers check and move the files, away from the window's thread.
            inbox.fixture.harness.runner.runAll();
            const Turns turns = inbox.turnUntilQuiet();
            spent = turns.longest;
            wholeLanding = wholeLanding == 0 ? turns.whole : std::min(wholeLanding, turns.whole);
            inbox.fixture.settle();
            if (inbox.fixture.model().items().size() != inbox.records.size() - inbox.records.size() / 10)
                state.SkipWithError("the records did not go");
        }
        if (step == TrashStep::question) {
            inbox.fixture.presentation->setBatchDeletion(std::nullopt);
            inbox.fixture.settle();
        }
        inbox.fixture.settle();
        inbox.writer.settle();
        least = least == 0 ? spent : std::min(least, spent);
        state.SetIterationTime(spent / decided);
    }
    state.counters["ms"] = least * 1000;
    if (step == TrashStep::landing)
        state.counters["wholeMs"] = wholeLanding * 1000;
}

void TrashQuestion(benchmark::State& state) { trash(state, TrashStep::question); }
void TrashClick(benchmark::State& state) { trash(state, TrashStep::click); }
void TrashLanding(benchmark::State& state) { trash(state, TrashStep::landing); }
// The same with no search typed: what the removal costs the list without a search's pass.
void TrashLandingUnfiltered(benchmark::State& state) { trash(state, TrashStep::landing, false); }

enum class TenthDecision { keep, temporary };

// Keep or Mark Temporary of every tenth record, selected, in the window with no search typed: the
// longest turn of the window's thread from the decision until nothing waits, per record decided.
void decideInWindow(benchmark::State& state, TenthDecision decision)
{
    TrashingInbox& inbox = trashingInbox(static_cast<int>(state.range(0)), false);
    const double decided = double(inbox.records.size() / 10);
    double least = 0;
    for (auto _ : state) {
        AppModel& model = inbox.fixture.model();
        model.setItems(inbox.records);
        inbox.fixture.settle();
        inbox.selectTenth();
        std::vector<ScreenshotItem> chosen;
        for (const ScreenshotItem& item : model.items()) {
            if (model.selectedItemIDs().contains(item.id))
                chosen.push_back(item);
        }
        const double start = threadSeconds();
        if (decision == TenthDecision::keep)
            model.keepItems(chosen);
        else
            model.makeItemsTemporary(chosen, TemporaryDuration::oneHour);
        const double decidedIn = threadSeconds() - start;
        const double spent = std::max(decidedIn, inbox.turnUntilQuiet().longest);
        inbox.fixture.settle();
        inbox.writer.settle();
        least = least == 0 ? spent : std::min(least, spent);
        state.SetIterationTime(spent / decided);
    }
    state.counters["ms"] = least * 1000;
}

// A search for what only every tenth record's file name holds, every record it lists selected,
// then emptied: the selected rows come back scattered over the whole list.
void EmptySearchWithTenthSelected(benchmark::State& state)
{
    TrashingInbox& inbox = trashingInbox(static_cast<int>(state.range(0)), false);
    const double selected = double(inbox.records.size() / 10);
    double least = 0;
    for (auto _ : state) {
        inbox.fixture.presentation->setFilter(InboxFilter{QStringLiteral("0.png"), InboxFilter::Scope::all});
        inbox.fixture.settle();
        inbox.selectTenth();
        if (inbox.fixture.window->sidebar()->list()->model()->rowCount() != int(inbox.records.size() / 10)) {
            state.SkipWithError("the search did not list every tenth record");
            break;
        }
        const double start = threadSeconds();
        inbox.fixture.presentation->setFilter(InboxFilter{});
        const double spent = std::max(threadSeconds() - start, inbox.turnUntilQuiet().longest);
        inbox.fixture.settle();
        if (inbox.fixture.window->sidebar()->list()->selectedIDs().size() != inbox.records.size() / 10)
            state.SkipWithError("the selection did not stay");
        least = least == 0 ? spent : std::min(least, spent);
        state.SetIterationTime(spent / selected);
    }
    state.counters["ms"] = least * 1000;
}

void KeepTenthInWindow(benchmark::State& state) { decideInWindow(state, TenthDecision::keep); }
void MarkTemporaryTenthInWindow(benchmark::State& state) { decideInWindow(state, TenthDecision::temporary); }

} // namespace

BENCHMARK(KeepTenthInWindow)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkTemporaryTenthInWindow)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptySearchWithTenthSelected)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrashQuestion)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrashClick)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrashLanding)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrashLandingUnfiltered)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectAll)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(SelectionMenu)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(ChangeWhileAllSelected)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(WalkWhileSearching)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(FirstSearchKeystroke)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(LaterSearchKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = runRatioBenchmarks(argc, argv,
                              {
                                  {"SelectAll/100", "SelectAll/10000", 3.0},
                                  {"SelectionMenu/100", "SelectionMenu/10000", 3.0},
                                  {"ChangeWhileAllSelected/100", "ChangeWhileAllSelected/10000", 3.0},
                                  // Each step makes a detail pane, which costs as much as a search
                                  // through 10,000 records: a tighter limit sees the search.
                                  {"WalkWhileSearching/100", "WalkWhileSearching/10000", 1.6},
                                  {"LaterSearchKeystroke/10000", "FirstSearchKeystroke/10000", 3.0},
                                  {"TrashQuestion/5000", "TrashQuestion/50000", 2.0},
                                  {"TrashClick/5000", "TrashClick/50000", 2.0},
                                  {"TrashLanding/5000", "TrashLanding/50000", 2.0},
                                  {"TrashLandingUnfiltered/5000", "TrashLandingUnfiltered/50000", 2.0},
                                  {"KeepTenthInWindow/5000", "KeepTenthInWindow/50000", 2.0},
                                  {"MarkTemporaryTenthInWindow/5000", "MarkTemporaryTenthInWindow/50000", 2.0},
                                  {"EmptySearchWithTenthSelected/5000", "EmptySearchWithTenthSelected/50000", 2.0},
                              });
    trashingInboxes.clear();
    return status;
}
