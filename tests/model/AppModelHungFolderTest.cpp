// The watched folder on a server that stopped answering: every look at it, its stored reference and
// the screenshot tool's folder runs on a worker, here one that never answers unless the test says
// so. The window's thread never makes such a call; the start goes on once the look's time is up,
// the silent folder counts as a disk that is not connected, and a late answer is still followed.

#include "model/AppModel.h"
#include "support/DeferredRunner.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/SynchronousRunner.h"
#include "platform/UserDatabase.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

const QUuid recordA = RecordBuilder::uuid(1);

// Answers in place while `answers` is on; otherwise keeps the looks, as a worker stuck in the
// kernel does, until the test runs them.
class StoppableLooks final : public BackgroundRunner {
public:
    explicit StoppableLooks(MainLoop& loop)
        : stuck(loop)
    {
    }
    void submit(Work work, std::stop_token token) override
    {
        if (answers)
            inPlace.submit(std::move(work), std::move(token));
        else
            stuck.submit(std::move(work), std::move(token));
    }
    bool answers = true;
    SynchronousRunner inPlace;
    DeferredRunner stuck;
};

class AppModelHungFolderTest : public ::testing::Test {
protected:
    AppModelHungFolderTest() { h.folderLooks = &looks; }

    QString url(const QUuid& id) const { return h.model->items()[*h.model->indexOfItem(id)].url.toLocalFile(); }

    ModelHarness h;
    StoppableLooks looks{h.loop};
    const QUrl folder = h.file(QStringLiteral("Shots"));
};

} // namespace

// The launch's short wait tells nothing of the folder: a slow share would not have answered either.
// The folder's state is the watcher's to tell, from its own look.
TEST_F(AppModelHungFolderTest, ALaunchWhoseFolderNeverAnswersStartsWhenItsWaitEndsAndLeavesTheFolderStateToTheWatcher)
{
    h.watchFolderStore->folder = folder;
    h.watchFolderStore->recorded = folder;
    h.records.writeRecords({RecordBuilder().id(recordA).url(h.file(QStringLiteral("Shots/a.png")))});
    looks.answers = false;
    AppModel& model = h.make();
    bool afterStart = false;

    model.start();
    model.afterStart([&] { afterStart = true; });

    // Nothing of the folder was asked on this thread, and what needs the folder waits for its look.
    EXPECT_EQ(h.watchFolderStore->loads, 0);
    EXPECT_EQ(looks.stuck.pendingCount(), 1);
    EXPECT_TRUE(model.didStart());
    EXPECT_FALSE(afterStart);
    EXPECT_EQ(h.monitor->starts, 0);

    h.loop.advance(std::chrono::milliseconds(500));

    EXPECT_TRUE(afterStart) << "the windows open within half a second whatever the folder does";
    EXPECT_EQ(model.watchFolderURL(), folder);
    EXPECT_NE(model.watcherStatus(), WatcherStatus::volumeNotConnected) << "a slow share is taken for one gone";
    h.monitor->reportStatus(WatcherStatus::volumeNotConnected);
    EXPECT_EQ(model.watcherStatus(), WatcherStatus::volumeNotConnected);
    EXPECT_FALSE(model.shouldShowWelcome());
    ASSERT_FALSE(h.monitor->directories.empty());
    EXPECT_EQ(h.monitor->directories.back(), folder);
    EXPECT_EQ(h.monitor->starts, 1);
    EXPECT_TRUE(model.reconcileTask());
    EXPECT_EQ(h.watchFolderStore->loads, 0);
    // The look that was stuck on the server is what waits, beside the screenshot tool's folder's.
    EXPECT_EQ(looks.stuck.pendingCount(), 2);

    // The server answers at last: the folder had been renamed while the program was closed, and
    // the records follow it.
    h.settle();
    h.watchFolderStore->folder = h.file(QStringLiteral("Renamed"));
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_EQ(h.watchFolderStore->loads, 1);
    EXPECT_EQ(model.watchFolderURL(), h.file(QStringLiteral("Renamed")));
    EXPECT_EQ(url(recordA), h.file(QStringLiteral("Renamed/a.png")).toLocalFile());
}

