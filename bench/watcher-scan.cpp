// What the folder watcher's scans cost against the work they cannot avoid.
//
// FullScanFindingTenNew: a folder of 10,000 small known images plus ten new 1920x1080 PNGs; one
// full scan with the applying of its result, against a bare listing (readdir and one statx per
// entry) of the same folder in the same iteration. Target: ratio_to_bare_listing <= 2.
//
// FollowUpAcceptingTen: the partial scan that accepts the ten (fingerprint, end marker, decode,
// capture mark, dates) and reports them, against ten bare QImageReader reads of the same files.
// Target: ratio_to_bare_reads <= 1.2.
//
// FullScanBesideBrokenImages: a folder of 2,000 known images and 300 broken 1920x1080 PNGs that
// never complete (a damaged last image-data chunk: each decode runs almost to the end), seen in
// more than 20 scans; one full scan with the applying of its result, against the same scan of the
// same folder without the broken files, in the same iteration. Their failed decodes are
// remembered, so they are not decoded again, and a broken file costs about what any listed file
// costs (per_broken_file_us against per_listed_file_us). Target: ratio_to_clean_folder <= 1.5.

#include "WatcherBenchFixtures.h"
#include "platform/FolderEventSource.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>

using namespace quillfern;
using namespace quillfern::watcherbench;
using namespace std::chrono_literals;
using Monitor = ScreenshotInboxMonitor;

namespace {

// Wall time from the system; the monotonic time moves only when the loop is advanced.
class VirtualClock final : public Clock {
public:
    Date now() const override { return LiveClock().now(); }
    MonotonicTime monotonicNow() const override { return monotonic; }
    MonotonicTime monotonic{std::chrono::hours(1)};
};

class VirtualLoop final : public MainLoop {
public:
    explicit VirtualLoop(VirtualClock& clock)
        : clock_(clock)
    {
    }
    void post(std::function<void()> fn) override { posted_.push_back(std::move(fn)); }
    TimerHandle after(Duration delay, std::function<void()> fn) override
    {
        const auto key = std::make_pair(clock_.monotonic + std::max(delay, Duration::zero()), next_++);
        timers_.emplace(key, std::move(fn));
        return TimerHandle([this, key] { timers_.erase(key); });
    }
    void advance(Duration by)
    {
        const MonotonicTime target = clock_.monotonic + by;
        runPosted();
        while (!timers_.empty() && timers_.begin()->first.first <= target) {
            auto first = timers_.begin();
            clock_.monotonic = std::max(clock_.monotonic, first->first.first);
            auto fn = std::move(first->second);
            timers_.erase(first);
            fn();
            runPosted();
        }
        clock_.monotonic = target;
    }

private:
    void runPosted()
    {
        while (!posted_.empty()) {
            auto fn = std::move(posted_.front());
            posted_.pop_front();
            fn();
        }
    }
    VirtualClock& clock_;
    std::deque<std::function<void()>> posted_;
    std::map<std::pair<MonotonicTime, std::uint64_t>, std::function<void()>> timers_;
    std::uint64_t next_ = 0;
};

// Runs each job at once on the calling thread and hands its completion to the loop.
class InlineRunner final : public BackgroundRunner {
public:
    explicit InlineRunner(MainLoop& loop)
        : loop_(loop)
    {
    }
    void submit(Work work, std::stop_token token) override
    {
        if (auto completion = work(token))
            loop_.post(std::move(completion));
    }

private:
    MainLoop& loop_;
};

class DrivenEvents final : public FolderEventSource {
public:
    OpenResult open(const QString&, Handler handler) override
    {
        handler_ = std::move(handler);
        return OpenResult{std::make_unique<FolderWatch>(), 0};
    }
    void change() { handler_(FolderEvents{true, false, false, false}); }

private:
    Handler handler_;
};

QByteArray smallPng()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    return pngBytes(image);
}

struct Folder {
    QTemporaryDir temporary;
    QString shots;
    QString aside;
    std::vector<QString> newNames;

