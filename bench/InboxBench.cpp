// The Inbox window's work a person feels, measured in one run as ratios:
// - typing a search: per keystroke, everything a change of the search text sets off (one filter
//   pass shared by the list, the subtitle and the pruning of the selection; the list's update), over
//   records with 200-character descriptions and 2 KB of recognized text: at most 3 times a plain
//   QString::contains over the same texts already folded, and 40,000 records at most 2.2 times
//   20,000. Both above the processor's last-level cache: a search reads up to 2.3 KB of folded text
//   a record, 46 MB at 20,000, where 5,000 (11.5 MB) still keeps its texts in a 32 MB cache and
//   10,000 (23 MB) partly, so that a pair below would time the cache's edge, not the search's
//   growth (per doubling from 2,500 to 40,000: 2.32, 2.29, 2.22, 2.06);
// - scrolling: the list drawn a page further per step: 10,000 records at most 1.3 times 100;
// - a new screenshot arriving, and a record removed, with the window shown, until it is quiet again:
//   10,000 records at most 2 times 100;
// - walking the list: 30 Down presses 33 ms apart over distinct 2560x1600 PNGs, from the last press
//   to its preview shown: at most 2.5 times that preview shown alone (so stale loads are stopped,
//   not queued behind the one the person stopped at). Real time: the loads run on worker threads.
// Offscreen. Exits non-zero when a ratio is over its limit.
#include "imaging/ScreenshotThumbnail.h"
#include "imaging/ThumbnailLoader.h"
#include "inbox/ContentView.h"
#include "inbox/InboxDetail.h"
#include "inbox/InboxFilter.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxListView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxSidebar.h"
#include "inbox/ScreenshotDetailView.h"
#include "inbox/ScreenshotRow.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "support/InboxWindowFixture.h"
#include "support/ModelHarness.h"
#include "support/RecordingPasteboard.h"
#include "support/WorkerThreadRunner.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace quillfern;

namespace {

// What the person types, one character more per keystroke, then again from the start.
const QString kQuery = QStringLiteral("quarter revenue table");

// An Inbox window over `count` records, never shown: typing redraws it all the same.
struct SearchInbox {
    testing::InboxWindowFixture fixture;
    std::unique_ptr<ContentView> window;

    explicit SearchInbox(int count)
    {
        fixture.model().setItems(benchInboxRecords(count));
        window = std::make_unique<ContentView>(fixture.model(), fixture.presentation, fixture.services());
        // Two records selected, as a person searching often has.
        AppModel& model = fixture.model();
        model.setSelectedItemIDs({model.items()[1].id, model.items()[count / 2].id});
        // Every record's texts are folded once before the keystrokes are timed.
        for (int i = 1; i <= kQuery.size(); ++i)
            type(i);
    }

