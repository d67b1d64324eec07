#include "model/AppModel.h"

#include "support/FileSizeLimit.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileWrites.h"
#include "support/ScopedMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::RecordFileWrites;

std::vector<ScreenshotItem> recordsIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ScreenshotRecordStore::decode(file.readAll()).items;
}

class AppModelSavingTest : public ::testing::Test {
protected:
    // The writer's work waits for the test, as a worker's would.
    AppModelSavingTest() { h.recordsWriter = &h.runner; }

    // What the writer has put on disk once the work handed to it has run.
    bool written()
    {
        h.settle();
        return QFileInfo::exists(h.recordPath);
    }
    void forgetFile() const { QFile::remove(h.recordPath); }
    // The model with a quit that waits for the whole file (up to the quit's limit) before it
    // writes the changes into the journal, as on a disk that keeps up; the program's quit writes
    // the journal at once. These tests follow the whole write through the quit.
    AppModel& makeWaitingForTheWholeFileAtQuit()
    {
        AppModelDependencies dependencies = h.dependencies();
        dependencies.saveJournalAfter = dependencies.saveFinishLimit;
        return h.make(std::move(dependencies));
    }

    ModelHarness h;
};

TEST_F(AppModelSavingTest, RequestsWithinTheDelayGiveOneWrite)
{
    AppModel& model = h.make();
    model.scheduleSave();
    h.loop.advance(200ms);
    model.scheduleSave();
    h.loop.advance(549ms);
    EXPECT_FALSE(written());

    h.loop.advance(1ms);
    EXPECT_TRUE(written());
    EXPECT_FALSE(model.saveTask());

    forgetFile();
    h.loop.advance(5s);
    EXPECT_FALSE(written());
}

TEST_F(AppModelSavingTest, AnImmediateSaveAbsorbsAWaitingOne)
{
    AppModel& model = h.make();
    model.scheduleSave();
    h.loop.advance(100ms);

    model.saveNow();
    EXPECT_TRUE(written());
    EXPECT_FALSE(model.saveTask());

    forgetFile();
    h.loop.advance(5s);
    EXPECT_FALSE(written());
}

TEST_F(AppModelSavingTest, TheFlushWritesOnlyAWaitingSave)
{
    AppModel& model = makeWaitingForTheWholeFileAtQuit();
    model.flushPendingSave();
    EXPECT_FALSE(written());

    model.scheduleSave();
    h.loop.advance(300ms);
    model.flushPendingSave();
    EXPECT_TRUE(written());
    EXPECT_FALSE(model.saveTask());
}

// A removal of thousands of scattered records leaves the writer's copy of almost every record to
// be made again, which the save does over several turns before it writes: whatever happens in
// those turns, the list that lands is the latest, and a quit among them writes it at once.
TEST(AppModelSavingOfManyTest, ASaveAfterThousandsChangedWritesTheLatestListWhateverComesBetween)
{
    enum class Meanwhile { nothing, aRecordChanges, quit };
    const struct {
        const char* name;
        Meanwhile meanwhile;
    } cases[] = {
        {"the turns run", Meanwhile::nothing},
        {"a record changes between two turns", Meanwhile::aRecordChanges},
        {"the program quits after one turn", Meanwhile::quit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness harness;
        harness.recordsWriter = &harness.runner;
        // The quit here follows the whole write, as on a disk that keeps up (the program's own
        // quit writes the journal first).
        AppModelDependencies dependencies = harness.dependencies();
        dependencies.saveJournalAfter = dependencies.saveFinishLimit;
        AppModel& model = harness.make(std::move(dependencies));
        std::vector<ScreenshotItem> records;
        for (int i = 0; i < 12000; ++i)
            records.push_back(RecordBuilder().id(RecordBuilder::uuid(i + 1)).url(harness.file(QStringLiteral("%1.png").arg(i))));
        model.setItems(records);
        model.saveNow();
        harness.settle();
        ASSERT_EQ(recordsIn(harness.recordPath).size(), records.size());

        QSet<QUuid> gone;
        for (std::size_t at = 3; at < records.size(); at += 10)
            gone.insert(records[at].id);
        model.removeRecords(gone);
        model.saveNow();
        harness.loop.runOneTurn();
        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::aRecordChanges: {
            ScreenshotItem renamed = model.items()[5000];
            renamed.url = harness.file(QStringLiteral("renamed.png"));
            model.setItem(5000, std::move(renamed));
            model.saveNow();
            break;
        }
        case Meanwhile::quit:
            EXPECT_EQ(model.flushPendingSave(), std::nullopt);
            EXPECT_EQ(recordsIn(harness.recordPath), model.items());
            break;
        }
        harness.settle();
        EXPECT_EQ(recordsIn(harness.recordPath), model.items());
        EXPECT_EQ(model.items().size(), records.size() - std::size_t(gone.size()));
    }
}

