// A burst of screenshots as a person feels it: 2,000 marked screenshots land at once in a watched
// folder whose 2,000 files are already records, with the Inbox window shown. Everything is real
// but the popup: inotify, the watcher's scans, the model on the live loop and runner, the record
// file's writes, the window's redraws.
//
// Measured is the longest turn of the event loop on the window's thread from the burst until every
// new file has its record: a thread posts a ping to that loop every 5 ms and notes how late each is
// answered. Limit: 100 ms. Also checked: every new file has exactly one record, and the known ones
// keep theirs. Offscreen; exits non-zero when a limit is broken.
//
// BurstLanding: what the window's thread spends on a burst of 2,000 screenshots landing on 5,000
// and on 50,000 records, with the Inbox window shown, per screenshot: the hand-over of each file,
// the turns that record what the looks at the files found (the looks themselves run on workers,
// the record file is written on a thread of its own) and the window's own events. A burst costs
// per screenshot, not per record already there: the ratio of the two is held to 2.

#include "inbox/ContentView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxServices.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"
#include "support/WorkerThreadRunner.h"
#include "watcher/FileProbes.h"
#include "watcher/ScreenCaptureAttributes.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include "RatioReporter.h"
#include "WatcherBenchFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <ctime>

using namespace quillfern;
using namespace quillfern::watcherbench;

namespace {

constexpr int kKnownFiles = 2000;
constexpr int kBurstFiles = 2000;
constexpr double kLongestTurnLimitMs = 100.0;

bool burstLimitBroken = false;

// A small screenshot-like PNG: what matters here is the number of files, not their decoding.
QByteArray burstScreenshotPng(int seed)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    painter.fillRect(0, 0, 640, 24, QColor(40, 40, 40));
    painter.fillRect(40, 60, 300, 200, QColor(250 - seed % 50, 245, 240));
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(60, 100, QStringLiteral("Window %1").arg(seed));
    painter.end();
    return pngBytes(image);
}

