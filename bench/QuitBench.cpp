// Quitting with a save pending, the way a person does it: a Keep writes the records at once, an
// analysis result waits for its coalesced save, and the program quits while the Keep's write is
// still under way. Timed is the wait, from the Keep to the records on the disk, on a real record
// file with the writer on a thread of its own, in real time:
// - 100,000 records against 1,000, each with 2 KB of recognized text: the quit costs the write of
//   the file, which grows with it, at most 130 times (the encoding of the list made before, as the
//   program makes it after its start, is not done again);
// - 100,000 records against one plain synced write of a file as long: at most 1.5 times. The Keep's
//   write under way gives its place to the newest list, so the quit costs one whole write, not two.
// Exits non-zero when a ratio is over its limit.
#include "model/AppModel.h"
#include "platform/WholeFileWrite.h"
#include "records/ScreenshotRecordStore.h"

#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"
#include "WorkerThreadRunner.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quillfern;

namespace {

void QuitWithSavePending(benchmark::State& state)
{
    testing::ModelHarness harness;
    WorkerThreadRunner writer(harness.loop, WorkerThreadRunner::Handover::queues);
    harness.recordsWriter = &writer;
    AppModel& model = harness.make();
    model.setItems(benchRecordsWithText(static_cast<int>(state.range(0))));
    // The list as a running program holds it: written once, its text made.
    model.saveNow();
    writer.settle();
    harness.settle();
    std::size_t turn = 0;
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
        writer.settle();
        harness.settle();
        ++turn;
    }
    const auto written = ScreenshotRecordStore(harness.recordPath).load();
    if (written.items != model.items())
        state.SkipWithError("the record file does not hold the records");
    state.counters["bytes"] = double(QFileInfo(harness.recordPath).size());
}
BENCHMARK(QuitWithSavePending)->Arg(1000)->Arg(100000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// What the disk alone costs: the same number of bytes written whole once, synced and renamed.
void SyncedWrite(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screenshots.json"));
    const QByteArray bytes = ScreenshotRecordStore::Envelope{1, benchRecordsWithText(static_cast<int>(state.range(0)))}.encoded();
    for (auto _ : state)
        writeWholeFile(path, bytes);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(SyncedWrite)->Arg(100000)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv,
                              {
                                  {"QuitWithSavePending/1000", "QuitWithSavePending/100000", 130.0},
                                  {"SyncedWrite/100000", "QuitWithSavePending/100000", 1.5},
                              },
                              RatioReporter::Time::real);
}