TEST_F(AppModelSavingTest, AMissingFolderIsCreatedAndTheWholeListWritten)
{
    h.recordPath = h.records.folder() + QStringLiteral("/Quillfern/screenshots.json");
    AppModel& model = h.make();
    const std::vector<ScreenshotItem> items{RecordBuilder().id(RecordBuilder::uuid(1)).withEveryField(),
                                            RecordBuilder().id(RecordBuilder::uuid(2))};
    model.setItems(items);

    model.saveNow();
    h.settle();

    EXPECT_EQ(recordsIn(h.recordPath), items);
    QFile file(h.recordPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), (ScreenshotRecordStore::Envelope{1, items}.encoded()));
    EXPECT_EQ(QDir(h.records.folder() + QStringLiteral("/Quillfern")).entryList(QDir::Files),
              QStringList{QStringLiteral("screenshots.json")});
}

TEST_F(AppModelSavingTest, AFailedWriteKeepsTheOldFileAndTheNextSaveClearsTheBanner)
{
    const std::vector<ScreenshotItem> before{RecordBuilder().id(RecordBuilder::uuid(1))};
    h.records.writeRecords(before);
    const QByteArray old = h.records.contents();
    AppModel& model = h.make();
    model.setBackgroundIssue(BackgroundIssue::expiredScreenshotsNotTrashed(2));
    std::vector<ScreenshotItem> more = before;
    for (unsigned n = 2; n < 40; ++n)
        more.push_back(RecordBuilder().id(RecordBuilder::uuid(n)).withEveryField());
    model.setItems(more);

    {
        // The disk fills up halfway through the new list.
        const FileSizeLimit full(rlim_t(old.size() + 100));
        model.saveNow();
        h.settle();
    }
    EXPECT_EQ(h.records.contents(), old);
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::recordsNotSaved());
    EXPECT_EQ(QDir(h.records.folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("screenshots.json")});

    model.saveNow();
    h.settle();
    EXPECT_EQ(recordsIn(h.recordPath), more);
    // The expiry banner it replaced does not come back by itself.
    EXPECT_FALSE(model.backgroundIssue());
}

TEST_F(AppModelSavingTest, AFolderThatCannotBeMadeIsReported)
{
    QFile blocker(h.records.folder() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    h.recordPath = blocker.fileName() + QStringLiteral("/screenshots.json");
    AppModel& model = h.make();
    model.setBackgroundIssue(BackgroundIssue::automaticRenameFailed());

    model.saveNow();
    h.settle();
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::recordsNotSaved());
}

TEST_F(AppModelSavingTest, ASuccessfulSaveLeavesOtherBannersAlone)
{
    AppModel& model = h.make();
    model.setBackgroundIssue(BackgroundIssue::automaticExtractionFailed());
    model.saveNow();
    EXPECT_TRUE(written());
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::automaticExtractionFailed());
}

// A damaged record file (one record that does not decode) that could not be backed up.
class AppModelReadOnlyTest : public AppModelSavingTest {
protected:
    void SetUp() override
    {
        const QByteArray one = ScreenshotRecordStore::Envelope{1, {RecordBuilder().id(RecordBuilder::uuid(1))}}.encoded();
        damaged = one.left(one.lastIndexOf(']')) + ",{\"broken\":true}]}";
        h.records.write(damaged);
        h.backupsFail = true;
        model = &h.make();
        ASSERT_TRUE(model->recordsReadOnly());
        model->setItems({RecordBuilder().id(RecordBuilder::uuid(2)), RecordBuilder().id(RecordBuilder::uuid(3))});
    }

    QByteArray damaged;
    AppModel* model = nullptr;
};