// Pings the main thread's event loop from another thread and keeps the longest wait for an answer.
class LoopPinger {
public:
    LoopPinger()
        : thread_([this] { run(); })
    {
    }
    ~LoopPinger()
    {
        stopping_ = true;
        thread_.join();
    }
    double longestMs() const { return double(longestNs_.load()) / 1e6; }
    void reset() { longestNs_ = 0; }

private:
    void run()
    {
        while (!stopping_) {
            const auto sent = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(
                qApp,
                [this, sent] {
                    const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - sent).count();
                    std::int64_t longest = longestNs_.load();
                    while (waited > longest && !longestNs_.compare_exchange_weak(longest, waited)) {
                    }
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> longestNs_{0};
    std::thread thread_;
};

bool runLoopUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void BurstOntoKnownRecords(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir temporary;
        const QString watched = QDir(temporary.path()).filePath(QStringLiteral("Shots"));
        const QString staging = QDir(temporary.path()).filePath(QStringLiteral("Staging"));
        QDir().mkpath(watched);
        QDir().mkpath(staging);

        testing::ModelHarness harness;
        std::vector<ScreenshotItem> known;
        known.reserve(kKnownFiles);
        for (int i = 0; i < kKnownFiles; ++i) {
            const QString path = watched + QStringLiteral("/Known %1.png").arg(i, 5, 10, QLatin1Char('0'));
            writeFile(path, burstScreenshotPng(i));
            markAsScreenCapture(path);
            known.push_back(testing::RecordBuilder()
                                .id(QUuid::createUuid())
                                .path(path)
                                .state(ScreenshotItem::State::permanent)
                                .createdAt(Date::fromUnixSeconds(1.7e9 + i)));
        }
        std::reverse(known.begin(), known.end());
        harness.records.writeRecords(known);
        QStringList burst;
        for (int i = 0; i < kBurstFiles; ++i) {
            const QString name = QStringLiteral("Burst %1.png").arg(i, 5, 10, QLatin1Char('0'));
            writeFile(staging + QLatin1Char('/') + name, burstScreenshotPng(kKnownFiles + i));
            markAsScreenCapture(staging + QLatin1Char('/') + name);
            burst.push_back(name);
        }

        harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        harness.watchFolderStore->folder = QUrl::fromLocalFile(watched);
        AppModelDependencies dependencies = harness.diskDependencies(std::make_shared<LiveSecurityScopeAccess>());
        dependencies.monitor = ScreenshotInboxMonitor::live();
        dependencies.captureKind = &screenCaptureKind;
        dependencies.isDataless = &isDatalessFile;
        dependencies.isUbiquitous = &isUbiquitousItem;
        dependencies.isVolumeMounted = &quillfern::isVolumeMounted;
        dependencies.now = [] { return LiveClock().now(); };
        LiveClock clock;
        const AppModel::Runtime runtime{&clock, &LiveMainLoop::shared(), &LiveBackgroundRunner::shared(),
                                        harness.wakeSource, harness.systemEvents};
        auto model = std::make_unique<AppModel>(std::move(dependencies), runtime);
        auto presentation = std::make_shared<InboxPresentation>(LiveMainLoop::shared());
        InboxServices services;
        services.pasteboard = std::make_shared<testing::RecordingPasteboard>();
        auto window = std::make_unique<ContentView>(*model, presentation, services);
        window->resize(1200, 800);
        window->show();
        model->start();
        // The first scan knows the folder's files and the first reconciliation has ended.
        if (!runLoopUntil([&] { return model->watcherStatus() == WatcherStatus::watching && !model->reconcileTask(); }, 30000)) {
            state.SkipWithError("the watcher did not start");
            burstLimitBroken = true;
            return;
        }
        runLoopUntil([] { return false; }, 500);

        LoopPinger pinger;
        runLoopUntil([] { return false; }, 50);
        pinger.reset();
        QElapsedTimer elapsed;
        elapsed.start();
        // Landed at once: each file appears whole in the folder, as a copy from the same disk does.
        for (const QString& name : burst)
            QFile::rename(staging + QLatin1Char('/') + name, watched + QLatin1Char('/') + name);
        const std::size_t expected = std::size_t(kKnownFiles + kBurstFiles);
        const bool arrived = runLoopUntil([&] { return model->items().size() >= expected && !model->arrivalsPending(); }, 180000);
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        // The answers to the last pings.
        runLoopUntil([] { return false; }, 30);
        const double longest = pinger.longestMs();
        state.SetIterationTime(seconds);
        state.counters["longest_turn_ms"] = longest;
        state.counters["records"] = double(model->items().size());

        QHash<QString, int> recordsPerFile;
        for (const ScreenshotItem& item : model->items())
            ++recordsPerFile[QFileInfo(item.url.toLocalFile()).fileName()];
        int wrong = 0;
        for (const QString& name : burst)
            wrong += recordsPerFile.value(name) != 1;
        std::printf("burst of %d onto %d: %.1f s until recorded, longest turn %.1f ms (limit %g), %d files without exactly one record, %zu records\n",
                    kBurstFiles, kKnownFiles, seconds, longest, kLongestTurnLimitMs, wrong, model->items().size());
        if (!arrived || wrong != 0 || model->items().size() != expected) {
            state.SkipWithError("not every file has exactly one record");
            burstLimitBroken = true;
        } else if (longest > kLongestTurnLimitMs) {
            state.SkipWithError("a turn of the event loop was over its limit");
            burstLimitBroken = true;
        }
        window.reset();
        presentation.reset();
        model.reset();
    }
}

// The window's thread's CPU time, in seconds.
double burstThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

constexpr int kLandedBurst = 2000;

void BurstLanding(benchmark::State& state)
{
    const int existing = static_cast<int>(state.range(0));
    QTemporaryDir temporary;
    const QString watched = QDir(temporary.path()).filePath(QStringLiteral("Shots"));
    QDir().mkpath(watched);
    std::vector<ScreenshotItem> known;
    known.reserve(std::size_t(existing));
    for (int i = 0; i < existing; ++i) {
        known.push_back(testing::RecordBuilder()
                            .id(QUuid::createUuid())
                            .path(watched + QStringLiteral("/Known %1.png").arg(i))
                            .state(ScreenshotItem::State::permanent)
                            .createdAt(Date::fromUnixSeconds(1.7e9 - i)));
    }
    double least = 0;
    double longestTurn = 0;
    for (auto _ : state) {
        testing::ModelHarness harness;
        // The records' writer on a thread of its own, as in the program.
        WorkerThreadRunner writer(harness.loop, WorkerThreadRunner::Handover::queues);
        harness.recordsWriter = &writer;
        harness.watchFolderStore->folder = QUrl::fromLocalFile(watched);
        harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        // A file of its own for each path.
        harness.fileIdentity = [](const QUrl& url) {
            return std::optional(FileIdentity{QStringLiteral("00fd0100a1b2c3d4"), qHash(url.path()) | (std::uint64_t(1) << 40),
                                              Date::fromUnixSeconds(1.7e9), 100});
        };
        harness.start();
        AppModel& model = *harness.model;
        model.setItems(known);
        harness.settle();
        writer.settle();
        auto presentation = std::make_shared<InboxPresentation>(harness.loop);
        InboxServices services;
        services.pasteboard = std::make_shared<testing::RecordingPasteboard>();
        auto window = std::make_unique<ContentView>(model, presentation, services);
        window->resize(1200, 800);
        window->show();
        harness.settle();
        QCoreApplication::processEvents();

        double spent = 0;
        double longest = 0;
        const auto timed = [&](const auto& work) {
            const double start = burstThreadSeconds();
            work();
            harness.loop.runUntilIdle();
            QCoreApplication::processEvents();
            const double took = burstThreadSeconds() - start;
            spent += took;
            longest = std::max(longest, took);
        };
        timed([&] {
            for (int i = 0; i < kLandedBurst; ++i)
                harness.monitor->screenshot(QUrl::fromLocalFile(watched + QStringLiteral("/Burst %1.png").arg(i)));
        });
        // Each look's answer in a turn of its own, as a worker gives it.
        for (int turn = 0; turn < 100000 && model.arrivalsPending(); ++turn) {
            if (!harness.runner.runNext())
                break;
            timed([] {});
        }
        if (model.items().size() != std::size_t(existing + kLandedBurst) || model.arrivalsPending())
            state.SkipWithError("not every screenshot of the burst became a record");
        least = least == 0 ? spent : std::min(least, spent);
        longestTurn = longestTurn == 0 ? longest : std::min(longestTurn, longest);
        state.SetIterationTime(spent / kLandedBurst);
        window.reset();
        writer.settle();
        harness.settle();
    }
    state.counters["ms"] = least * 1000;
    state.counters["longestTurnMs"] = longestTurn * 1000;
}

} // namespace

BENCHMARK(BurstLanding)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BurstOntoKnownRecords)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing of the person's own settings is read or written.
    QStandardPaths::setTestModeEnabled(true);
    const int status = runRatioBenchmarks(argc, argv, {{"BurstLanding/5000", "BurstLanding/50000", 2.0}},
                                          RatioReporter::Time::cpu);
    return burstLimitBroken ? 1 : status;
}