TEST_F(AppModelHungFolderTest, RetriesOfAFolderThatStoppedAnsweringNeverWaitAndHoldOneLook)
{
    h.watchFolderStore->folder = folder;
    h.records.writeRecords({RecordBuilder().id(recordA).url(h.file(QStringLiteral("Shots/a.png")))});
    AppModel& model = h.start();
    ASSERT_EQ(model.watcherStatus(), WatcherStatus::watching);
    const int loads = h.watchFolderStore->loads;
    looks.answers = false;

    // The watcher's own look timed out; the retries it, activation and wake ask for do not wait.
    h.monitor->reportStatus(WatcherStatus::volumeNotConnected);
    model.applicationDidBecomeActive();
    h.wake.wake();
    model.applicationDidBecomeActive();

    EXPECT_EQ(h.watchFolderStore->loads, loads);
    EXPECT_EQ(model.watcherStatus(), WatcherStatus::volumeNotConnected);
    EXPECT_EQ(model.watchFolderURL(), folder);
    // One look stuck on the server; the screenshot tool's folder is asked about beside it.
    EXPECT_LE(looks.stuck.pendingCount(), 2);

    // Its answer, whenever it comes, is followed as a retry's: here the folder was renamed (the
    // records are looked at for the new folder, as a retry's always are).
    h.watchFolderStore->folder = h.file(QStringLiteral("Renamed"));
    looks.answers = true;
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_EQ(model.watchFolderURL(), h.file(QStringLiteral("Renamed")));
    EXPECT_EQ(url(recordA), h.file(QStringLiteral("Renamed/a.png")).toLocalFile());
    EXPECT_TRUE(model.reconcileTask());
}

TEST_F(AppModelHungFolderTest, AModelThatGoesWhileALookHangsIgnoresItsAnswer)
{
    h.watchFolderStore->folder = folder;
    looks.answers = false;
    h.make().start();
    ASSERT_EQ(looks.stuck.pendingCount(), 1);

    // Quit: the model goes without waiting for the look.
    h.model.reset();
    h.loop.advance(kFolderLookPatience);
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_TRUE(h.monitor->directories.empty());
}

TEST_F(AppModelHungFolderTest, ThePickerOpensWithoutWaitingForAFolderThatNeverAnswersAtHomeOnceTheLimitPasses)
{
    h.watchFolderStore->folder = folder;
    h.screenshotLocation->folder = folder;
    AppModel& model = h.start();
    const std::optional<QString> home = homeFolderOfCurrentUser();
    ASSERT_TRUE(home);
    looks.answers = false;
    h.screenshotLocation->folder = h.file(QStringLiteral("Elsewhere"));

    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings);
    // The start is looked for on a worker: the call has returned and nothing is open yet; a second
    // choice meanwhile does nothing.
    EXPECT_TRUE(h.folderPicker->requests.empty());
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::inbox);
    h.loop.advance(kFolderLookPatience - std::chrono::milliseconds(1));
    EXPECT_TRUE(h.folderPicker->requests.empty());
    h.loop.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(h.folderPicker->requests.size(), 1u);
    EXPECT_EQ(h.folderPicker->requests.back().directory, QUrl::fromLocalFile(*home));
    EXPECT_EQ(h.folderPicker->requests.back().message,
              QStringLiteral("Quillfern will watch this folder for new screenshots."));

    // Chosen again while the look still hangs: its time is up already, so the picker opens at once.
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings);
    ASSERT_EQ(h.folderPicker->requests.size(), 2u);
    EXPECT_EQ(h.folderPicker->requests.back().directory, QUrl::fromLocalFile(*home));

    // The server answers at last: the screenshot tool's location is taken, and no picker opens again.
    looks.answers = true;
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_EQ(h.folderPicker->requests.size(), 2u);
    EXPECT_EQ(model.macOSScreenshotFolder(), h.file(QStringLiteral("Elsewhere")));
    // And the next choice opens where the look says, at once.
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings);
    ASSERT_EQ(h.folderPicker->requests.size(), 3u);
    EXPECT_EQ(h.folderPicker->requests.back().directory, folder);
}

TEST_F(AppModelHungFolderTest, AModelThatGoesWhileThePickersStartIsLookedForOpensNothing)
{
    h.watchFolderStore->folder = folder;
    AppModel& model = h.start();
    looks.answers = false;
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings);
    h.model.reset();
    h.loop.advance(kFolderLookPatience);
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_TRUE(h.folderPicker->requests.empty());
}

