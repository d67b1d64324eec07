// The quit and the session's save on real folders, volumes and threads: screenshots that land while
// the start's first look at the folder is still under way, a disk with no room to spare, and a
// model that goes on after the session saved its state.

#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/FileSystemError.h"
#include "records/RecordJournal.h"
#include "records/ScreenshotRecordStore.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include "support/DeferredRunner.h"
#include "support/ModelHarness.h"
#include "support/NextStartReads.h"
#include "support/RecordBuilder.h"
#include "support/ScopedMount.h"
#include "support/ScreenshotFolder.h"
#include "support/WatcherFiles.h"
#include "support/WorkerThreadRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <sys/time.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::nextStartReads;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using State = ScreenshotItem::State;

std::vector<ScreenshotItem> recordsWithText(int count, int textBytes, unsigned firstNumber = 1000)
{
    const QString text(textBytes, QLatin1Char('r'));
    std::vector<ScreenshotItem> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        items.push_back(RecordBuilder()
                            .id(RecordBuilder::uuid(firstNumber + unsigned(i)))
                            .path(QStringLiteral("/shots/Screenshot %1.png").arg(i))
                            .createdAt(Date::fromUnixSeconds(700000000.0 + i))
                            .state(State::pending)
                            .recognizedText(text)
                            .build());
    }
    return items;
}

// Screenshots taken in the first seconds after the Inbox shows, while the watcher's first look at
// the folder (the one that takes what is already there as known) is still under way, and the
// session ends: the quit's own look writes them down, and the next start records each of them,
// but not the screenshot that was there before the program started.
TEST(AppModelQuitOnDisk, ScreenshotsLandingWhileTheFirstLookIsUnderWayAreRecordedAfterTheQuit)
{
    ScreenshotFolder folder;
    const QByteArray png = watchertest::imageBytes("png", 64, 48, QStringLiteral("gnome-screenshot"));
    const QString before = folder.path + QStringLiteral("/Taken yesterday.png");
    ASSERT_TRUE(watchertest::writeBytes(before, png));
    const timeval yesterday[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(before).constData(), yesterday), 0);

    QStringList landed;
    const QTemporaryDir data;
    const QString recordPath = data.filePath(QStringLiteral("screenshots.json"));
    {
        ModelHarness h;
        h.recordPath = recordPath;
        // The first look at the folder is handed to a worker that does not get to it.
        DeferredRunner firstLook(h.loop);
        LiveFolderEventSource events;
        h.clock.setWallTime(LiveClock().now());
        AppModel& model = folder.startModel(h, [&](AppModelDependencies& d) {
            auto monitor = std::make_shared<ScreenshotInboxMonitor>(
                ScreenshotInboxMonitor::Environment{&h.clock, &h.loop, &firstLook, &events, nullptr, nullptr});
            monitor->isVolumeMounted = [](const QUrl&) { return true; };
            d.monitor = monitor;
        });
        ASSERT_GT(firstLook.pendingCount(), 0) << "the first look is not under way";
        for (int i = 0; i < 3; ++i) {
            landed.append(folder.path + QStringLiteral("/Screenshot %1.png").arg(i));
            ASSERT_TRUE(watchertest::writeBytes(landed.back(), png));
        }
        EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    }
    QStringList written;
    for (const SeenArrival& arrival : nextStartReads(recordPath).arrivals)
        written.append(arrival.path);
    written.sort();
    EXPECT_EQ(written, landed);

    // The next start, with its watcher at work.
    ModelHarness next;
    next.recordPath = recordPath;
    LiveFolderEventSource events;
    next.clock.setWallTime(LiveClock().now());
    std::shared_ptr<ScreenshotInboxMonitor> monitor;
    AppModel& model = folder.startModel(next, [&](AppModelDependencies& d) {
        monitor = std::make_shared<ScreenshotInboxMonitor>(
            ScreenshotInboxMonitor::Environment{&next.clock, &next.loop, &next.runner, &events, nullptr, nullptr});
        monitor->isVolumeMounted = [](const QUrl&) { return true; };
        d.monitor = monitor;
    });
    next.runWithFolderEvents(3s);
    QStringList recorded;
    for (const ScreenshotItem& item : model.items()) {
        recorded.append(item.url.toLocalFile());
        EXPECT_EQ(item.state, State::pending) << item.url.toLocalFile().toStdString();
    }
    recorded.sort();
    EXPECT_EQ(recorded, landed);
}

