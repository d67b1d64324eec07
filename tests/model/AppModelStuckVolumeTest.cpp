// The program as it is wired (its live dependencies and its own runners) while the server of the
// share it watches has stopped, and the looks at that share (Copy, previews, renames, the Trash,
// reconciliation) have taken all the workers they can: the person's decisions still reach the
// record file, and a folder on this computer chosen meanwhile is watched and its next screenshot
// recorded, also after a launch with the server already stopped.

#include "imaging/ScreenshotThumbnail.h"
#include "model/AppModel.h"
#include "platform/Task.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/LiveBackgroundRunner.h"
#include "records/FileIdentity.h"
#include "records/ScreenshotRecordStore.h"
#include "services/AppModelDependencies.h"
#include "support/FakePromptPresenter.h"
#include "support/FakeSavePanel.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileFixture.h"
#include "support/RecordingPasteboard.h"
#include "support/ScreenshotFolder.h"
#include "support/ServicesTemporaryHome.h"
#include "support/StoppableStickFixture.h"
#include "support/StoppedShareModel.h"
#include "watcher/ScreenshotInboxMonitor.h"
#include "watcher/WatchFolderStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using State = ScreenshotItem::State;

const QUuid copiedRecord = RecordBuilder::uuid(1);
const QUuid keptRecord = RecordBuilder::uuid(2);

class AppModelStuckVolumeTest : public StoppableStickFixture, protected StoppedShareModel {
protected:
    ~AppModelStuckVolumeTest() override
    {
        previews.clear();
        model.reset();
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

    bool keptOnDisk() const
    {
        const std::optional<ScreenshotItem> item = onDisk(keptRecord);
        return item && item->state == State::permanent;
    }

    QTemporaryDir local;
    std::vector<std::unique_ptr<ScreenshotThumbnail>> previews;
    std::shared_ptr<RecordingPasteboard> clipboard = std::make_shared<RecordingPasteboard>();
};

// The crop editor's Save as New, reporting its end, or its failure, to the test.
Task<void> savingAsNew(AppModel& model, ScreenshotItem source, std::optional<bool>& saved)
{
    try {
        co_await model.saveCropAsNew(source, ScreenshotFolder::picture(64, 48), QRectF(8, 8, 24, 16));
        saved = true;
    } catch (...) {
        saved = false;
    }
}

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
    EXPECT_TRUE(poolAnswers()) << "the stopped share holds every worker of the pool";

    QElapsedTimer timer;
    timer.start();
    const std::optional<std::size_t> index = started.indexOfItem(keptRecord);
    ASSERT_TRUE(index);
    started.keepItems({started.items()[*index]});
    EXPECT_TRUE(waitFor([&] { return keptOnDisk(); })) << "the Keep is not in the record file while the server is stopped";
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
        chooseAFolderHereAndRecordItsNextScreenshot();
        EXPECT_TRUE(stopped.stopped());

        stopped.resume();
        previews.clear();
        model.reset();
    }
}

