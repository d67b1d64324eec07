// Memory and time of reading a damaged record file: an envelope whose "items" holds millions of
// elements that are not records (`{"version":1,"items":[0,0,…]}`), at 6 MB and 60 MB.
//
// Time: decoding must grow linearly with the file; ten times the bytes may cost at most 12 times
// the time (a list of dropped elements that grows by copying, or a rescan per element, gives far more).
// A long "arrivals" list (a hand-made or damaged file: 100,000 and 1,000,000 entries): ten times the
// entries may cost at most 12 times the time (an entry that walks the ones before it gives a hundred).
// Memory: the peak resident memory that decoding adds on top of the bytes already read stays under
// 16 MiB, whatever the file's size; loading the file (read, decode, backup copy) under the
// file's size three times plus 16 MiB. The peak is read from the kernel (VmHWM after resetting it
// through /proc/self/clear_refs; where that is refused, the growth of the process's lifetime peak).
// Exits non-zero when a ratio or a bound is exceeded.
#include "records/ScreenshotRecordStore.h"

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace quillfern;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kDecodeBound = 16 * kMiB;

QByteArray damagedEnvelope(std::int64_t bytes)
{
    const QByteArray head = R"({"version":1,"items":[0)";
    QByteArray text;
    text.reserve(static_cast<qsizetype>(bytes) + 16);
    text.append(head);
    while (text.size() + 2 < bytes)
        text.append(",0");
    text.append("]}");
    return text;
}

// A value of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when missing.
std::int64_t statusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    }
    return -1;
}

// Measures how far the resident peak rises above the present resident size while `work` runs.
template <class Work>
std::int64_t peakGrowth(Work work)
{
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    const bool resettable = reset.good();
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    const std::int64_t resident = statusBytes("VmRSS");
    work();
    if (resettable)
        return statusBytes("VmHWM") - resident;
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) * 1024;
}

void DecodeDamaged(benchmark::State& state)
{
    const QByteArray bytes = damagedEnvelope(state.range(0) * 1000 * 1000);
    for (auto _ : state) {
        const ScreenshotRecordStore::Decoded decoded = ScreenshotRecordStore::decode(bytes);
        benchmark::DoNotOptimize(decoded.dropped);
    }
}
BENCHMARK(DecodeDamaged)->Arg(6)->Arg(60)->Repetitions(3)->Unit(benchmark::kMillisecond);

// An envelope with no records and `count` arrivals, as a quit writes them.
QByteArray arrivalsEnvelope(std::int64_t count)
{
    QByteArray text = R"({"version":1,"items":[],"arrivals":[)";
    text.reserve(static_cast<qsizetype>(count) * 110 + 64);
    for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0)
            text.append(',');
        text.append(R"({"url":"file:\/\/\/home\/me\/Pictures\/Screenshots\/Screenshot%20)");
        text.append(QByteArray::number(i));
        text.append(R"(.png","firstSeen":787399200.5,"fromElsewhere":false})");
    }
    text.append("]}");
    return text;
}

void DecodeArrivals(benchmark::State& state)
{
    const QByteArray bytes = arrivalsEnvelope(state.range(0));
    for (auto _ : state) {
        const ScreenshotRecordStore::Decoded decoded = ScreenshotRecordStore::decode(bytes);
        benchmark::DoNotOptimize(decoded.arrivals.size());
    }
}
BENCHMARK(DecodeArrivals)->Arg(100000)->Arg(1000000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

int checkMemory()
{
    const std::int64_t size = 60 * 1000 * 1000;
    int status = 0;
    {
        const QByteArray bytes = damagedEnvelope(size);
        std::int64_t dropped = 0;
        const std::int64_t growth = peakGrowth([&] { dropped = ScreenshotRecordStore::decode(bytes).dropped; });
        std::printf("decode of a %lld MB damaged file (%lld dropped): peak growth %.1f MiB (bound %lld MiB)\n",
                    static_cast<long long>(size / 1000 / 1000), static_cast<long long>(dropped),
                    double(growth) / kMiB, static_cast<long long>(kDecodeBound / kMiB));
        if (growth > kDecodeBound)
            status = 1;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screenshots.json"));
    {
        const QByteArray bytes = damagedEnvelope(size);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::printf("could not write the damaged file\n");
            return 1;
        }
    }
    const ScreenshotRecordStore store(path);
    bool backedUp = false;
    const std::int64_t growth = peakGrowth([&] { backedUp = store.load().backupURL.has_value(); });
    const std::int64_t bound = 3 * size + kDecodeBound;
    std::printf("load of the same file (backup made: %s): peak growth %.1f MiB (bound %.1f MiB)\n",
                backedUp ? "yes" : "no", double(growth) / kMiB, double(bound) / kMiB);
    if (growth > bound || !backedUp)
        status = 1;
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Memory first, while the process's peak is still low for the fallback measure.
    const int memory = checkMemory();
    const int ratios = runRatioBenchmarks(argc, argv, {{"DecodeDamaged/6", "DecodeDamaged/60"}, {"DecodeArrivals/100000", "DecodeArrivals/1000000"}});
    return memory | ratios;
}