TEST_F(AppModelHungFolderTest, ARecordInASubfolderIsKeyedWithoutALookOnThisThreadAndByWhereItsFolderLeadsOnceAnswered)
{
    // The watched folder, a subfolder in it, and one that is a link out of it.
    const QString root = h.records.folder();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/sub")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Outside")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Outside"), root + QStringLiteral("/Shots/away")));
    h.watchFolderStore->folder = folder;
    AppModel& model = h.start();
    const QString canonical = model.watchFolderPaths()->canonical;
    const QString outside = QDir(root + QStringLiteral("/Outside")).canonicalPath();
    looks.answers = false;
    std::vector<ScreenshotItem> items = model.items();
    items.push_back(RecordBuilder().id(recordA).url(h.file(QStringLiteral("Shots/away/a.png"))));
    items.push_back(RecordBuilder().id(RecordBuilder::uuid(2)).url(h.file(QStringLiteral("Shots/sub/b.png"))));
    model.setItems(std::move(items));

    // Keyed at once as if no link lay below the folder; the folders are asked for on a worker.
    EXPECT_EQ(model.recordPathKey(h.file(QStringLiteral("Shots/away/a.png"))), canonical + QStringLiteral("/away/a.png"));
    EXPECT_TRUE(model.recordIndex().paths.contains(canonical + QStringLiteral("/sub/b.png")));
    h.loop.runUntilIdle();
    EXPECT_EQ(looks.stuck.pendingCount(), 1);
    EXPECT_TRUE(model.hasRecordIndexCache());

    // The answer: the link leads out of the folder, so that key, and the index with it, change.
    looks.answers = true;
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_FALSE(model.hasRecordIndexCache());
    EXPECT_EQ(model.recordPathKey(h.file(QStringLiteral("Shots/away/a.png"))), outside + QStringLiteral("/a.png"));
    EXPECT_EQ(model.recordIndex().paths.value(outside + QStringLiteral("/a.png")), recordA);
    EXPECT_FALSE(isInsideFolder(outside + QStringLiteral("/a.png"), model.watchFolderPaths()));
    EXPECT_EQ(model.recordIndex().paths.value(canonical + QStringLiteral("/sub/b.png")), RecordBuilder::uuid(2));
    // Known now: no look is asked again.
    h.loop.runUntilIdle();
    EXPECT_EQ(looks.stuck.pendingCount(), 0);
}

// ---- The records' bookmarks -----------------------------------------------------------------

#include "platform/FileSystemError.h"
#include "services/LiveFileOperations.h"
#include "support/ScreenshotFolder.h"

namespace {

// A started model watching "Shots", with one Saved record of a real file elsewhere: its own
// access is opened through its bookmark, and renames move the real file.
class AppModelHungBookmarkTest : public AppModelHungFolderTest {
protected:
    AppModel& started()
    {
        shot = elsewhere.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(8, 8));
        h.watchFolderStore->folder = folder;
        h.records.writeRecords({RecordBuilder().id(recordA).url(shot).state(ScreenshotItem::State::permanent)
                                    .fileIdentity(*FileIdentity::fromUrl(shot))
                                    .fileBookmark(FakeSecurityScopeAccess::bookmarkOf(shot))});
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.fileOperations->onMove = [](const QUrl& from, const QUrl& to) { LiveFileOperations().moveItem(from, to); };
        AppModelDependencies d = h.dependencies();
        d.fileIdentity = &FileIdentity::fromUrl;
        h.make(std::move(d));
        return h.start();
    }
    const ScreenshotItem& record() const { return h.model->items()[*h.model->indexOfItem(recordA)]; }
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }

    ScreenshotFolder elsewhere;
    QUrl shot;
};

} // namespace