TEST_F(AppModelStuckVolumeTest, RenamesTheTrashAndReconciliationStuckOnTheShareLeaveDecisionsAndAnotherFolderTheirWorkers)
{
    // One renamed record more than the pool has workers: unbounded, the renames alone would take
    // them all.
    const int renamedCount = LiveBackgroundRunner::shared().workerCount() + 1;
    std::vector<ScreenshotItem> written;
    std::vector<QUuid> renamed;
    const auto onTheShare = [&](const QUuid& id, const QString& name, State state) {
        const QUrl url = QUrl::fromLocalFile(shots + QLatin1Char('/') + name);
        ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(url.toLocalFile()));
        written.push_back(RecordBuilder().id(id).url(url).state(state).fileIdentity(*FileIdentity::fromUrl(url)));
    };
    onTheShare(keptRecord, QStringLiteral("Kept.png"), State::pending);
    const QUuid trashed = RecordBuilder::uuid(3);
    onTheShare(trashed, QStringLiteral("Trashed.png"), State::permanent);
    for (int i = 0; i < renamedCount; ++i) {
        renamed.push_back(RecordBuilder::uuid(10 + i));
        onTheShare(renamed.back(), QStringLiteral("Shot %1.png").arg(i), State::permanent);
    }
    records.writeRecords(written);
    make().useWatchFolder(QUrl::fromLocalFile(shots), AppModel::ErrorScope::inbox);
    ASSERT_TRUE(waitFor([&] { return watches(shots) && !model->reconcileTask(); }));

    StoppedServer stopped = stopServer(40);
    ASSERT_TRUE(stopped.stopped());
    for (int i = 0; i < renamedCount; ++i) {
        model->renameItem(renamed[std::size_t(i)], QStringLiteral("Renamed %1").arg(i), AppModel::ErrorScope::inbox);
        QCoreApplication::processEvents();
    }
    model->moveToTrash(model->items()[*model->indexOfItem(trashed)], AppModel::ErrorScope::inbox, AppModel::DisposalReason::chosen);
    model->reconcileAll();
    QCoreApplication::processEvents();
    for (const QUuid& id : renamed)
        EXPECT_TRUE(model->isRenaming(id));
    EXPECT_TRUE(model->reconcileTask());

    EXPECT_TRUE(poolAnswers()) << "the steps on the stopped share hold every worker of the pool";
    model->keepItems({model->items()[*model->indexOfItem(keptRecord)]});
    EXPECT_TRUE(waitFor([&] { return keptOnDisk(); }, 2000)) << "the Keep is not in the record file within 2 s";
    chooseAFolderHereAndRecordItsNextScreenshot();

    // Stuck all along; once the server answers, every rename lands.
    for (const QUuid& id : renamed)
        EXPECT_TRUE(model->isRenaming(id));
    EXPECT_TRUE(stopped.stopped());
    stopped.resume();
    EXPECT_TRUE(waitFor([&] {
        return std::none_of(renamed.begin(), renamed.end(), [&](const QUuid& id) { return model->isRenaming(id); });
    }));
    for (int i = 0; i < renamedCount; ++i) {
        const std::optional<std::size_t> at = model->indexOfItem(renamed[std::size_t(i)]);
        ASSERT_TRUE(at);
        EXPECT_EQ(model->items()[*at].url.fileName(), QStringLiteral("Renamed %1.png").arg(i));
    }
}

// The popup's Move to Trash of a screenshot on the stopped share waits in the share's line: the
// record says so at once, the popup moves on, and a Keep asked meanwhile is refused rather than
// shown as taken and then thrown away with the file once the server answers.
TEST_F(AppModelStuckVolumeTest, APopupTrashWaitingOnTheStoppedShareTakesNoKeepAndLandsOnceItAnswers)
{
    const QUrl kept = QUrl::fromLocalFile(shots + QStringLiteral("/Kept.png"));
    ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(kept.toLocalFile()));
    records.writeRecords({RecordBuilder().id(keptRecord).url(kept).state(State::pending).fileIdentity(*FileIdentity::fromUrl(kept))});
    AppModel& started = make();
    started.useWatchFolder(QUrl::fromLocalFile(shots), AppModel::ErrorScope::inbox);
    ASSERT_TRUE(waitFor([&] { return watches(shots) && !started.reconcileTask() && started.currentPromptID() == keptRecord; }));

    StoppedServer stopped = stopServer(30);
    ASSERT_TRUE(stopped.stopped());
    started.moveToTrash(started.items()[*started.indexOfItem(keptRecord)], AppModel::ErrorScope::prompt,
                        AppModel::DisposalReason::chosen);
    QCoreApplication::processEvents();
    const auto current = [&] { return started.items()[*started.indexOfItem(keptRecord)]; };
    EXPECT_EQ(current().pendingDisposal, ScreenshotItem::Disposal::trash);
    EXPECT_EQ(started.currentPromptID(), std::nullopt) << "the popup still offers a screenshot on its way to the Trash";
    EXPECT_TRUE(waitFor([&] {
        const std::optional<ScreenshotItem> written = onDisk(keptRecord);
        return written && written->pendingDisposal;
    })) << "the confirmed Trash is not in the record file while the server is stopped";

    started.keepFromPrompt(keptRecord, QString());
    started.keepItems(std::vector<QUuid>{keptRecord});
    QCoreApplication::processEvents();
    EXPECT_EQ(current().state, State::pending) << "the Keep is shown as taken";
    ASSERT_TRUE(started.inboxError());
    EXPECT_TRUE(started.inboxError()->message.contains(QStringLiteral("on its way to the Trash")));
    EXPECT_TRUE(stopped.stopped());

    stopped.resume();
    EXPECT_TRUE(waitFor([&] { return !started.indexOfItem(keptRecord); })) << "the Trash never landed";
    EXPECT_FALSE(QFile::exists(kept.toLocalFile()));
    EXPECT_TRUE(waitFor([&] { return !onDisk(keptRecord); }));
}

