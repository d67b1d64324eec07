// The program as it is wired (its live dependencies and its own runners) while the server of the
// share it watches has stopped, and the looks at that share (Copy, previews) have taken all the
// workers they can: the person's decisions still reach the record file, and a folder on this
// computer chosen meanwhile is watched and its next screenshot recorded, also after a launch
// with the server already stopped.

#include "imaging/ScreenshotThumbnail.h"
#include "model/AppModel.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/LiveBackgroundRunner.h"
#include "records/FileIdentity.h"
#include "records/ScreenshotRecordStore.h"
#include "services/AppModelDependencies.h"
#include "support/FakePromptPresenter.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileFixture.h"
#include "support/RecordingPasteboard.h"
#include "support/ScreenshotFolder.h"
#include "support/StoppableStickFixture.h"
#include "watcher/ScreenshotInboxMonitor.h"
#include "watcher/WatchFolderStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using State = ScreenshotItem::State;

const QUuid copiedRecord = RecordBuilder::uuid(1);
const QUuid keptRecord = RecordBuilder::uuid(2);

class AppModelStuckVolumeTest : public StoppableStickFixture {
protected:
    ~AppModelStuckVolumeTest() override
    {
        previews.clear();
        model.reset();
    }

    // The model on the live dependencies and runners, over the record file as it is and the
    // preferences kept in this test's own folder.
    AppModel& make()
    {
        model.reset();
        auto preferences = std::make_shared<JsonPreferenceStore>(
            config.filePath(QStringLiteral("preferences.json")),
            &LiveBackgroundRunner::shared().lane(LiveBackgroundRunner::Lane::writer));
        AppModelDependencies dependencies = AppModelDependencies::live(preferences);
        dependencies.recordStore = std::make_shared<ScreenshotRecordStore>(records.recordPath());
        dependencies.promptPresenter = std::make_shared<FakePromptPresenter>();
        dependencies.now = [this] { return clock.now(); };
        model = std::make_unique<AppModel>(std::move(dependencies), AppModel::Runtime::live(clock));
        model->setAnalyzeScreenshots(false);
        model->setIncludesNonCaptureImages(true);
        model->start();
        return *model;
    }

    // Turns the event loop, waiting for its events, until `done` or `limitMs` has passed.
    template <class Done>
    static bool waitFor(Done done, int limitMs = 15000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    }

    bool watches(const QString& folder) const
    {
        return model->watchFolderURL() == QUrl::fromLocalFile(folder) && model->watcherStatus() == WatcherStatus::watching;
    }

    std::optional<ScreenshotItem> onDisk(const QUuid& id) const
    {
        for (const ScreenshotItem& item : ScreenshotRecordStore(records.recordPath()).load().items) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    }

    // What a person clicking through the share's records starts: a Copy of one, again and again,
    // and a preview of each, all stuck on the stopped server.
    void lookAtTheShareAgainAndAgain()
    {
        // A turn of the loop after each, as between a person's clicks: each Copy starts its read.
        for (int i = 0; i < 12; ++i) {
            EXPECT_TRUE(model->copyScreenshot(copiedRecord, clipboard, AppModel::ErrorScope::inbox));
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 8; ++i) {
            auto preview = std::make_unique<ScreenshotThumbnail>(LiveBackgroundRunner::shared(), nullptr);
            preview->resize(40 + i, 30);
            ScreenshotThumbnail::Inputs inputs;
            inputs.url = QUrl::fromLocalFile(stick.path(QStringLiteral("Copied.png")));
            preview->setInputs(inputs);
            preview->show();
            previews.push_back(std::move(preview));
            QCoreApplication::processEvents();
        }
    }

    std::string watcherState() const
    {
        const auto* monitor = dynamic_cast<const ScreenshotInboxMonitor*>(model->dependencies().monitor.get());
        if (!monitor)
            return {};
        return ", scanning " + std::to_string(monitor->isScanning()) + ", queued " + std::to_string(monitor->queuedScan().has_value())
            + ", pending " + std::to_string(monitor->pendingFiles().size()) + ", known " + std::to_string(monitor->knownURLs().size());
    }

    RecordFileFixture records;
    std::unique_ptr<QTemporaryDir> configDir = std::make_unique<QTemporaryDir>();
    QTemporaryDir& config = *configDir;
    QTemporaryDir local;
    LiveClock clock;
    std::unique_ptr<AppModel> model;
    std::vector<std::unique_ptr<ScreenshotThumbnail>> previews;
    std::shared_ptr<RecordingPasteboard> clipboard = std::make_shared<RecordingPasteboard>();
};

