// Quitting with a save pending, the way a person does it: a Keep writes the records at once, an
// analysis result waits for its coalesced save, and the program quits while the Keep's write is
// still under way. Timed is the wait, from the Keep to the records on the disk, on a real record
// file with the writer on a thread of its own, in real time:
// - 100,000 records against 1,000, each with 2 KB of recognized text: the quit costs the write of
//   the file, which grows with it, at most 130 times (the encoding of the list made before, as the
//   program makes it after its start, is not done again);
// - 100,000 records against one plain synced write of a file as long: at most 1.5 times. The quit
//   does not wait for the whole write: the changes go into the journal beside the file at once.
// - a removal of a tenth of the records (spread over the list, as a search's Select All and Move to
//   Trash leaves them) and the quit right after it: the wait from the removal to the records on the
//   disk, against one plain synced write of the file it wrote, timed side by side: at most 1.5 (the
//   writer cuts the runs that lost records out of their text, it does not encode the list again);
//   and per record written, 50,000 records against 5,000: at most 2.
// - the same at the start, while the first reconciliation runs: at most 10 times. The changes go
//   into the journal beside the file, a few kilobytes synced whatever the list's length; a quit
//   that waited a second for the whole file first came to 14 times, and a logout's 2 s did not
//   leave room for it.
// - a decision reaching the disk with no quit at all, the whole write still to come: a Keep at
//   100,000 records against one at 1,000, and a Keep of all 100,000 against a plain synced write of
//   the file (DecisionReachesTheDisk).
// Exits non-zero when a ratio is over its limit.
#include "model/AppModel.h"
#include "platform/WholeFileWrite.h"
#include "records/ScreenshotRecordStore.h"
#include "support/WorkerThreadRunner.h"

#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

using namespace quillfern;