TEST_F(AppModelReadOnlyTest, SavesLeaveTheFileAsItWasAndPutTheBannerBack)
{
    for (int decision = 0; decision < 3; ++decision) {
        model->setBackgroundIssue(std::nullopt);
        model->saveNow();
        EXPECT_EQ(model->backgroundIssue(), BackgroundIssue::recordsReadOnly());
    }
    model->scheduleSave();
    h.loop.advance(1s);
    EXPECT_EQ(h.records.contents(), damaged);
    EXPECT_TRUE(h.records.backups().isEmpty());
}

TEST_F(AppModelReadOnlyTest, DismissingAfterFreeingSpaceBacksUpThenWrites)
{
    h.backupsFail = false;
    model->dismissBackgroundIssue();
    h.settle();

    EXPECT_FALSE(model->recordsReadOnly());
    EXPECT_FALSE(model->backgroundIssue());
    const QStringList backups = h.records.backups();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.front().contains(QStringLiteral(".backup-")));
    EXPECT_EQ(h.records.backupContents(backups.front()), damaged);
    EXPECT_EQ(recordsIn(h.recordPath), model->items());
}

// The backup is a copy of the whole file: it waits for the writer's runner, the banner stays up
// meanwhile, and dismissing again does not ask for a second one.
TEST_F(AppModelReadOnlyTest, TheBackupRunsOnTheWritersRunnerOnce)
{
    h.backupsFail = false;
    model->dismissBackgroundIssue();
    h.loop.runUntilIdle();
    model->dismissBackgroundIssue();
    h.loop.runUntilIdle();

    EXPECT_TRUE(h.records.backups().isEmpty());
    EXPECT_TRUE(model->recordsReadOnly());
    EXPECT_EQ(model->backgroundIssue(), BackgroundIssue::recordsReadOnly());
    EXPECT_EQ(h.records.contents(), damaged);

    h.settle();
    EXPECT_EQ(h.records.backups().size(), 1);
    EXPECT_FALSE(model->recordsReadOnly());
    EXPECT_FALSE(model->backgroundIssue());
    EXPECT_EQ(recordsIn(h.recordPath), model->items());
}

TEST_F(AppModelReadOnlyTest, DismissingWhenTheFileIsGoneWritesANewOneWithoutBackup)
{
    forgetFile();
    model->dismissBackgroundIssue();
    h.settle();
    EXPECT_FALSE(model->recordsReadOnly());
    EXPECT_FALSE(model->backgroundIssue());
    EXPECT_TRUE(h.records.backups().isEmpty());
    EXPECT_EQ(recordsIn(h.recordPath), model->items());
}

TEST_F(AppModelReadOnlyTest, ABackupFailingAgainChangesNothing)
{
    model->dismissBackgroundIssue();
    EXPECT_TRUE(model->recordsReadOnly());
    EXPECT_EQ(model->backgroundIssue(), BackgroundIssue::recordsReadOnly());
    EXPECT_EQ(h.records.contents(), damaged);
    EXPECT_TRUE(h.records.backups().isEmpty());
}

TEST_F(AppModelSavingTest, DismissingTheOtherBannersOnlyClearsThem)
{
    AppModel& model = h.make();
    for (const std::optional<BackgroundIssue>& issue :
         {std::optional<BackgroundIssue>(), std::optional(BackgroundIssue::automaticRenameFailed()),
          std::optional(BackgroundIssue::automaticExtractionFailed()), std::optional(BackgroundIssue::recordsNotSaved())}) {
        model.setBackgroundIssue(issue);
        model.dismissBackgroundIssue();
        EXPECT_FALSE(model.backgroundIssue());
    }
    EXPECT_FALSE(written());
    EXPECT_TRUE(h.records.backups().isEmpty());
}

TEST_F(AppModelSavingTest, DismissingTheExpiryBannerRetriesEveryFailedExpiryAtOnce)
{
    const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2);
    AppModel& model = h.start();
    ModelHarness::expirationFailures(model) = {{a, 3}, {b, 8}};
    model.refreshExpiryFailureIssue();
    h.loop.advance(10s);

    model.dismissBackgroundIssue();

    EXPECT_FALSE(model.backgroundIssue());
    EXPECT_EQ(model.expirationFailures(), (QHash<QUuid, std::int64_t>{{a, 0}, {b, 0}}));
    EXPECT_EQ(model.expirationScheduler().expirations, (ExpiryTable{{a, h.clock.now()}, {b, h.clock.now()}}));
    // Nothing was handed to the writer.
    EXPECT_FALSE(model.recordsWriter().isBusy());
    EXPECT_FALSE(QFileInfo::exists(h.recordPath));
    h.loop.runUntilIdle();
    // Both were handed back to the model at once.
    EXPECT_TRUE(model.expirationScheduler().expirations.isEmpty());
}