TEST_F(AppModelStuckVolumeTest, AKeepReachesTheRecordFileWhileLooksAtAStoppedShareHoldTheirWorkers)
{
    const QUrl copied = QUrl::fromLocalFile(stick.path(QStringLiteral("Copied.png")));
    const QUrl kept = QUrl::fromLocalFile(shots + QStringLiteral("/Kept.png"));
    ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(copied.toLocalFile()));
    ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(kept.toLocalFile()));
    records.writeRecords({RecordBuilder().id(copiedRecord).url(copied).state(State::permanent).fileIdentity(*FileIdentity::fromUrl(copied)),
                          RecordBuilder().id(keptRecord).url(kept).state(State::pending).fileIdentity(*FileIdentity::fromUrl(kept))});
    AppModel& started = make();
    started.useWatchFolder(QUrl::fromLocalFile(shots), AppModel::ErrorScope::inbox);
    ASSERT_TRUE(waitFor([&] { return watches(shots) && !started.reconcileTask(); }));

    // Resumed by a process of its own after 30 s, should this thread wait on the server.
    StoppedServer stopped = stopServer(30);
    ASSERT_TRUE(stopped.stopped());
    lookAtTheShareAgainAndAgain();

    // The share holds a few workers; the rest of the program still has its own.
    bool answered = false;
    LiveBackgroundRunner::shared().run([](std::stop_token) { return 1; }, nullptr, [&](int) { answered = true; });
    EXPECT_TRUE(waitFor([&] { return answered; })) << "the stopped share holds every worker of the pool";

    QElapsedTimer timer;
    timer.start();
    const std::optional<std::size_t> index = started.indexOfItem(keptRecord);
    ASSERT_TRUE(index);
    started.keepItems({started.items()[*index]});
    const auto keptOnDisk = [&] {
        const std::optional<ScreenshotItem> item = onDisk(keptRecord);
        return item && item->state == State::permanent;
    };
    EXPECT_TRUE(waitFor(keptOnDisk)) << "the Keep is not in the record file while the server is stopped";
    // The record file is written after the save's coalescing delay of 0.75 s.
    std::cout << "[ measured ] the Keep reached the record file after " << timer.elapsed() << " ms\n";
    // The Copies were stuck on the server all along: none has reached the clipboard, nor failed.
    EXPECT_EQ(clipboard->clearCount, 0);
    EXPECT_FALSE(started.inboxError());
    EXPECT_TRUE(stopped.stopped());

    stopped.resume();
    previews.clear();
}

TEST_F(AppModelStuckVolumeTest, AFolderOnThisComputerChosenWhileTheShareIsStoppedIsWatchedAndItsNextScreenshotRecorded)
{
    struct Case {
        const char* name;
        // The program starts anew once the server has stopped.
        bool launchedStopped;
    };
    const Case cases[] = {
        {"the server stops while the share is watched", false},
        {"the program starts with the server stopped", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preferences of the case's own: the folder the last case chose is not stored.
        std::swap(*configDir, *std::make_unique<QTemporaryDir>());
        QTemporaryDir chosen;
        const QUrl copied = QUrl::fromLocalFile(stick.path(QStringLiteral("Copied.png")));
        ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(copied.toLocalFile()));
        records.writeRecords({RecordBuilder().id(copiedRecord).url(copied).state(State::permanent).fileIdentity(*FileIdentity::fromUrl(copied))});
        make().useWatchFolder(QUrl::fromLocalFile(shots), AppModel::ErrorScope::inbox);
        ASSERT_TRUE(waitFor([&] { return watches(shots) && !model->reconcileTask(); }));
        // The next launch finds the share as the stored folder.
        ASSERT_TRUE(waitFor([&] {
            QFile stored(config.filePath(QStringLiteral("preferences.json")));
            return stored.open(QIODevice::ReadOnly) && stored.readAll().contains(kStagingFolderBookmarkKey.toUtf8());
        }));

        StoppedServer stopped = stopServer(40);
        ASSERT_TRUE(stopped.stopped());
        if (c.launchedStopped) {
            make();
            ASSERT_TRUE(waitFor([&] { return model->didStart() && model->watcherStatus() == WatcherStatus::volumeNotConnected; }))
                << "status " << static_cast<int>(model->watcherStatus()) << " folder "
                << model->watchFolderURL().value_or(QUrl()).toLocalFile().toStdString();
        } else {
            // A look and a scan of the share get stuck, and its silence is reported.
            model->systemDidWake();
            ASSERT_TRUE(waitFor([&] { return model->watcherStatus() == WatcherStatus::volumeNotConnected; }));
        }
        lookAtTheShareAgainAndAgain();

        bool over = false;
        model->useWatchFolder(QUrl::fromLocalFile(chosen.path()), AppModel::ErrorScope::inbox, [&] { over = true; });
        EXPECT_TRUE(waitFor([&] { return over && watches(chosen.path()); })) << "the folder chosen is not watched";
        EXPECT_FALSE(model->inboxError()) << model->inboxError()->message.toStdString();

        // The new folder's baseline is taken, whatever the scan of the share is doing in the kernel;
        // the screenshot is saved after it, as a person's next one is.
        const auto* monitor = dynamic_cast<const ScreenshotInboxMonitor*>(model->dependencies().monitor.get());
        ASSERT_TRUE(monitor);
        EXPECT_TRUE(waitFor([&] { return monitor->directory() == QDir::cleanPath(chosen.path()) && !monitor->needsBaseline(); }));
        const QUrl next = QUrl::fromLocalFile(chosen.filePath(QStringLiteral("Next.png")));
        ASSERT_TRUE(ScreenshotFolder::picture(32, 24).save(next.toLocalFile()));
        const auto recorded = [&] {
            for (const ScreenshotItem& item : model->items()) {
                if (item.url == next)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(waitFor(recorded)) << "the folder's next screenshot is not recorded; status "
                                       << static_cast<int>(model->watcherStatus()) << ", arrivals pending "
                                       << model->arrivalsPending() << ", records " << model->items().size()
                                       << watcherState();
        EXPECT_TRUE(stopped.stopped());

        stopped.resume();
        previews.clear();
        model.reset();
    }
}

} // namespace
} // namespace quillfern
