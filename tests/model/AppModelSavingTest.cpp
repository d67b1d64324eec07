#include "model/AppModel.h"

#include "support/FileSizeLimit.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

std::vector<ScreenshotItem> recordsIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ScreenshotRecordStore::decode(file.readAll()).items;
}

class AppModelSavingTest : public ::testing::Test {
protected:
    bool written() const { return QFileInfo::exists(h.recordPath); }
    void forgetFile() const { QFile::remove(h.recordPath); }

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
    AppModel& model = h.make();
    model.flushPendingSave();
    EXPECT_FALSE(written());

    model.scheduleSave();
    h.loop.advance(300ms);
    model.flushPendingSave();
    EXPECT_TRUE(written());
    EXPECT_FALSE(model.saveTask());
}

TEST_F(AppModelSavingTest, AMissingFolderIsCreatedAndTheWholeListWritten)
{
    h.recordPath = h.records.folder() + QStringLiteral("/Quillfern/screenshots.json");
    AppModel& model = h.make();
    const std::vector<ScreenshotItem> items{RecordBuilder().id(RecordBuilder::uuid(1)).withEveryField(),
                                            RecordBuilder().id(RecordBuilder::uuid(2))};
    model.setItems(items);

    model.saveNow();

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
    }
    EXPECT_EQ(h.records.contents(), old);
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::recordsNotSaved());
    EXPECT_EQ(QDir(h.records.folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("screenshots.json")});

    model.saveNow();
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

    EXPECT_FALSE(model->recordsReadOnly());
    EXPECT_FALSE(model->backgroundIssue());
    const QStringList backups = h.records.backups();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.front().contains(QStringLiteral(".backup-")));
    EXPECT_EQ(h.records.backupContents(backups.front()), damaged);
    EXPECT_EQ(recordsIn(h.recordPath), model->items());
}

TEST_F(AppModelReadOnlyTest, DismissingWhenTheFileIsGoneWritesANewOneWithoutBackup)
{
    forgetFile();
    model->dismissBackgroundIssue();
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
    EXPECT_EQ(model.expirationScheduler().expirations, (QHash<QUuid, Date>{{a, h.clock.now()}, {b, h.clock.now()}}));
    EXPECT_FALSE(written());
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

} // namespace
} // namespace quillfern