// Renamed twice while the server that would make its bookmarks does not answer: both renames are
// done at once, the record keeps a bookmark meanwhile (saved as it is), the first bookmark, of a
// name the record no longer has, never lands, and the second lands when it comes, with the
// record's own access opened through it and then saved.
TEST_F(AppModelHungBookmarkTest, BookmarksOfARenamedRecordAreMadeOnAWorkerAndOnlyTheLatestLands)
{
    AppModel& model = started();
    ASSERT_EQ(model.itemAccess().value(recordA), shot);
    const QByteArray oldBookmark = FakeSecurityScopeAccess::bookmarkOf(shot);
    const int made = h.securityScope->bookmarksMade;
    const int resolved = h.securityScope->resolutionsAsked;
    looks.answers = false;

    std::vector<bool> answers;
    model.renameItem(recordA, QStringLiteral("First"), AppModel::ErrorScope::inbox, [&](bool kept) { answers.push_back(kept); });
    model.renameItem(recordA, QStringLiteral("Second"), AppModel::ErrorScope::inbox, [&](bool kept) { answers.push_back(kept); });
    // The moves themselves run on the model's workers, which answer here.
    h.settle();
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));

    const QUrl second = elsewhere.url(QStringLiteral("Second.png"));
    EXPECT_TRUE(QFile::exists(second.toLocalFile()));
    EXPECT_EQ(record().url, second);
    EXPECT_EQ(h.securityScope->bookmarksMade, made) << "no bookmark is made on the window's thread";
    EXPECT_EQ(h.securityScope->resolutionsAsked, resolved) << "none is resolved there either";
    EXPECT_EQ(record().fileBookmark, oldBookmark);
    // One worker holds the first make; the second waits behind it rather than take another.
    EXPECT_EQ(looks.stuck.pendingCount(), 1);
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(onDisk().front().url, second);
    EXPECT_EQ(onDisk().front().fileBookmark, oldBookmark);

    // The first answer comes: it is of "First.png", which the record no longer names.
    looks.stuck.runNext();
    h.loop.runUntilIdle();
    EXPECT_EQ(record().fileBookmark, oldBookmark);

    // The second make, and then the resolution of its bookmark, each on the worker in turn.
    looks.answers = true;
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_EQ(h.securityScope->bookmarksMade, made + 2);
    EXPECT_EQ(record().fileBookmark, FakeSecurityScopeAccess::bookmarkOf(second));
    EXPECT_EQ(model.itemAccess().value(recordA), second);
    EXPECT_EQ(h.securityScope->openAccesses(), 2) << "the folder's and the record's own";

    h.loop.advance(h.dependencies().saveCoalescingDelay);
    EXPECT_EQ(onDisk().front().fileBookmark, FakeSecurityScopeAccess::bookmarkOf(second));
}

// A resolution that comes after the record moved on is not used; one for the record as it is, is.
TEST_F(AppModelHungBookmarkTest, AnAccessResolvedForAPlaceTheRecordLeftIsNotOpened)
{
    AppModel& model = started();
    const QUrl other = elsewhere.url(QStringLiteral("Other.png"));
    looks.answers = false;
    model.openItemAccess(*model.indexOfItem(recordA), other);
    ASSERT_EQ(model.itemAccess().value(recordA), other);
    // Its own bookmark is resolved on the worker; meanwhile another place is known for it.
    model.openItemAccess(*model.indexOfItem(recordA), std::nullopt);
    ASSERT_EQ(looks.stuck.pendingCount(), 1);
    model.openItemAccess(*model.indexOfItem(recordA), other);

    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_EQ(model.itemAccess().value(recordA), other) << "the late answer is not opened over the later one";

    model.openItemAccess(*model.indexOfItem(recordA), std::nullopt);
    looks.stuck.runAll();
    h.loop.runUntilIdle();
    EXPECT_EQ(model.itemAccess().value(recordA), shot);
    EXPECT_EQ(h.securityScope->openAccesses(), 2);
}

