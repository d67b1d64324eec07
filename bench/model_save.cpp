// The immediate save writes the whole list after every decision, on the records' writer.
// Its time with 100,000 records against 10,000, each with 2 KB of recognized text, measured in one
// run with the writer's work run on this thread: linear work gives about 10; exits non-zero above 12.
// The sizes keep both files well beyond the processor's caches (1 MB of L2 a core, an L3 shared
// with the other cores): a save copies the file's bytes into the system's pages, and a plain write
// of the same bytes, with no program around it, already takes 13 to 25 times longer for
// 12 MB than for 1.2 MB, because the smaller file stays in the caches and the larger does not;
// between 25 MB and 245 MB, both in main memory, it takes 8 to 10 times longer.
#include "model/AppModel.h"

#include "support/ModelHarness.h"

#include "BenchRecords.h"
#include "RatioReporter.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quillfern;

namespace {

void SaveNow(benchmark::State& state)
{
    testing::ModelHarness harness;
    // The record file in memory (tmpfs) where the system has it: there the sync is free and a save
    // costs what the program does, its encoding and the copying of its bytes. On a disk, the sync
    // waits for the device and the kernel's writeback, whose time varies from save to save with
    // what else the machine writes; the quit benchmark times that wait against plain synced writes.
    const QTemporaryDir inMemory(QStringLiteral("/dev/shm/quillfern-save-XXXXXX"));
    if (inMemory.isValid())
        harness.recordPath = inMemory.filePath(QStringLiteral("screenshots.json"));
    AppModel& model = harness.make();
    model.setItems(benchRecordsWithText(static_cast<int>(state.range(0))));
    // The first save after the list is set encodes all of it, as the first after a start does;
    // each timed one is a save as a decision makes it, of a list written before.
    model.saveNow();
    harness.settle();
    for (auto _ : state) {
        model.saveNow();
        harness.settle();
    }
    if (model.backgroundIssue())
        state.SkipWithError("the record file could not be written");
}
// A fixed count: each call encodes its whole list once before timing, which at 100,000 records
// takes seconds, so the library's own count, found by calling again with more, would repeat it.
BENCHMARK(SaveNow)->Arg(10000)->Arg(100000)->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, {{"SaveNow/10000", "SaveNow/100000"}});
}
