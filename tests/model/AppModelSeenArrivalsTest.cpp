// Screenshots the running program has begun to look at, on real inotify events in a real folder,
// with the model as it is wired to its watcher: they reach the record file at the first look, so
// a kill before any of them is recorded leaves them to the next start, which records each once,
// while a screenshot made while the program was not running stays out of the Inbox.

#include "model/AppModel.h"

#include "platform/Clock.h"
#include "records/ScreenshotRecordStore.h"
#include "support/ModelHarness.h"
#include "support/ScreenshotFolder.h"
#include "support/WatcherFiles.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;
using testing::ScreenshotFolder;

class AppModelSeenArrivalsTest : public ::testing::Test {
protected:
    // The model with the real watcher on the harness's virtual time, its clock at the real time
    // (the baseline compares the files' times with it).
    AppModel& start()
    {
        h.clock.setWallTime(LiveClock().now());
        return folder.startModel(h, [this](AppModelDependencies& d) {
            monitor = std::make_shared<ScreenshotInboxMonitor>(
                ScreenshotInboxMonitor::Environment{&h.clock, &h.loop, &h.runner, &events, nullptr, nullptr});
            monitor->isVolumeMounted = [](const QUrl&) { return true; };
            d.monitor = monitor;
        });
    }

    void run(Duration total) { h.runWithFolderEvents(total); }

    // The program killed: nothing more is written, and the next start reads what the disk holds.
    void kill()
    {
        h.model.reset();
        monitor.reset();
    }

    std::map<QString, int> recordsByPath() const
    {
        std::map<QString, int> counts;
        for (const ScreenshotItem& item : ScreenshotRecordStore(h.recordPath).load().items)
            ++counts[item.url.toLocalFile()];
        return counts;
    }

    ScreenshotFolder folder;
    ModelHarness h;
    LiveFolderEventSource events;
    std::shared_ptr<ScreenshotInboxMonitor> monitor;
};

TEST_F(AppModelSeenArrivalsTest, ABurstIsWrittenDownAtItsFirstLookAndRecordedOnceAfterAKill)
{
    start();
    std::set<QString> burst;
    for (int i = 0; i < 24; ++i) {
        const QString file = folder.path + QStringLiteral("/Burst %1.png").arg(i);
        ASSERT_TRUE(watchertest::writeBytes(file, watchertest::imageBytes("png", 64, 48, QStringLiteral("gnome-screenshot"))));
        burst.insert(file);
    }
    // The scan the events bring has seen every file once; none is ready to hand over yet.
    run(70ms);
    ASSERT_EQ(monitor->pendingFiles().size(), burst.size());
    ASSERT_TRUE(h.model->items().empty());
    std::set<QString> written;
    for (const SeenArrival& arrival : ScreenshotRecordStore(h.recordPath).load().arrivals)
        written.insert(arrival.path);
    EXPECT_EQ(written, burst) << "the record file does not note the screenshots being looked at";

    kill();
    ASSERT_TRUE(watchertest::writeBytes(folder.path + QStringLiteral("/While closed.png"),
                                        watchertest::imageBytes("png", 64, 48, QStringLiteral("gnome-screenshot"))));
    start();
    run(1s);
    std::map<QString, int> expected;
    for (const QString& file : burst)
        expected[file] = 1;
    EXPECT_EQ(recordsByPath(), expected);
    EXPECT_TRUE(ScreenshotRecordStore(h.recordPath).load().arrivals.empty());
}

} // namespace
} // namespace quillfern