// The chosen folder's reference is made on a worker too: one that never comes is a reference that
// could not be stored, said once the look's time is up; the folder watched before stays, and the
// answer, when it comes at last, changes nothing.
TEST_F(AppModelHungBookmarkTest, AChosenFolderWhoseReferenceNeverComesIsNotUsed)
{
    AppModel& model = started();
    const QUrl chosen = h.file(QStringLiteral("Chosen"));
    const std::size_t directories = h.monitor->directories.size();
    looks.answers = false;

    model.useWatchFolder(chosen, AppModel::ErrorScope::settings);
    EXPECT_FALSE(model.settingsError());
    EXPECT_EQ(model.watchFolderURL(), folder);

    h.loop.advance(kFolderLookPatience);
    ASSERT_TRUE(model.settingsError());
    EXPECT_EQ(model.settingsError()->title, QStringLiteral("Couldn’t Use Folder"));
    EXPECT_EQ(model.watchFolderURL(), folder);
    const ScopedError shown = *model.settingsError();

    looks.answers = true;
    looks.stuck.runAll();
    h.settle();
    EXPECT_EQ(model.watchFolderURL(), folder);
    EXPECT_EQ(h.monitor->directories.size(), directories);
    EXPECT_EQ(model.settingsError(), shown) << "said once";

    // Chosen again with the server answering: used.
    model.useWatchFolder(chosen, AppModel::ErrorScope::settings);
    h.settle();
    EXPECT_EQ(model.watchFolderURL(), chosen);
}

// The one who chose a folder (the Welcome window) hears of it once the chosen folder is in use,
// not when the picker closes: its reference and its look are made on workers after that.
TEST_F(AppModelHungFolderTest, TheChoiceIsToldOverOnceTheChosenFolderIsInUse)
{
    h.watchFolderStore->folder = folder;
    AppModel& model = h.start();
    const QUrl chosen = h.file(QStringLiteral("Chosen"));
    h.folderPicker->answer = chosen;
    int told = 0;
    std::optional<QUrl> watchedWhenTold;
    looks.answers = false;

    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] {
        ++told;
        watchedWhenTold = model.watchFolderURL();
    });
    h.loop.advance(kFolderLookPatience);
    ASSERT_EQ(h.folderPicker->requests.size(), 1u) << "the picker opened and closed with a folder";
    EXPECT_EQ(told, 0) << "its reference is still being made";

    looks.answers = true;
    looks.stuck.runAll();
    h.settle();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(watchedWhenTold, chosen);

    // A cancelled picker is over at once, with nothing changed.
    h.folderPicker->answer.reset();
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings, [&] { ++told; });
    h.settle();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(model.watchFolderURL(), chosen);
}

// ---- On a real FUSE volume whose server is stopped ----------------------------------------------

#include "platform/LiveBackgroundRunner.h"
#include "platform/MountTable.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/StoppableStickFixture.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/types.h>

namespace {

// The harness's dependencies on the real disk, with `folder` stored as the program stores it.
AppModelDependencies watchingOnDisk(ModelHarness& h, const QString& folder,
                                    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>())
{
    AppModelDependencies dependencies = h.diskDependencies(scope);
    dependencies.isVolumeMounted = &quillfern::isVolumeMounted;
    auto store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
    store->saveFolder(QUrl::fromLocalFile(folder));
    dependencies.watchFolderStore = store;
    return dependencies;
}

class AppModelHungFolderOnFuse : public StoppableStickFixture {
protected:
    void SetUp() override
    {
        StoppableStickFixture::SetUp();
        // Made on this thread, as the live dependencies make it, so that it listens for mount changes.
        (void)MountTable::shared();
    }
};

} // namespace

TEST_F(AppModelHungFolderOnFuse, ALaunchOnAStoppedServerNeverWaitsOnItAndCountsTheFolderAsNotConnected)
{
    ModelHarness h;
    LiveBackgroundRunner workers(2);
    h.folderLooks = &workers;
    AppModel& model = h.make(watchingOnDisk(h, shots));
    bool afterStart = false;

    // Resumed before anything else goes: the volume's unmount and the workers wait on the server.
    StoppedServer stopped = stopServer();
    ASSERT_TRUE(stopped.stopped());

    QElapsedTimer timer;
    timer.start();
    model.start();
    model.afterStart([&] { afterStart = true; });
    h.loop.advance(std::chrono::milliseconds(500));
    // The looks hang on workers; this thread went through the start and the launch's wait for them.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(afterStart);
    EXPECT_EQ(model.watchFolderURL(), QUrl::fromLocalFile(shots));
    // The watcher's look, stuck on the server as well, says so once its patience is over.
    EXPECT_NE(model.watcherStatus(), WatcherStatus::volumeNotConnected);
    h.monitor->reportStatus(WatcherStatus::volumeNotConnected);
    EXPECT_EQ(model.watcherStatus(), WatcherStatus::volumeNotConnected);

    // A retry while the server is still stopped does not wait either.
    timer.restart();
    model.applicationDidBecomeActive();
    EXPECT_LT(timer.elapsed(), 1000);

    // The server answers again: the workers stuck on it end.
    stopped.resume();
    EXPECT_TRUE(workers.finishForExit(std::chrono::seconds(10)));
}

