// The watcher's scans on the live worker pool, with the main thread changing the watcher's state
// while they run: the scan reads only its snapshot, and its result reaches only a live watcher.
// The watches on the folder are added there too, beside the look at it.

#include "platform/LiveBackgroundRunner.h"
#include "watcher/ScreenshotInboxMonitor.h"
#include "support/FakeFolderEventSource.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/WatcherFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace quillfern;
using namespace quillfern::watchertest;
using namespace std::chrono_literals;
using Monitor = ScreenshotInboxMonitor;

namespace {

void processUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

TEST(ScreenshotInboxMonitorThreadTest, ScansOnWorkersWhileTheMainThreadRepointsAndReleasesTheWatcher)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString folder = temporary.path();
    const QByteArray png = imageBytes("png", 32, 24, QStringLiteral("gnome-screenshot"));

    ManualClock clock{LiveClock().now()};
    ManualMainLoop loop{clock};
    LiveBackgroundRunner runner(2);
    FakeFolderEventSource events;
    auto monitor = std::make_unique<Monitor>(Monitor::Environment{&clock, &loop, &runner, &events, nullptr, nullptr});
    monitor->isVolumeMounted = [](const QUrl&) { return true; };
    std::set<QString> reported;
    monitor->setOnScreenshot([&](const QUrl& url) { EXPECT_TRUE(reported.insert(url.toLocalFile()).second); });
    // The folder is looked at on a worker before it is watched and its baseline taken.
    std::optional<WatcherStatus> status;
    monitor->setOnStatusChange([&](WatcherStatus s) { status = s; });
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    monitor->start();
    processUntil([&] { return status == WatcherStatus::watching && events.isOpen() && !monitor->isScanning(); });

    for (int i = 0; i < 40; ++i) {
        const QString file = folder + QStringLiteral("/shot-%1.png").arg(i);
        ASSERT_TRUE(writeBytes(file, png));
        markAsScreenCapture(file);
        ASSERT_TRUE(setModified(file, clock.now().addingSeconds(-3600)));
    }
    events.deliverChange();
    loop.advance(50ms);
    ASSERT_TRUE(monitor->isScanning());
    // While the worker lists the folder: a new baseline of the same folder, twice, and a change
    // of what counts. The running scan's result is dropped; the queued one runs after it.
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    monitor->setIncludesNonCaptureImages(true);
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    // The new baseline, and the look that opens the folder's watch again, run on the workers in
    // either order: the rounds below turn the event loop only while a scan runs, so the folder
    // must be watched again, as after the start, before the events they deliver can reach it.
    processUntil([&] { return events.isOpen() && !monitor->isScanning(); });
    EXPECT_TRUE(reported.empty()) << "the new baseline holds every file";
    EXPECT_EQ(monitor->knownURLs().size(), 40);

    // New files, accepted over several rounds of follow-ups on the workers.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeBytes(folder + QStringLiteral("/new-%1.png").arg(i), png));
    // Rounds until all are in, however slowly the workers go: ready files reach the model a slice
    // a turn, from the main loop.
    for (int round = 0; round < 60 && reported.size() < 20; ++round) {
        events.deliverChange();
        loop.advance(100ms);
        processUntil([&] {
            loop.runUntilIdle();
            return !monitor->isScanning();
        });
        loop.runUntilIdle();
    }
    EXPECT_EQ(reported.size(), 20u);

    // Released while a scan runs on a worker: nothing arrives afterwards.
    for (int attempt = 0; attempt < 20 && !monitor->isScanning(); ++attempt) {
        events.deliverChange();
        loop.advance(50ms);
    }
    ASSERT_TRUE(monitor->isScanning());
    monitor->setOnScreenshot([](const QUrl&) { ADD_FAILURE() << "called after release"; });
    monitor.reset();
}

namespace {

// The kernel's folder events, noting the thread each watch is added on; opening on the calling
// thread is what a hung mount would freeze the window in.
class ThreadNotingFolderEvents final : public FolderEventSource {
public:
    OpenResult open(const QString& folderPath, Handler handler) override
    {
        ++openedOnCaller;
        return live.open(folderPath, std::move(handler));
    }
    OpenResult openAbove(const QString& path, Handler handler) override
    {
        ++openedOnCaller;
        return live.openAbove(path, std::move(handler));
    }
    Preparer preparer() const override
    {
        const Preparer made = live.preparer();
        const auto noted = [threads = threads](std::function<Prepared(const QString&)> prepare) {
            return [threads, prepare](const QString& path) {
                {
                    const std::lock_guard lock(threads->mutex);
                    threads->ids.push_back(std::this_thread::get_id());
                }
                return prepare(path);
            };
        };
        return Preparer{noted(made.folder), noted(made.above)};
    }
    OpenResult start(const Prepared& prepared, Handler handler) override { return live.start(prepared, std::move(handler)); }

    struct Threads {
        std::mutex mutex;
        std::vector<std::thread::id> ids;
    };
    std::shared_ptr<Threads> threads = std::make_shared<Threads>();
    int openedOnCaller = 0;

private:
    LiveFolderEventSource live;
};

} // namespace

TEST(ScreenshotInboxMonitorThreadTest, TheFolderAndThePathAboveItAreWatchedFromTheWorkerThatLooks)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString folder = temporary.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(folder));

    ManualClock clock{LiveClock().now()};
    ManualMainLoop loop{clock};
    LiveBackgroundRunner runner(2);
    ThreadNotingFolderEvents events;
    auto monitor = std::make_unique<Monitor>(Monitor::Environment{&clock, &loop, &runner, &events, nullptr, nullptr});
    monitor->isVolumeMounted = [](const QUrl&) { return true; };
    std::optional<WatcherStatus> status;
    monitor->setOnStatusChange([&](WatcherStatus s) { status = s; });
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    monitor->start();
    processUntil([&] { return status == WatcherStatus::watching && !monitor->isScanning(); });
    {
        const std::lock_guard lock(events.threads->mutex);
        ASSERT_EQ(events.threads->ids.size(), 2u) << "the folder and the path above it";
        for (const std::thread::id id : events.threads->ids)
            EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(events.openedOnCaller, 0);

    // The watch made there delivers here: a file written in the folder is a change to scan.
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/new.png"), imageBytes("png", 8, 8, QString())));
    processUntil([&] {
        loop.advance(50ms);
        return monitor->isScanning();
    });
    processUntil([&] { return !monitor->isScanning(); });

    // The folder moved away and back: looked at again, the folder watched again from a worker.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-away")));
    processUntil([&] {
        loop.advance(50ms);
        return status != WatcherStatus::watching;
    });
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("-away"), folder));
    processUntil([&] {
        loop.advance(50ms);
        return status == WatcherStatus::watching;
    });
    const std::lock_guard lock(events.threads->mutex);
    EXPECT_GT(events.threads->ids.size(), 2u);
    for (const std::thread::id id : events.threads->ids)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(events.openedOnCaller, 0);
}