    Folder()
    {
        shots = QDir(temporary.path()).filePath(QStringLiteral("Shots"));
        aside = QDir(temporary.path()).filePath(QStringLiteral("Aside"));
        QDir().mkpath(shots);
        QDir().mkpath(aside);
        const QByteArray small = smallPng();
        for (int i = 0; i < 10000; ++i)
            writeFile(shots + QStringLiteral("/Known %1.png").arg(i, 5, 10, QLatin1Char('0')), small);
        const QByteArray large = screenshotPng();
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("Screenshot %1.png").arg(i);
            writeFile(aside + QLatin1Char('/') + name, large);
            markAsScreenCapture(aside + QLatin1Char('/') + name);
            newNames.push_back(name);
        }
    }

    void moveNew(bool in)
    {
        for (const QString& name : newNames) {
            const QString from = (in ? aside : shots) + QLatin1Char('/') + name;
            const QString to = (in ? shots : aside) + QLatin1Char('/') + name;
            if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
                qFatal("cannot move %s", qPrintable(from));
        }
    }

    static Folder& shared()
    {
        static Folder folder;
        return folder;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A started watcher on a folder (the shared one unless named), its baseline taken.
struct Watching {
    VirtualClock clock;
    VirtualLoop loop{clock};
    InlineRunner runner{loop};
    DrivenEvents events;
    Monitor monitor{Monitor::Environment{&clock, &loop, &runner, &events, nullptr, nullptr}};
    int reported = 0;
    int removed = 0;

    explicit Watching(const QString& folder = Folder::shared().shots)
    {
        monitor.setOnScreenshot([this](const QUrl&) { ++reported; });
        monitor.setOnRemoval([this](const std::vector<QUrl>& urls) { removed += int(urls.size()); });
        monitor.setDirectory(QUrl::fromLocalFile(folder));
        monitor.start();
        loop.advance(0ms);
    }

    // A folder event and its coalesced full scan, applied.
    void fullScan()
    {
        events.change();
        loop.advance(50ms);
    }
};

void FullScanFindingTenNew(benchmark::State& state)
{
    Folder& folder = Folder::shared();
    Watching watching;
    double scanSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        watching.fullScan(); // the ten are aside: forgets them
        folder.moveNew(true);

        auto start = std::chrono::steady_clock::now();
        watching.fullScan();
        const double scan = secondsSince(start);
        state.SetIterationTime(scan);
        scanSeconds += scan;
        if (watching.monitor.pendingFiles().size() != 10) {
            state.SkipWithError("the scan did not find the ten new files");
            folder.moveNew(false);
            break;
        }

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareListing(folder.shots));
        bareSeconds += secondsSince(start);
        folder.moveNew(false);
    }
    state.counters["per_new_file_us"] = scanSeconds / double(state.iterations()) / 10 * 1e6;
    state.counters["bare_listing_ms"] = bareSeconds / double(state.iterations()) * 1e3;
    state.counters["ratio_to_bare_listing"] = scanSeconds / bareSeconds;
}
BENCHMARK(FullScanFindingTenNew)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void FollowUpAcceptingTen(benchmark::State& state)
{
    Folder& folder = Folder::shared();
    Watching watching;
    double followUpSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        watching.fullScan(); // the ten are aside: once known, reported as removed
        folder.moveNew(true);
        watching.fullScan(); // first sighting: pending
        const int before = watching.reported;

        auto start = std::chrono::steady_clock::now();
        watching.loop.advance(100ms);
        const double followUp = secondsSince(start);
        state.SetIterationTime(followUp);
        followUpSeconds += followUp;
        if (watching.reported - before != 10) {
            state.SkipWithError("the follow-up did not accept the ten files");
            folder.moveNew(false);
            break;
        }

        start = std::chrono::steady_clock::now();
        for (const QString& name : folder.newNames) {
            QImageReader reader(folder.shots + QLatin1Char('/') + name);
            benchmark::DoNotOptimize(reader.read());
        }
        bareSeconds += secondsSince(start);
        folder.moveNew(false);
    }
    state.counters["per_file_ms"] = followUpSeconds / double(state.iterations()) / 10 * 1e3;
    state.counters["bare_reads_ms"] = bareSeconds / double(state.iterations()) * 1e3;
    state.counters["ratio_to_bare_reads"] = followUpSeconds / bareSeconds;
}
BENCHMARK(FollowUpAcceptingTen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A PNG that never completes: the CRC of its last image-data chunk does not match, which a decoder
// finds only once it has read that chunk.
QByteArray brokenScreenshotPng()
{
    QByteArray png = screenshotPng();
    const qsizetype lastData = png.lastIndexOf("IDAT");
    const qsizetype lastByte = png.indexOf("IEND") - 4 - 4 - 1; // before the CRC and IEND's length
    if (lastData < 0 || lastByte <= lastData)
        qFatal("no image data to damage");
    png[lastByte] = char(png[lastByte] ^ 0x5a);
    return png;
}

// Two folders of 2,000 known images each, one of them with the 300 broken files beside them, and a
// watcher on each that has seen the broken ones give up. Made once: the benchmark's runs share it.
struct BrokenFolders {
    static constexpr int kKnown = 2000;
    static constexpr int kBroken = 300;
    QTemporaryDir temporary;
    QString clean = QDir(temporary.path()).filePath(QStringLiteral("Clean"));
    QString withBroken = QDir(temporary.path()).filePath(QStringLiteral("WithBroken"));
    std::unique_ptr<Watching> cleanWatching;
    std::unique_ptr<Watching> brokenWatching;

    BrokenFolders()
    {
        const QByteArray small = smallPng();
        for (const QString& folder : {clean, withBroken}) {
            QDir().mkpath(folder);
            for (int i = 0; i < kKnown; ++i)
                writeFile(folder + QStringLiteral("/Known %1.png").arg(i, 4, 10, QLatin1Char('0')), small);
        }
        cleanWatching = std::make_unique<Watching>(clean);
        brokenWatching = std::make_unique<Watching>(withBroken);
        const QByteArray broken = brokenScreenshotPng();
        for (int i = 0; i < kBroken; ++i) {
            const QString name = withBroken + QStringLiteral("/Broken %1.png").arg(i, 3, 10, QLatin1Char('0'));
            writeFile(name, broken);
            markAsScreenCapture(name);
        }
        brokenWatching->fullScan();
        brokenWatching->loop.advance(std::chrono::seconds(3)); // the follow-ups, until they give up
    }

    static BrokenFolders& shared()
    {
        static BrokenFolders folders;
        return folders;
    }
};

void FullScanBesideBrokenImages(benchmark::State& state)
{
    BrokenFolders& folders = BrokenFolders::shared();
    Watching& broken = *folders.brokenWatching;
    Watching& clean = *folders.cleanWatching;
    const auto& pending = broken.monitor.pendingFiles();
    if (pending.size() != BrokenFolders::kBroken
        || !std::all_of(pending.begin(), pending.end(), [](const auto& entry) { return entry.second.failedDecode.has_value(); })) {
        state.SkipWithError("the broken files are not pending with their failures remembered");
        return;
    }
    double brokenSeconds = 0;
    double cleanSeconds = 0;
    bool cleanFirst = false; // taking turns, so neither scan always finds the caches the other left
    for (auto _ : state) {
        if (cleanFirst) {
            const auto start = std::chrono::steady_clock::now();
            clean.fullScan();
            cleanSeconds += secondsSince(start);
        }
        const auto start = std::chrono::steady_clock::now();
        broken.fullScan();
        const double scan = secondsSince(start);
        state.SetIterationTime(scan);
        brokenSeconds += scan;
        if (!cleanFirst) {
            const auto cleanStart = std::chrono::steady_clock::now();
            clean.fullScan();
            cleanSeconds += secondsSince(cleanStart);
        }
        cleanFirst = !cleanFirst;
    }
    if (broken.reported != 0 || broken.monitor.pendingFiles().size() != BrokenFolders::kBroken)
        state.SkipWithError("a broken file was reported or forgotten");
    state.counters["scan_ms"] = brokenSeconds / double(state.iterations()) * 1e3;
    state.counters["clean_scan_ms"] = cleanSeconds / double(state.iterations()) * 1e3;
    state.counters["ratio_to_clean_folder"] = brokenSeconds / cleanSeconds;
    const double iterations = double(state.iterations());
    state.counters["per_listed_file_us"] = cleanSeconds / iterations / BrokenFolders::kKnown * 1e6;
    state.counters["per_broken_file_us"] = (brokenSeconds - cleanSeconds) / iterations / BrokenFolders::kBroken * 1e6;
}
BENCHMARK(FullScanBesideBrokenImages)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return watcherbench::runBenchmarks(argc, argv);
}