// The records' bookmarks and a folder chosen on the stopped server: made and resolved on workers
// that wait for the server, while this thread goes on; what they answer once it is back lands.
TEST_F(AppModelHungFolderOnFuse, BookmarksAndAChosenFolderOnAStoppedServerNeverWaitOnIt)
{
    const QString& watched = shots;
    const QString other = stick.path(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(other));
    const QUrl shot = QUrl::fromLocalFile(other + QStringLiteral("/Shot.png"));
    ASSERT_TRUE(ScreenshotFolder::picture(8, 8).save(shot.toLocalFile()));

    ModelHarness h;
    LiveBackgroundRunner workers(2);
    h.folderLooks = &workers;
    auto scope = std::make_shared<LiveSecurityScopeAccess>();
    const AppModelDependencies dependencies = watchingOnDisk(h, watched, scope);
    const std::optional<QByteArray> storedFolder = h.preferences->bytesValue(kStagingFolderBookmarkKey);
    h.records.writeRecords({RecordBuilder().id(recordA).url(shot).state(ScreenshotItem::State::permanent)
                                .fileIdentity(*FileIdentity::fromUrl(shot)).fileBookmark(scope->makeBookmark(shot))});
    AppModel& model = h.make(dependencies);
    model.start();
    // The looks answer on the workers; the rest here, with the server still answering.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000
           && (model.watcherStatus() != WatcherStatus::watching || model.reconcileTask() || h.runner.pendingCount() > 0)) {
        h.settle();
        // The workers' answers come through the event loop.
        QEventLoop turn;
        QTimer::singleShot(50, &turn, &QEventLoop::quit);
        turn.exec();
    }
    ASSERT_EQ(model.watcherStatus(), WatcherStatus::watching);
    ASSERT_EQ(model.itemAccess().value(recordA), shot);

    StoppedServer stopped = stopServer(20);
    ASSERT_TRUE(stopped.stopped());

    QElapsedTimer timer;
    timer.start();
    model.refreshItemBookmark(*model.indexOfItem(recordA), std::nullopt);
    model.useWatchFolder(QUrl::fromLocalFile(other), AppModel::ErrorScope::settings);
    h.loop.advance(kFolderLookPatience);
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(model.settingsError());
    EXPECT_EQ(model.settingsError()->title, QStringLiteral("Couldn’t Use Folder"));
    EXPECT_EQ(model.watchFolderURL(), QUrl::fromLocalFile(watched));

    // The server answers again: the workers end, the chosen folder's late reference is not
    // stored, and the record's bookmark lands.
    stopped.resume();
    EXPECT_TRUE(workers.finishForExit(std::chrono::seconds(10)));
    QEventLoop answers;
    QTimer::singleShot(200, &answers, &QEventLoop::quit);
    answers.exec();
    h.loop.runUntilIdle();
    EXPECT_EQ(h.preferences->bytesValue(kStagingFolderBookmarkKey), storedFolder);
    EXPECT_EQ(model.watchFolderURL(), QUrl::fromLocalFile(watched));
    EXPECT_EQ(model.items().front().fileBookmark, scope->makeBookmark(shot));
}