namespace {

// Until every write the model asked for has landed: the loop hands the writer its next list when
// one ends, and a quit that is not the end (a session's save) asks for the whole file on the
// loop's next turn.
void settleWrites(testing::ModelHarness& harness, WorkerThreadRunner& writer, const AppModel& model)
{
    do {
        harness.settle();
        writer.settle();
        harness.settle();
    } while (model.recordsWriter().isBusy() || model.journalWriter().isBusy());
}

// The seconds a plain whole write of the record file's bytes takes, synced and renamed over
// `plainPath` (made first, as long, for the reason SyncedWrite gives): what the disk alone costs.
double plainWriteSeconds(const QString& recordPath, const QString& plainPath)
{
    QFile written(recordPath);
    written.open(QIODevice::ReadOnly);
    const QByteArray bytes = written.readAll();
    if (!QFileInfo::exists(plainPath))
        writeWholeFile(plainPath, bytes);
    const auto start = std::chrono::steady_clock::now();
    writeWholeFile(plainPath, bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A running program's list at one length, kept from one repetition to the next, as a program
// keeps it between saves: the repetitions follow one another without the seconds of making a
// list of 100,000 records between them, in which memory freed and left idle is handed back to a
// virtual machine's host, so that the write would pay for the host's pages as well, some times
// and not others.
struct RunningList {
    explicit RunningList(int count)
    {
        harness.recordsWriter = &writer;
        model = &harness.make();
        model->setItems(benchRecordsWithText(count));
        // The list as a running program holds it: written once, its text made.
        model->saveNow();
        settleWrites(harness, writer, *model);
    }
    testing::ModelHarness harness;
    WorkerThreadRunner writer{harness.loop, WorkerThreadRunner::Handover::queues};
    AppModel* model = nullptr;
    std::size_t turn = 0;
};
// Made at the first repetition of each length; let go before the application is.
std::map<int, std::unique_ptr<RunningList>> runningLists;

void QuitWithSavePending(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::unique_ptr<RunningList>& list = runningLists[count];
    if (!list)
        list = std::make_unique<RunningList>(count);
    AppModel& model = *list->model;
    std::size_t& turn = list->turn;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ScreenshotItem kept = model.items()[turn % model.items().size()];
        kept.state = ScreenshotItem::State::permanent;
        kept.expiresAt.reset();
        model.setItem(turn % model.items().size(), kept);
        model.saveNow();
        ScreenshotItem described = model.items()[(turn + 7) % model.items().size()];
        described.imageDescription = QStringLiteral("A terminal window, turn %1.").arg(turn);
        model.setItem((turn + 7) % model.items().size(), described);
        model.scheduleSave();
        const std::optional<QString> failure = model.flushPendingSave();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (failure)
            state.SkipWithError("the records were not written");
        settleWrites(list->harness, list->writer, model);
        ++turn;
    }
    const auto written = ScreenshotRecordStore(list->harness.recordPath).load();
    if (written.items != model.items())
        state.SkipWithError("the record file does not hold the records");
    state.counters["bytes"] = double(QFileInfo(list->harness.recordPath).size());
}
BENCHMARK(QuitWithSavePending)->Arg(1000)->Arg(100000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The same quit in the first minute after a start: the list was just read from its file and the
// start still compares the records with the folder when the person keeps one and quits. Timed is
// the same wait, from the Keep to the records safe on the disk (the file, or the journal beside it
// where the whole file could not take them in the quit's time); 100,000 records against 1,000.
void QuitWithSavePendingAtStart(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    static std::map<int, QByteArray> files;
    QByteArray& file = files[count];
    if (file.isEmpty())
        file = ScreenshotRecordStore::Envelope{1, benchRecordsWithText(count)}.encoded();
    for (auto _ : state) {
        testing::ModelHarness harness;
        WorkerThreadRunner writer{harness.loop, WorkerThreadRunner::Handover::queues};
        harness.recordsWriter = &writer;
        {
            QFile out(harness.recordPath);
            if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
                state.SkipWithError("the record file could not be made");
                return;
            }
        }
        harness.model = std::make_unique<AppModel>(harness.dependencies(), harness.runtime(), nullptr,
                                                   AppModel::RecordLoading::inBackground);
        AppModel& model = *harness.model;
        model.start();
        for (int turn = 0; turn < 100 && model.items().size() != std::size_t(count); ++turn) {
            harness.runner.runNext();
            harness.loop.runUntilIdle();
        }
        if (!model.reconcileTask()) {
            state.SkipWithError("the start's reconciliation is not under way");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        model.keepItems({model.items()[std::size_t(count) / 3]});
        const std::optional<QString> failure = model.flushPendingSave();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (failure)
            state.SkipWithError("the records were not written");
        writer.settle();
        harness.loop.runUntilIdle();
        harness.model.reset();
    }
}
BENCHMARK(QuitWithSavePendingAtStart)->Arg(1000)->Arg(100000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// What the disk alone costs: the same number of bytes written whole, synced and renamed over the
// file the last repetition wrote, as the quit's write replaces the last save's. Over a file as
// long, because a file system that discards the blocks it frees (ext4 mounted with `discard`)
// does it within the rename, a tenth of a second at 255 MB on a virtual disk, which a write to
// a new name never waits for. The bytes are made once, not for each repetition, for the reason
// the quit keeps its list (`RunningList`).
void SyncedWrite(benchmark::State& state)
{
    static const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screenshots.json"));
    static const QByteArray bytes = ScreenshotRecordStore::Envelope{1, benchRecordsWithText(static_cast<int>(state.range(0)))}.encoded();
    if (!QFileInfo::exists(path))
        writeWholeFile(path, bytes);
    for (auto _ : state)
        writeWholeFile(path, bytes);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(SyncedWrite)->Arg(100000)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A running program's list from which a tenth of the records go at once; the list comes back
// whole (and written) before each repetition.
struct ThinnedList {
    explicit ThinnedList(int count)
        : records(benchRecordsWithText(count))
    {
        harness.recordsWriter = &writer;
        model = &harness.make();
        restore();
    }
    void restore()
    {
        model->setItems(records);
        model->saveNow();
        settleWrites(harness, writer, *model);
    }
    std::vector<ScreenshotItem> records;
    testing::ModelHarness harness;
    WorkerThreadRunner writer{harness.loop, WorkerThreadRunner::Handover::queues};
    AppModel* model = nullptr;
};
std::map<int, std::unique_ptr<ThinnedList>> thinnedLists;

void QuitAfterRemoval(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::unique_ptr<ThinnedList>& list = thinnedLists[count];
    if (!list)
        list = std::make_unique<ThinnedList>(count);
    AppModel& model = *list->model;
    QSet<QUuid> tenth;
    for (std::size_t i = 0; i < list->records.size(); i += 10)
        tenth.insert(list->records[i].id);
    static const QTemporaryDir elsewhere;
    const QString plainPath = elsewhere.filePath(QStringLiteral("plain %1.json").arg(count));
    double leastRatio = 0;
    for (auto _ : state) {
        if (model.items().size() != list->records.size())
            list->restore();
        const auto start = std::chrono::steady_clock::now();
        model.removeRecords(tenth);
        model.saveNow();
        const std::optional<QString> failure = model.flushPendingSave();
        const auto end = std::chrono::steady_clock::now();
        const double quit = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(quit / double(model.items().size()));
        if (failure)
            state.SkipWithError("the records were not written");
        settleWrites(list->harness, list->writer, model);
        // The same bytes, written whole and synced as the quit's write does, right after it.
        const double ratio = quit / plainWriteSeconds(list->harness.recordPath, plainPath);
        leastRatio = leastRatio == 0 ? ratio : std::min(leastRatio, ratio);
    }
    const auto stored = ScreenshotRecordStore(list->harness.recordPath).load();
    if (stored.items != model.items())
        state.SkipWithError("the record file does not hold the records");
    state.counters["overPlainWrite"] = leastRatio;
}
BENCHMARK(QuitAfterRemoval)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// A decision at a long list reaching the disk while the whole write of the list is still to come:
// from the Keep (of one record, or of every record at once, which the window's thread takes in
// slices over several turns first) to its batch synced in the journal. The whole writes the Keep
// asks for run meanwhile on their own thread, as in the program. One Keep at 100,000 records costs
// at most 6 times one at 1,000 (milliseconds: the batch walks the list's runs, a sixteenth of its
// records, for the one that changed); a Keep of all 100,000 takes at most twice one plain synced
// write of the whole file, timed side by side (the record file is 255 MB; the journal holds their
// ids and their new state, some 4 MB; half a second on a quiet machine).
void DecisionReachesTheDisk(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool all = state.range(1) != 0;
    std::unique_ptr<ThinnedList>& list = thinnedLists[count];
    if (!list)
        list = std::make_unique<ThinnedList>(count);
    AppModel& model = *list->model;
    static const QTemporaryDir elsewhere;
    const QString plainPath = elsewhere.filePath(QStringLiteral("decision %1.json").arg(count));
    std::size_t turn = 0;
    double leastRatio = 0;
    for (auto _ : state) {
        if (model.items().size() != list->records.size() || model.items()[0].state != list->records[0].state)
            list->restore();
        std::vector<QUuid> chosen;
        if (all) {
            for (const ScreenshotItem& item : model.items())
                chosen.push_back(item.id);
        } else {
            // One still waiting for a decision, somewhere in the list.
            std::size_t at = (turn++ * 7919) % model.items().size();
            while (model.items()[at].state == ScreenshotItem::State::permanent)
                at = (at + 1) % model.items().size();
            chosen.push_back(model.items()[at].id);
        }
        const std::size_t journaled = model.journalWriter().lastRequest();
        const auto start = std::chrono::steady_clock::now();
        model.keepItems(chosen);
        // The slices of a decision on thousands, each in a turn of its own, until the journal
        // has the batch (appended at once when it is asked for).
        for (int slice = 0; slice < 100000 && model.journalWriter().lastRequest() == journaled; ++slice)
            list->harness.loop.runOneTurn();
        if (model.journalWriter().lastRequest() == journaled) {
            state.SkipWithError("the decision never reached the journal");
            return;
        }
        const double decided = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(decided);
        settleWrites(list->harness, list->writer, model);
        if (all) {
            const double ratio = decided / plainWriteSeconds(list->harness.recordPath, plainPath);
            leastRatio = leastRatio == 0 ? ratio : std::min(leastRatio, ratio);
        }
    }
    if (all)
        state.counters["overPlainWrite"] = leastRatio;
}
BENCHMARK(DecisionReachesTheDisk)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int status = runRatioBenchmarks(argc, argv,
                                          {
                                              {"QuitWithSavePending/1000", "QuitWithSavePending/100000", 130.0},
                                              {"SyncedWrite/100000", "QuitWithSavePending/100000", 1.5},
                                              {"QuitAfterRemoval/5000", "QuitAfterRemoval/50000", 2.0},
                                              {"QuitWithSavePendingAtStart/1000", "QuitWithSavePendingAtStart/100000", 10.0},
                                              {"DecisionReachesTheDisk/1000/0", "DecisionReachesTheDisk/100000/0", 6.0},
                                          },
                                          RatioReporter::Time::real, 2,
                                          {{"QuitAfterRemoval/50000", "overPlainWrite", 1.5},
                                           {"DecisionReachesTheDisk/100000/1", "overPlainWrite", 2.0}});
    runningLists.clear();
    thinnedLists.clear();
    return status;
}