    void type(int length)
    {
        fixture.presentation->setFilter(InboxFilter{kQuery.left(length), InboxFilter::Scope::all});
        window->redraw();
    }
};

void TypingSearch(benchmark::State& state)
{
    SearchInbox inbox(static_cast<int>(state.range(0)));
    int length = 0;
    for (auto _ : state) {
        length = length % kQuery.size() + 1;
        inbox.type(length);
    }
}

void PlainContains(benchmark::State& state)
{
    const auto items = benchInboxRecords(static_cast<int>(state.range(0)));
    std::vector<std::array<QString, 3>> folded;
    for (const ScreenshotItem& item : items)
        folded.push_back({foldedForSearch(item.url.fileName()), foldedForSearch(*item.imageDescription),
                          foldedForSearch(*item.recognizedText)});
    int length = 0;
    for (auto _ : state) {
        length = length % kQuery.size() + 1;
        const QString query = foldedForSearch(kQuery.left(length));
        std::size_t found = 0;
        for (const auto& texts : folded) {
            if (texts[0].contains(query) || texts[1].contains(query) || texts[2].contains(query))
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
}

void Scrolling(benchmark::State& state)
{
    testing::ModelHarness harness;
    harness.make().setItems(benchInboxRecords(static_cast<int>(state.range(0))));
    InboxPresentation presentation(harness.loop);
    InboxListModel model(*harness.model, presentation, harness.clock);
    InboxListView view;
    view.setModel(&model);
    view.setItemDelegate(new ScreenshotRow(&view));
    view.resize(280, 600);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    // A long list is laid out in batches over later turns: the scrolling timed covers all of it.
    const int listHeight = model.rowCount() * view.sizeHintForRow(0);
    for (int round = 0; round < 100000 && bar->maximum() + view.viewport()->height() < listHeight; ++round)
        QApplication::processEvents();
    if (bar->maximum() + view.viewport()->height() < listHeight)
        state.SkipWithError("the list was not laid out");
    QImage page(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        QPainter painter(&page);
        view.viewport()->render(&painter);
    }
}

// A folder of distinct 2560x1600 screenshots, made once.
struct LargeShots {
    QTemporaryDir folder;
    std::vector<ScreenshotItem> items;

    LargeShots()
    {
        for (int i = 0; i < 31; ++i) {
            QImage image(2560, 1600, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 90, 230));
            QPainter painter(&image);
            for (int y = 0; y < 1600; y += 40)
                painter.fillRect(0, y, 2560, 18, QColor::fromHsv((i * 53 + y) % 360, 140, 120));
            painter.drawText(QRect(0, 0, 2560, 1600), Qt::AlignCenter, QStringLiteral("Shot %1").arg(i));
            painter.end();
            const QString path = folder.filePath(QStringLiteral("Shot %1.png").arg(i));
            image.save(path);
            ScreenshotItem item;
            item.id = QUuid::createUuid();
            item.url = QUrl::fromLocalFile(path);
            item.createdAt = Date{787399200.0 + i};
            item.state = ScreenshotItem::State::permanent;
            item.recognizedText = QString();
            items.push_back(std::move(item));
        }
    }

    static LargeShots& shared()
    {
        static LargeShots shots;
        return shots;
    }
};

// An Inbox window on live threads: thumbnails load on workers and come back through the event loop.
struct LiveInbox {
    testing::ModelHarness harness;
    LiveClock clock;
    LiveMainLoop loop;
    LiveBackgroundRunner runner;
    std::shared_ptr<testing::RecordingPasteboard> pasteboard = std::make_shared<testing::RecordingPasteboard>();
    std::unique_ptr<AppModel> model;
    std::shared_ptr<InboxPresentation> presentation;
    std::unique_ptr<ContentView> window;

    LiveInbox()
    {
        model = std::make_unique<AppModel>(harness.dependencies(),
                                           AppModel::Runtime{&clock, &loop, &runner, harness.wakeSource, harness.systemEvents});
        model->setWatchFolderURL(QUrl::fromLocalFile(LargeShots::shared().folder.path()));
        model->setItems(LargeShots::shared().items);
        presentation = std::make_shared<InboxPresentation>(loop);
        InboxServices services;
        services.pasteboard = pasteboard;
        window = std::make_unique<ContentView>(*model, presentation, services);
        window->resize(1200, 800);
        window->show();
        settleFor(50);
    }
    ~LiveInbox()
    {
        window.reset();
        presentation.reset();
        model.reset();
    }

    static void settleFor(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    }

    bool previewShown(const QUuid& id) const
    {
        ScreenshotDetailView* detail = window->detail()->detailView();
        return detail && detail->inputs().item.id == id && detail->preview()->outcome() == ThumbnailLoader::Outcome::Kind::image;
    }

    // Milliseconds until the preview of `id` is shown (at most 20 s).
    double waitForPreview(const QUuid& id) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!previewShown(id) && timer.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
};

void WalkingTheList(benchmark::State& state)
{
    LiveInbox inbox;
    InboxListView* list = inbox.window->sidebar()->list();
    const auto& items = LargeShots::shared().items;
    for (auto _ : state) {
        state.PauseTiming();
        ThumbnailLoader::clearCache();
        inbox.model->setSelectedItemID(items.front().id);
        LiveInbox::settleFor(100);
        list->setFocus();
        for (int press = 0; press < 30; ++press) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(list, &down);
            if (press < 29)
                LiveInbox::settleFor(33);
        }
        state.ResumeTiming();
        const double waited = inbox.waitForPreview(items[30].id);
        state.SetIterationTime(waited / 1000.0);
    }
}

void PreviewAlone(benchmark::State& state)
{
    LiveInbox inbox;
    const auto& items = LargeShots::shared().items;
    for (auto _ : state) {
        state.PauseTiming();
        ThumbnailLoader::clearCache();
        state.ResumeTiming();
        inbox.model->setSelectedItemID(items[30].id);
        const double waited = inbox.waitForPreview(items[30].id);
        state.SetIterationTime(waited / 1000.0);
        state.PauseTiming();
        inbox.model->setSelectedItemIDs({});
        LiveInbox::settleFor(50);
        state.ResumeTiming();
    }
}

// An Inbox window shown over `count` records, its model writing the record file on a thread of
// its own (the window's thread is timed, not the writer's).
struct ShownInbox {
    testing::InboxWindowFixture fixture;
    WorkerThreadRunner writer{fixture.harness.loop};