TEST_F(AppModelHungFolderOnFuse, RecordsInASubfolderAndThePickerNeverWaitOnAStoppedServer)
{
    ASSERT_TRUE(QDir().mkpath(shots + QStringLiteral("/sub")));
    // Nothing of the volume's folders is to be left in the kernel's memory, so that every look at
    // them asks the server.
    if (!pluggedInAgain())
        return;
    const std::optional<QString> home = homeFolderOfCurrentUser();
    ASSERT_TRUE(home);

    ModelHarness h;
    LiveBackgroundRunner workers(2);
    h.folderLooks = &workers;
    const AppModelDependencies dependencies = watchingOnDisk(h, shots);
    const QUrl inSubfolder = QUrl::fromLocalFile(shots + QStringLiteral("/sub/a.png"));
    h.records.writeRecords({RecordBuilder().id(recordA).url(inSubfolder)});
    h.screenshotLocation->folder = QUrl::fromLocalFile(shots);
    AppModel& model = h.make(dependencies);

    StoppedServer stopped = stopServer();
    ASSERT_TRUE(stopped.stopped());
    model.start();
    h.loop.advance(kFolderLookPatience);
    // As the watcher's look, stuck on the server as well, says once its patience is over.
    h.monitor->reportStatus(WatcherStatus::volumeNotConnected);
    ASSERT_EQ(model.watcherStatus(), WatcherStatus::volumeNotConnected);

    // The record's key and the index of every record: formed on this thread, without the server.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(model.recordPathKey(inSubfolder), model.watchFolderPaths()->canonical + QStringLiteral("/sub/a.png"));
    EXPECT_EQ(model.recordIndex().paths.value(model.recordPathKey(inSubfolder)), recordA);
    h.loop.runUntilIdle();
    EXPECT_LT(timer.elapsed(), 1000);

    // Choose…: the picker opens at the home folder once the look's time is up.
    timer.restart();
    model.chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings);
    h.loop.advance(kFolderLookPatience);
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_EQ(h.folderPicker->requests.size(), 1u);
    EXPECT_EQ(h.folderPicker->requests.front().directory, QUrl::fromLocalFile(*home));

    stopped.resume();
    EXPECT_TRUE(workers.finishForExit(std::chrono::seconds(10)));
}

// A rename of a record whose file is on the stopped server: the move waits on a worker while
// this thread answers, and lands once the server continues.
TEST_F(AppModelHungFolderOnFuse, ARenameOnAStoppedServerLeavesTheWindowAnsweringAndLandsOnceItContinues)
{
    const QUrl shot = QUrl::fromLocalFile(shots + QStringLiteral("/Shot.png"));
    ASSERT_TRUE(ScreenshotFolder::picture(8, 8).save(shot.toLocalFile()));

    ModelHarness h;
    LiveBackgroundRunner workers(2);
    LiveBackgroundRunner looks(2);
    h.folderLooks = &looks;
    h.records.writeRecords({RecordBuilder().id(recordA).url(shot).state(ScreenshotItem::State::permanent)
                                .fileIdentity(*FileIdentity::fromUrl(shot))});
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    AppModelDependencies d = h.diskDependencies(h.securityScope);
    d.fileOperations = std::make_shared<LiveFileOperations>();
    AppModel::Runtime runtime = h.runtime();
    runtime.runner = &workers;
    h.model = std::make_unique<AppModel>(std::move(d), runtime);
    AppModel& model = *h.model;
    model.start();
    ASSERT_TRUE(h.turnWithRealLoopUntil([&] { return !model.reconcileTask(); }));

    std::optional<bool> kept;
    {
        // The watchdog resumes the server should this thread hang on it after all.
        StoppedServer stopped = stopServer(20);
        ASSERT_TRUE(stopped.stopped());
        QElapsedTimer timer;
        timer.start();
        model.renameItem(recordA, QStringLiteral("Receipt"), AppModel::ErrorScope::inbox, [&](bool answer) { kept = answer; });
        EXPECT_LT(timer.elapsed(), 1000) << "the window's thread asked and went on";
        // The window's thread answers: its loop turns while the worker waits on the server.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        EXPECT_TRUE(h.turnWithRealLoopUntil([&] { return turned; }, 2000));
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_FALSE(kept) << "the move waits for the server";
        EXPECT_EQ(model.items().front().url, shot);
    }
    // The server continues: the rename lands.
    ASSERT_TRUE(h.turnWithRealLoopUntil([&] { return kept.has_value(); }));
    h.loop.runUntilIdle();
    EXPECT_TRUE(*kept);
    const QUrl receipt = QUrl::fromLocalFile(shots + QStringLiteral("/Receipt.png"));
    EXPECT_EQ(model.items().front().url, receipt);
    EXPECT_TRUE(QFile::exists(receipt.toLocalFile()));
    EXPECT_FALSE(QFile::exists(shot.toLocalFile()));
    EXPECT_TRUE(workers.finishForExit(std::chrono::seconds(10)));
    EXPECT_TRUE(looks.finishForExit(std::chrono::seconds(10)));
}