TEST_F(AppModelSavingTest, TheExpiryBannerFollowsTheFailures)
{
    struct Case {
        std::optional<BackgroundIssue> shown;
        bool failures;
        std::optional<BackgroundIssue> after;
    };
    const auto expired = BackgroundIssue::expiredScreenshotsNotTrashed(2);
    const auto stale = BackgroundIssue::expiredScreenshotsNotTrashed(5);
    const Case cases[] = {
        {std::nullopt, true, expired},
        {stale, true, expired},
        {BackgroundIssue::automaticRenameFailed(), true, expired},
        {BackgroundIssue::recordsNotSaved(), true, expired},
        {BackgroundIssue::recordsReadOnly(), true, expired},
        {std::nullopt, false, std::nullopt},
        {stale, false, std::nullopt},
        {BackgroundIssue::automaticRenameFailed(), false, BackgroundIssue::automaticRenameFailed()},
        {BackgroundIssue::automaticExtractionFailed(), false, BackgroundIssue::automaticExtractionFailed()},
        {BackgroundIssue::recordsNotSaved(), false, BackgroundIssue::recordsNotSaved()},
        {BackgroundIssue::recordsReadOnly(), false, BackgroundIssue::recordsReadOnly()},
    };
    AppModel& model = h.make();
    for (const Case& c : cases) {
        model.setBackgroundIssue(c.shown);
        ModelHarness::expirationFailures(model).clear();
        if (c.failures)
            ModelHarness::expirationFailures(model) = {{RecordBuilder::uuid(1), 1}, {RecordBuilder::uuid(2), 6}};
        int assignments = 0;
        const auto counting = QObject::connect(&model, &AppModel::backgroundIssueChanged, &model, [&] { ++assignments; });

        model.refreshExpiryFailureIssue();

        EXPECT_EQ(model.backgroundIssue(), c.after) << c.failures << (c.shown ? int(c.shown->kind) : -1);
        // Set again even when it is shown already.
        if (c.failures) {
            EXPECT_EQ(assignments, 1);
        }
        QObject::disconnect(counting);
    }
}


// ---- The writer: order, a failed write written again, quit ---------------------------------------

TEST_F(AppModelSavingTest, SavesKeepTheirOrderAndTheLastWinsUnderABurst)
{
    AppModel& model = h.make();
    RecordFileWrites writes(h.recordPath);
    std::vector<ScreenshotItem> items;
    for (unsigned n = 1; n <= 20; ++n) {
        items.insert(items.begin(), RecordBuilder().id(RecordBuilder::uuid(n)));
        model.setItems(items);
        model.saveNow();
        // The first write is under way; every later decision joins the one waiting.
        EXPECT_EQ(h.runner.pendingCount(), 1);
    }
    h.settle();
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(recordsIn(h.recordPath), items);
    EXPECT_FALSE(model.backgroundIssue());
}

TEST_F(AppModelSavingTest, AFailedSaveIsWrittenAgainAtQuitOnceTheDiskHasRoom)
{
    h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1))});
    const QByteArray old = h.records.contents();
    AppModel& model = makeWaitingForTheWholeFileAtQuit();
    std::vector<ScreenshotItem> items = model.items();
    for (unsigned n = 2; n < 40; ++n)
        items.push_back(RecordBuilder().id(RecordBuilder::uuid(n)).withEveryField());
    model.setItems(items);
    {
        const FileSizeLimit full(rlim_t(old.size() + 100));
        model.saveNow();
        h.settle();
    }
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::recordsNotSaved());
    EXPECT_TRUE(model.hasUnsavedRecords());
    EXPECT_EQ(h.records.contents(), old);

    // No change came since, and quit writes the list all the same.
    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    EXPECT_EQ(recordsIn(h.recordPath), items);
    EXPECT_FALSE(model.hasUnsavedRecords());
    EXPECT_FALSE(model.backgroundIssue());
}