// A disk nearly full. The quit comes while the whole write of a Keep holds the last free space
// with its temporary file: it stops that write first, and the journal takes the Keep and the
// screenshots the watcher saw arrive. Where not even the journal fits, the quit says the disk's
// own reason.
TEST(AppModelQuitOnDisk, OnANearlyFullDiskTheQuitStopsTheWholeWriteForTheJournalAndSaysWhyWhenEvenThatFails)
{
    const QTemporaryDir mountPoint;
    const testing::ScopedMount volume = testing::ScopedMount::tmpfs(mountPoint.path(), "size=64m");
    if (!volume.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << volume.error().toStdString() << "); run as root to try it";
    const std::vector<ScreenshotItem> records = recordsWithText(8000, 3000);
    const SeenArrival seen{mountPoint.path() + QStringLiteral("/Seen.png"), Date::fromUnixSeconds(800000000.0), false};
    const QString filler = mountPoint.path() + QStringLiteral("/filler");
    // Leaves `free` bytes of the volume free (a page or so either way: it counts in pages).
    const auto fillUpTo = [&](qint64 free) {
        QFile::remove(filler);
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'f');
        qint64 left = QStorageInfo(mountPoint.path()).bytesAvailable() - free;
        for (; left >= block.size(); left -= block.size())
            ASSERT_EQ(file.write(block), block.size());
        if (left > 0) {
            ASSERT_EQ(file.write(block.first(left)), left);
        }
    };

    {
        SCOPED_TRACE("room for the journal only while no whole write holds the space");
        ModelHarness h;
        h.recordPath = mountPoint.path() + QStringLiteral("/data/screenshots.json");
        WorkerThreadRunner writer(h.loop, WorkerThreadRunner::Handover::queues);
        h.recordsWriter = &writer;
        // The journal's batches wait for the quit, as on a disk that takes its time with them.
        DeferredRunner journal(h.loop);
        h.journalWriter = &journal;
        AppModel& model = h.make();
        model.setItems(records);
        model.saveNow();
        for (int turn = 0; turn < 100 && (model.saveTask() || model.recordsWriter().isBusy() || model.journalWriter().isBusy()); ++turn) {
            h.loop.runUntilIdle();
            writer.settle();
            journal.runAll();
        }
        h.loop.runUntilIdle();
        ASSERT_TRUE(ScreenshotRecordStore(h.recordPath).load().items == records);
        // Room for the list written once more, and not a page more: the whole write's temporary
        // file takes the last free space as it grows.
        fillUpTo((QFileInfo(h.recordPath).size() + 4095) / 4096 * 4096);

        h.monitor->unrecorded = {seen};
        model.keepItems(std::vector<QUuid>{records[100].id});
        // The Keep's whole write is under way and holds the space.
        for (int spin = 0; spin < 1000000 && !writer.running(); ++spin)
            std::this_thread::yield();
        EXPECT_EQ(model.flushPendingSave(), std::nullopt);
        const ScreenshotRecordStore::LoadResult next = nextStartReads(h.recordPath);
        ASSERT_EQ(next.items.size(), records.size());
        EXPECT_EQ(next.items[100].state, State::permanent);
        EXPECT_EQ(next.arrivals, std::vector<SeenArrival>{seen});
        writer.settle();
    }
    {
        SCOPED_TRACE("no room at all");
        ModelHarness h;
        h.recordPath = mountPoint.path() + QStringLiteral("/other/screenshots.json");
        AppModel& model = h.make();
        model.setItems(recordsWithText(10, 100));
        fillUpTo(0);
        model.keepItems(std::vector<QUuid>{model.items()[3].id});
        ASSERT_TRUE(model.hasUnsavedRecords());
        const std::optional<QString> failure = model.flushPendingSave();
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, (FileSystemError{ENOSPC, RecordJournal(h.recordPath).path()}.description()));
    }
    QFile::remove(filler);
}

// The session saves its state (a logout that another program then cancels, or a save of the
// session), and the program goes on: each such save leaves the latest list on the disk, the whole
// writes asked for afterwards land, the record file alone then holds the list, and nothing of the
// saves is left beside it. The first of them comes before the first whole write of the list has
// landed.
TEST(AppModelQuitOnDisk, AModelUsedOnAfterSessionSavesWritesEveryChangeAndLeavesNothingBehind)
{
    ModelHarness h;
    WorkerThreadRunner writer(h.loop, WorkerThreadRunner::Handover::queues);
    h.recordsWriter = &writer;
    AppModelDependencies dependencies = h.dependencies();
    dependencies.saveFinishLimit = 300ms;
    AppModel& model = h.make(std::move(dependencies));
    const std::vector<ScreenshotItem> records = recordsWithText(15000, 2500);
    model.setItems(records);
    model.saveNow();
    h.loop.runUntilIdle();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        model.keepItems(std::vector<QUuid>{records[std::size_t(round) * 97].id});
        const std::size_t described = *model.indexOfItem(records[std::size_t(round) * 31 + 5].id);
        ScreenshotItem item = model.items()[described];
        item.imageDescription = QStringLiteral("A terminal window, round %1.").arg(round);
        model.setItem(described, item);
        model.scheduleSave();
        EXPECT_EQ(model.flushPendingSave(), std::nullopt);
        EXPECT_TRUE(nextStartReads(h.recordPath).items == model.items());
        // The program goes on for a moment.
        h.loop.runUntilIdle();
    }
    for (int turn = 0; turn < 100 && (model.recordsWriter().isBusy() || model.journalWriter().isBusy()); ++turn) {
        writer.settle();
        h.loop.runUntilIdle();
    }
    writer.settle();
    h.loop.runUntilIdle();
    EXPECT_FALSE(model.recordsWriter().isBusy());
    EXPECT_TRUE(ScreenshotRecordStore(h.recordPath).load().items == model.items());
    EXPECT_FALSE(QFileInfo::exists(RecordJournal(h.recordPath).path()));
    EXPECT_EQ(QDir(QFileInfo(h.recordPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(h.recordPath).fileName()});
}

} // namespace
} // namespace quillfern