    explicit ShownInbox(int count)
    {
        testing::ModelHarness& harness = fixture.harness;
        harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        AppModel::Runtime runtime = harness.runtime();
        runtime.writer = &writer;
        harness.model = std::make_unique<AppModel>(harness.dependencies(), runtime);
        harness.model->setItems(benchInboxRecords(count));
        fixture.open(QSize(1200, 800));
        // Built once, as the program's first reconciliation or arrival builds it; timed is each
        // write after that.
        (void)harness.model->recordIndex();
    }
    AppModel& model() { return fixture.model(); }
};

// A new screenshot arrives: its record, the save it asks for, its popup queued and the Inbox
// window's update, until the window is quiet again.
void ArriveOneRecord(benchmark::State& state)
{
    ShownInbox inbox(static_cast<int>(state.range(0)));
    AppModel& model = inbox.model();
    int arrived = 0;
    for (auto _ : state) {
        model.receiveScreenshot(inbox.fixture.harness.file(QStringLiteral("Arrived %1.png").arg(arrived++)), false);
        inbox.fixture.settle();
        state.PauseTiming();
        model.removeRecords({model.items().front().id});
        inbox.fixture.settle();
        state.ResumeTiming();
    }
    if (std::size_t(state.range(0)) != model.items().size())
        state.SkipWithError("the arrivals did not become records");
}

// A record in the middle of the list is removed, until the window is quiet again.
void RemoveOneRecord(benchmark::State& state)
{
    ShownInbox inbox(static_cast<int>(state.range(0)));
    AppModel& model = inbox.model();
    const std::size_t middle = model.items().size() / 2;
    for (auto _ : state) {
        const ScreenshotItem record = model.items()[middle];
        model.removeRecords({record.id});
        model.saveNow();
        inbox.fixture.settle();
        state.PauseTiming();
        model.insertItem(middle, record);
        inbox.fixture.settle();
        state.ResumeTiming();
    }
    if (std::size_t(state.range(0)) != model.items().size())
        state.SkipWithError("the record was not put back");
}

} // namespace

BENCHMARK(TypingSearch)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(PlainContains)->Arg(20000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Scrolling)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(ArriveOneRecord)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(RemoveOneRecord)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(WalkingTheList)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewAlone)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // CPU time for the work on the main thread; the walk, whose loads run on worker threads, times
    // itself.
    return runRatioBenchmarks(argc, argv,
                              {
                                  {"PlainContains/20000", "TypingSearch/20000", 3.0},
                                  {"TypingSearch/20000", "TypingSearch/40000", 2.2},
                                  {"Scrolling/100", "Scrolling/10000", 1.3},
                                  {"ArriveOneRecord/100", "ArriveOneRecord/10000", 2.0},
                                  {"RemoveOneRecord/100", "RemoveOneRecord/10000", 2.0},
                                  {"PreviewAlone", "WalkingTheList", 2.5},
                              });
}