// A name typed for a screenshot on the stopped share is in the record file within a second or so,
// while its rename waits in the share's line; the rename lands once the server answers, and the
// note goes.
TEST_F(AppModelStuckVolumeTest, ANameTypedForAScreenshotOnTheStoppedShareIsWrittenDownAtOnce)
{
    const QUrl shot = QUrl::fromLocalFile(shots + QStringLiteral("/Shot.png"));
    ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(shot.toLocalFile()));
    records.writeRecords({RecordBuilder().id(keptRecord).url(shot).state(State::permanent).fileIdentity(*FileIdentity::fromUrl(shot))});
    AppModel& started = make();
    started.useWatchFolder(QUrl::fromLocalFile(shots), AppModel::ErrorScope::inbox);
    ASSERT_TRUE(waitFor([&] { return watches(shots) && !started.reconcileTask(); }));

    StoppedServer stopped = stopServer(30);
    ASSERT_TRUE(stopped.stopped());
    QElapsedTimer timer;
    timer.start();
    started.renameItem(keptRecord, QStringLiteral("Receipt"), AppModel::ErrorScope::inbox);
    EXPECT_TRUE(waitFor([&] {
        const std::optional<ScreenshotItem> written = onDisk(keptRecord);
        return written && written->pendingName == QStringLiteral("Receipt");
    }, 2000)) << "the typed name is not in the record file while the server is stopped";
    std::cout << "[ measured ] the typed name reached the record file after " << timer.elapsed() << " ms\n";
    EXPECT_TRUE(started.isRenaming(keptRecord));

    stopped.resume();
    EXPECT_TRUE(waitFor([&] { return !started.isRenaming(keptRecord); }));
    const ScreenshotItem renamed = started.items()[*started.indexOfItem(keptRecord)];
    EXPECT_EQ(renamed.url.fileName(), QStringLiteral("Receipt.png"));
    EXPECT_FALSE(renamed.pendingName);
    EXPECT_TRUE(waitFor([&] {
        const std::optional<ScreenshotItem> written = onDisk(keptRecord);
        return written && !written->pendingName && written->url.fileName() == QStringLiteral("Receipt.png");
    }));
}

