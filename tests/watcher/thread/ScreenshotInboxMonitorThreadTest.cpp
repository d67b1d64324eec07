// The watcher's scans on the live worker pool, with the main thread changing the watcher's state
// while they run: the scan reads only its snapshot, and its result reaches only a live watcher.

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

#include <set>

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
    monitor->setDirectory(QUrl::fromLocalFile(folder));
    monitor->start();
    processUntil([&] { return !monitor->isScanning(); });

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
    processUntil([&] { return !monitor->isScanning(); });
    EXPECT_TRUE(reported.empty()) << "the new baseline holds every file";
    EXPECT_EQ(monitor->knownURLs().size(), 40);

    // New files, accepted over several rounds of follow-ups on the workers.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeBytes(folder + QStringLiteral("/new-%1.png").arg(i), png));
    for (int round = 0; round < 6 && reported.size() < 20; ++round) {
        events.deliverChange();
        loop.advance(100ms);
        processUntil([&] { return !monitor->isScanning(); });
    }
    EXPECT_EQ(reported.size(), 20u);

    // Released while a scan runs on a worker: nothing arrives afterwards.
    events.deliverChange();
    loop.advance(50ms);
    ASSERT_TRUE(monitor->isScanning());
    monitor->setOnScreenshot([](const QUrl&) { ADD_FAILURE() << "called after release"; });
    monitor.reset();
}
