// Removing records, resolving prompts and making records permanent.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

class AppModelRemovalTest : public ::testing::Test {
protected:
    AppModel& started()
    {
        h.preferences->setValue(QStringLiteral("quillfern.popup-autosave"), true);
        h.records.writeRecords({RecordBuilder().id(a).url(h.file(QStringLiteral("a.png"))).createdAt(Date::fromUnixSeconds(1)),
                                RecordBuilder().id(b).url(h.file(QStringLiteral("b.png"))).createdAt(Date::fromUnixSeconds(2)),
                                RecordBuilder().id(c).url(h.file(QStringLiteral("c.png"))).createdAt(Date::fromUnixSeconds(3))
                                    .state(State::temporary).expiresAt(Date::fromUnixSeconds(1e10))});
        return h.start();
    }

    ModelHarness h;
    const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2), c = RecordBuilder::uuid(3);
};

TEST_F(AppModelRemovalTest, ARemovedRecordLeavesNoTrace)
{
    AppModel& model = started();
    ASSERT_EQ(model.promptQueue(), (std::vector<QUuid>{a, b}));
    // Everything the model can keep about a record.
    model.setSelectedItemIDs({a, c});
    model.setUnavailableItemIDs({a});
    model.setEvictedItemIDs({a, c});
    model.setICloudItemIDs({a});
    ModelHarness::expirationFailures(model).insert(a, 2);
    model.refreshExpiryFailureIssue();
    ModelHarness::protectedItems(model).insert(a);
    ModelHarness::unreachableExpirations(model).insert(a, 1);
    model.expirationScheduler().expirations.insert(a, Date::fromUnixSeconds(1e10));
    ASSERT_TRUE(model.beginItemAccess(a, h.file(QStringLiteral("a.png"))));
    model.setDownloadStates({{a, DownloadState::stalled}});
    const int openBefore = h.securityScope->openAccesses();

    model.removeRecords({a});

    EXPECT_FALSE(model.indexOfItem(a));
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{b});
    EXPECT_EQ(h.presenter->visibleID, b);
    EXPECT_FALSE(model.popupAutoSaveScheduler().remaining(a));
    EXPECT_TRUE(model.popupAutoSaveScheduler().remaining(b));
    EXPECT_EQ(model.selectedItemIDs(), QSet<QUuid>{c});
    EXPECT_TRUE(model.unavailableItemIDs().isEmpty());
    EXPECT_EQ(model.evictedItemIDs(), QSet<QUuid>{c});
    EXPECT_TRUE(model.iCloudItemIDs().isEmpty());
    EXPECT_TRUE(model.expirationFailures().isEmpty());
    EXPECT_FALSE(model.backgroundIssue());
    EXPECT_FALSE(ModelHarness::protectedItems(model).contains(a));
    EXPECT_FALSE(model.unreachableExpirations().contains(a));
    EXPECT_FALSE(model.expirationScheduler().expirations.contains(a));
    EXPECT_FALSE(model.itemAccess().contains(a));
    EXPECT_EQ(h.securityScope->openAccesses(), openBefore - 1);
    EXPECT_FALSE(model.downloadStates().contains(a));
    EXPECT_FALSE(model.analysisTasks().contains(a));
    EXPECT_FALSE(model.analysisGenerations().contains(a));
    EXPECT_FALSE(model.analyzingIDs().contains(a));
    EXPECT_FALSE(model.recordIndex().paths.values().contains(a));
}

TEST_F(AppModelRemovalTest, ResolvingPromptsMovesThePopupOnlyWhenItsScreenshotIsResolved)
{
    AppModel& model = started();
    int queueWrites = 0;
    QObject::connect(&model, &AppModel::promptQueueChanged, [&] { ++queueWrites; });

    model.resolvePrompts({});
    model.resolvePrompts({c});
    EXPECT_EQ(queueWrites, 0);

    model.resolvePrompts({b});
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{a});
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{a});

    model.resolvePrompts({a});
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_FALSE(h.presenter->visibleID);
    // The last countdown went with it.
    EXPECT_FALSE(model.popupAutoSaveScheduler().hasTask());
}

TEST_F(AppModelRemovalTest, MakingPermanentEndsTheExpiryAndItsFailure)
{
    AppModel& model = started();
    ModelHarness::expirationFailures(model).insert(c, 1);
    ModelHarness::expirationFailures(model).insert(b, 1);
    model.refreshExpiryFailureIssue();
    ASSERT_TRUE(model.expirationScheduler().expirations.contains(c));

    model.makePermanent(*model.indexOfItem(c));

    const ScreenshotItem& item = model.items()[*model.indexOfItem(c)];
    EXPECT_EQ(item.state, State::permanent);
    EXPECT_FALSE(item.expiresAt);
    EXPECT_FALSE(model.expirationScheduler().expirations.contains(c));
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::expiredScreenshotsNotTrashed(1));
    // The prompt is the caller's business.
    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{a, b}));
}

TEST_F(AppModelRemovalTest, AnEmptySetChangesNothing)
{
    AppModel& model = started();
    int changes = 0;
    QObject::connect(&model, &AppModel::willChange, [&] { ++changes; });
    model.removeRecords({});
    model.removeRecords({RecordBuilder::uuid(99)});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.items().size(), 3u);
}

} // namespace
} // namespace quillfern