// A step asked while a rename of the same record is stuck on the share's stopped server waits for
// it, and once the server answers takes the record as the rename left it.
TEST_F(AppModelStuckVolumeTest, AMoveAndASaveAsNewAskedDuringARenameOnTheStoppedShareLandWhereAskedOnceItAnswers)
{
    const QUuid moved = RecordBuilder::uuid(4);
    const QUuid cropped = RecordBuilder::uuid(5);
    std::vector<ScreenshotItem> written;
    for (const auto& [id, name] : {std::pair(moved, QStringLiteral("Move me.png")), std::pair(cropped, QStringLiteral("Crop me.png"))}) {
        const QUrl url = QUrl::fromLocalFile(shots + QLatin1Char('/') + name);
        ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(url.toLocalFile()));
        written.push_back(RecordBuilder().id(id).url(url).state(State::permanent).fileIdentity(*FileIdentity::fromUrl(url)));
    }
    records.writeRecords(written);
    make().useWatchFolder(QUrl::fromLocalFile(shots), AppModel::ErrorScope::inbox);
    ASSERT_TRUE(waitFor([&] { return watches(shots) && !model->reconcileTask(); }));
    const QUrl destination = QUrl::fromLocalFile(local.filePath(QStringLiteral("Moved.png")));
    savePanel->answer = destination;

    StoppedServer stopped = stopServer(40);
    ASSERT_TRUE(stopped.stopped());
    std::optional<bool> movedRenamed;
    std::optional<bool> croppedRenamed;
    model->renameItem(moved, QStringLiteral("Moved First"), AppModel::ErrorScope::inbox, [&](bool kept) { movedRenamed = kept; });
    model->renameItem(cropped, QStringLiteral("Cropped First"), AppModel::ErrorScope::inbox, [&](bool kept) { croppedRenamed = kept; });
    model->moveAndRename(moved);
    std::optional<bool> saved;
    TaskHandle saving = spawn(*model->runtime().loop, savingAsNew(*model, model->items()[*model->indexOfItem(cropped)], saved));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(model->isRenaming(moved));
    EXPECT_TRUE(model->isRenaming(cropped));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFile::exists(destination.toLocalFile()));

    stopped.resume();
    const auto cropOf = [&](const std::vector<ScreenshotItem>& items) -> std::optional<ScreenshotItem> {
        for (const ScreenshotItem& item : items) {
            if (item.sourceItemID == cropped)
                return item;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] {
        const std::optional<ScreenshotItem> movedOnDisk = onDisk(moved);
        return movedOnDisk && movedOnDisk->url == destination && saved
               && cropOf(ScreenshotRecordStore(records.recordPath()).load().items);
    })) << "the move or the crop did not land, or the record file does not say so";
    EXPECT_TRUE(movedRenamed.value_or(false));
    EXPECT_TRUE(croppedRenamed.value_or(false));
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(QFile::exists(destination.toLocalFile()));
    EXPECT_EQ(model->items()[*model->indexOfItem(moved)].url, destination);
    EXPECT_EQ(model->items()[*model->indexOfItem(cropped)].url.fileName(), QStringLiteral("Cropped First.png"));
    const std::optional<ScreenshotItem> crop = cropOf(model->items());
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->url, QUrl::fromLocalFile(shots + QStringLiteral("/Cropped First Crop.png")));
    EXPECT_TRUE(QFile::exists(crop->url.toLocalFile()));
    // Nothing is left under the names the renames took away, nor under the one the move did.
    for (const QString& gone : {QStringLiteral("Move me.png"), QStringLiteral("Moved First.png"), QStringLiteral("Crop me.png")})
        EXPECT_FALSE(QFile::exists(shots + QLatin1Char('/') + gone)) << gone.toStdString();
    EXPECT_FALSE(model->inboxError());
}

// A share whose server answers every request, but each only after a pause, is slow, not gone: a
// launch that finds it so watches it, however long its looks take, and never says its disk is not
// connected.
TEST_F(AppModelStuckVolumeTest, ALaunchOnAShareThatAnswersSlowlyWatchesItAndNeverCallsItsDiskDisconnected)
{
    make().useWatchFolder(QUrl::fromLocalFile(shots), AppModel::ErrorScope::inbox);
    ASSERT_TRUE(waitFor([&] { return watches(shots) && !model->reconcileTask(); }));
    ASSERT_TRUE(waitFor([&] {
        QFile stored(config.filePath(QStringLiteral("preferences.json")));
        return stored.open(QIODevice::ReadOnly) && stored.readAll().contains(kStagingFolderBookmarkKey.toUtf8());
    }));
    model.reset();
    // Nothing of the share is left in the kernel's memory: every look of the launch asks the server.
    ASSERT_TRUE(pluggedInAgain());

    // Each request waits up to a second, a third of a patience, as the server runs for moments
    // between its pauses.
    const ThrottledServer slow = throttleServer(1000, 2, 40);
    ASSERT_TRUE(slow.throttling());
    QElapsedTimer launched;
    launched.start();
    AppModel& started = make();
    std::vector<WatcherStatus> seen{started.watcherStatus()};
    QObject::connect(&started, &AppModel::watcherStatusChanged, [&] { seen.push_back(model->watcherStatus()); });
    EXPECT_TRUE(waitFor([&] { return started.didStart() && watches(shots) && !started.reconcileTask(); }, 45000))
        << "status " << static_cast<int>(started.watcherStatus());
    std::cout << "[ measured ] the launch on the slow share was watching it after " << launched.elapsed() << " ms\n";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WatcherStatus::volumeNotConnected), 0);
}

} // namespace
} // namespace quillfern
