// The Inbox window at many records, as the program builds it (its list model, its search index on
// the model's runner, a real transfer of every row), measured in one run as ratios of main-thread
// time:
// - Ctrl+A in the list, the selection's context menu, and a change of one record while every
//   record is selected, each from the key or the change until the window has redrawn: 10,000
//   records at most 3 times 100; Up and Down through the list while a search is typed, at most 1.6
//   times (each step makes a new detail pane, which dwarfs the rest at 100 records);
// - the first search keystroke after the window opened (its records folded on the runner as they
//   loaded, as the program does) at most 3 times a later keystroke, at 10,000 records.
// Records have a 200-character description and 2 KB of recognized text each (benchInboxRecords).
// The window is shown offscreen, so painting counts. Exits non-zero when a ratio is over its limit.
#include "inbox/ContentView.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxListView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxSidebar.h"
#include "support/InboxWindowFixture.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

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

} // namespace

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
    return runRatioBenchmarks(argc, argv,
                              {
                                  {"SelectAll/100", "SelectAll/10000", 3.0},
                                  {"SelectionMenu/100", "SelectionMenu/10000", 3.0},
                                  {"ChangeWhileAllSelected/100", "ChangeWhileAllSelected/10000", 3.0},
                                  // Each step makes a detail pane, which costs as much as a search
                                  // through 10,000 records: a tighter limit sees the search.
                                  {"WalkWhileSearching/100", "WalkWhileSearching/10000", 1.6},
                                  {"LaterSearchKeystroke/10000", "FirstSearchKeystroke/10000", 3.0},
                              });
}