// The data folder on a volume that fills up: nothing but the passing time comes to write the list
// again, and once the disk has room it is written within the longest wait between tries.
TEST_F(AppModelSavingTest, AFailedSaveIsTriedAgainUntilTheDiskHasRoom)
{
    const QTemporaryDir scratch;
    const QString volume = scratch.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(volume));
    const testing::ScopedMount mount = testing::ScopedMount::tmpfs(volume);
    if (!mount.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << mount.error().toStdString() << "); run as root to try it";
    h.recordPath = volume + QStringLiteral("/Quillfern/screenshots.json");
    AppModel& model = h.make();
    model.setItems({RecordBuilder().id(RecordBuilder::uuid(1))});
    model.saveNow();
    h.settle();
    ASSERT_FALSE(model.hasUnsavedRecords());
    const QByteArray written = [&] {
        QFile file(h.recordPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // Another program fills the volume.
    const QString fillerPath = volume + QStringLiteral("/filler");
    {
        QFile filler(fillerPath);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 16, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    std::vector<ScreenshotItem> items = model.items();
    for (unsigned n = 2; n < 40; ++n)
        items.push_back(RecordBuilder().id(RecordBuilder::uuid(n)).withEveryField());
    model.setItems(items);
    model.saveNow();
    h.settle();
    ASSERT_TRUE(model.hasUnsavedRecords());
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::recordsNotSaved());

    // While the disk stays full the tries fail quietly: the old file stays whole, the banner stays.
    for (int second = 0; second < 90; ++second) {
        h.loop.advance(1s);
        h.settle();
    }
    EXPECT_TRUE(model.hasUnsavedRecords());
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::recordsNotSaved());
    QFile file(h.recordPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
    file.close();

    // Room again; no change, banner button or quit comes.
    ASSERT_TRUE(QFile::remove(fillerPath));
    for (int second = 0; second < 30 && model.hasUnsavedRecords(); ++second) {
        h.loop.advance(1s);
        h.settle();
    }
    EXPECT_FALSE(model.hasUnsavedRecords());
    EXPECT_EQ(recordsIn(h.recordPath), items);
    EXPECT_FALSE(model.backgroundIssue());
    // Nothing more is tried once the list is on disk.
    EXPECT_FALSE(model.saveRetryTask());
}

TEST_F(AppModelSavingTest, QuitSaysSoWhenTheLastWriteStillFails)
{
    AppModel& model = makeWaitingForTheWholeFileAtQuit();
    model.setItems({RecordBuilder().id(RecordBuilder::uuid(1)).withEveryField()});
    const FileSizeLimit full(rlim_t(10));
    model.saveNow();
    h.settle();
    ASSERT_TRUE(model.hasUnsavedRecords());

    const std::optional<QString> failure = model.flushPendingSave();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(h.recordPath)) << failure->toStdString();
    EXPECT_TRUE(model.hasUnsavedRecords());
}

TEST_F(AppModelSavingTest, DismissingTheNotSavedBannerWritesAgain)
{
    AppModel& model = h.make();
    model.setItems({RecordBuilder().id(RecordBuilder::uuid(1))});
    {
        const FileSizeLimit full(rlim_t(10));
        model.saveNow();
        h.settle();
    }
    ASSERT_EQ(model.backgroundIssue(), BackgroundIssue::recordsNotSaved());

    model.dismissBackgroundIssue();
    EXPECT_FALSE(model.backgroundIssue());
    h.settle();
    EXPECT_EQ(recordsIn(h.recordPath), model.items());
    EXPECT_FALSE(model.hasUnsavedRecords());
}

TEST_F(AppModelSavingTest, QuitWaitsForTheWriter)
{
    AppModel& model = makeWaitingForTheWholeFileAtQuit();
    const std::vector<ScreenshotItem> first{RecordBuilder().id(RecordBuilder::uuid(1))};
    model.setItems(first);
    model.saveNow();
    std::vector<ScreenshotItem> second = first;
    second.push_back(RecordBuilder().id(RecordBuilder::uuid(2)));
    model.setItems(second);
    model.scheduleSave();
    // One write handed to a worker that has not run it, and a coalesced save waiting.
    ASSERT_EQ(h.runner.pendingCount(), 1);

    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    EXPECT_EQ(recordsIn(h.recordPath), second);
    EXPECT_FALSE(model.saveTask());
    EXPECT_FALSE(model.recordsWriter().isBusy());
}

// At quit, a newer list takes the place of an older one whose write is handed to the worker: the
// file is written once, with the newest list, and the worker's later turn writes nothing and
// leaves nothing beside it.
TEST_F(AppModelSavingTest, QuitWritesOnlyTheNewestListWhenAnOlderOneIsUnderWay)
{
    AppModel& model = makeWaitingForTheWholeFileAtQuit();
    const std::vector<ScreenshotItem> first{RecordBuilder().id(RecordBuilder::uuid(1))};
    model.setItems(first);
    model.saveNow();
    h.settle();
    RecordFileWrites writes(h.recordPath);
    std::vector<ScreenshotItem> kept = first;
    kept[0].state = ScreenshotItem::State::permanent;
    model.setItems(kept);
    model.saveNow();
    std::vector<ScreenshotItem> described = kept;
    described[0].imageDescription = QStringLiteral("A terminal window.");
    model.setItems(described);
    model.scheduleSave();
    ASSERT_EQ(h.runner.pendingCount(), 1);

    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(recordsIn(h.recordPath), described);
    EXPECT_FALSE(model.hasUnsavedRecords());
    EXPECT_FALSE(model.backgroundIssue());

    h.settle();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(recordsIn(h.recordPath), described);
    EXPECT_EQ(QDir(QFileInfo(h.recordPath).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(h.recordPath).fileName()});
    EXPECT_FALSE(model.backgroundIssue());
}

// Screenshots the watcher saw arrive and had not handed over when the program quit are written
// beside the records, also when nothing else waited to be saved, and the next run gives them back
// to its watcher before pointing it at the folder.
TEST_F(AppModelSavingTest, ScreenshotsSeenArrivingAtQuitAreWrittenDownAndGivenToTheNextRunsWatcher)
{
    AppModel& model = makeWaitingForTheWholeFileAtQuit();
    std::vector<SeenArrival> seen{
        {QStringLiteral("/shots/Screenshot 1.png"), Date{800'000'000.25}, false},
        {QStringLiteral("/shots/Copied in.png"), Date{800'000'001.5}, true},
    };
    h.monitor->unrecorded = seen;
    // One more handed over by the watcher, its file still being looked at when the quit comes.
    h.monitor->afterReport = {};
    h.monitor->reportScreenshot(QUrl::fromLocalFile(QStringLiteral("/shots/Handed over.png")));
    ASSERT_TRUE(model.arrivalsPending());
    std::vector<SeenArrival> written = seen;
    written.push_back({QStringLiteral("/shots/Handed over.png"), h.clock.now(), false});
    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    QFile file(h.recordPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ScreenshotRecordStore::decode(file.readAll()).arrivals, written);
    seen = written;

    h.monitor->unrecorded.clear();
    h.model.reset();
    AppModel& next = h.make();
    EXPECT_EQ(h.monitor->carried, seen);
    EXPECT_TRUE(h.monitor->directories.empty());
    next.start();
    EXPECT_EQ(h.monitor->directories.size(), 1u);
    // Once recorded, they are no longer written down.
    next.saveNow();
    h.settle();
    EXPECT_TRUE(h.dependencies().recordStore->load().arrivals.empty());
}

// ---- Records read in the background ---------------------------------------------------------------

TEST_F(AppModelSavingTest, RecordsReadInTheBackgroundAreNeverOverwrittenBeforeTheyArriveAndThenStartTheModel)
{
    const std::vector<ScreenshotItem> stored{RecordBuilder().id(RecordBuilder::uuid(1)),
                                             RecordBuilder().id(RecordBuilder::uuid(2))};
    h.records.writeRecords(stored);
    const QByteArray bytes = h.records.contents();
    h.model = std::make_unique<AppModel>(h.dependencies(), h.runtime(), nullptr, AppModel::RecordLoading::inBackground);
    AppModel& model = *h.model;
    EXPECT_FALSE(model.recordsLoaded());
    EXPECT_TRUE(model.items().empty());

    // Nothing the program does before the list arrives writes an empty list over the file.
    model.saveNow();
    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    int started = 0;
    model.afterStart([&] { ++started; });
    model.start();
    EXPECT_FALSE(model.didStart());
    EXPECT_EQ(started, 0);
    EXPECT_EQ(h.records.contents(), bytes);

    h.settle();
    EXPECT_TRUE(model.recordsLoaded());
    ASSERT_EQ(model.items().size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(model.items()[i].id, stored[i].id);
    EXPECT_TRUE(model.didStart());
    EXPECT_EQ(started, 1);
}

} // namespace
} // namespace quillfern
