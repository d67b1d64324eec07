// Removing records, resolving prompts and making records permanent.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

// Each test gets a fresh harness and a started model over three records. a and b are the ones left
// in the prompt queue, as the first test asserts. c is temporary, with an expiry far beyond the
// test clock.
class AppModelRemovalTest : public ::testing::Test {
protected:
    AppModel& started()
    {
        // Popup auto-save is turned on so that records in the prompt queue carry countdowns in
        // popupAutoSaveScheduler, which the tests then check with remaining() and hasTask(). It is
        // set before h.start() so that the start reads it.
        h.preferences->setValue(QStringLiteral("quillfern.popup-autosave"), true);
        // The creation times are 1, 2 and 3 seconds. The expiry of 1e10 seconds is far ahead of
        // the test clock, so c's expiry is scheduled but never due during a test.
        h.records.writeRecords({RecordBuilder().id(a).url(h.file(QStringLiteral("a.png"))).createdAt(Date::fromUnixSeconds(1)),
                                RecordBuilder().id(b).url(h.file(QStringLiteral("b.png"))).createdAt(Date::fromUnixSeconds(2)),
                                RecordBuilder().id(c).url(h.file(QStringLiteral("c.png"))).createdAt(Date::fromUnixSeconds(3))
                                    .state(State::temporary).expiresAt(Date::fromUnixSeconds(1e10))});
        return h.start();
    }

    ModelHarness h;
    // Fixed ids 1, 2 and 3 from RecordBuilder::uuid, so that the assertions can name each record.
    const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2), c = RecordBuilder::uuid(3);
};

// Every per-record table the model keeps is filled for a, and some are also filled for c. Removing
// a must clear a from each table while leaving c's entries alone.
TEST_F(AppModelRemovalTest, ARemovedRecordLeavesNoTrace)
{
    AppModel& model = started();
    // This is a precondition of the test: a is at the head of the queue, so its removal also moves
    // the popup.
    ASSERT_EQ(model.promptQueue(), (std::vector<QUuid>{a, b}));
    // Everything the model can keep about a record.
    model.setSelectedItemIDs({a, c});
    model.setUnavailableItemIDs({a});
    model.setEvictedItemIDs({a, c});
    model.setICloudItemIDs({a});
    // Two recorded expiry failures for a. The refresh that follows raises a background issue from
    // them, so a's removal must clear that issue as well (see the backgroundIssue check after the
    // removal).
    ModelHarness::expirationFailures(model).insert(a, 2);
    model.refreshExpiryFailureIssue();
    ModelHarness::protectedItems(model).insert(a);
    ModelHarness::unreachableExpirations(model).insert(a, 1);
    model.expirationScheduler().expirations.insert(a, Date::fromUnixSeconds(1e10));
    // This opens one security-scope access for a's file. openBefore is taken after it, so the
    // check expecting openBefore - 1 proves that the removal closed exactly that one access.
    ASSERT_TRUE(model.beginItemAccess(a, h.file(QStringLiteral("a.png"))));
    model.setDownloadStates({{a, DownloadState::stalled}});
    const int openBefore = h.securityScope->openAccesses();

    model.removeRecords({a});

    EXPECT_FALSE(model.indexOfItem(a));
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{b});
    // With a gone, the popup moves on to b, the next record in the queue. b keeps its auto-save
    // countdown and a loses its own.
    EXPECT_EQ(h.presenter->visibleID, b);
    EXPECT_FALSE(model.popupAutoSaveScheduler().remaining(a));
    EXPECT_TRUE(model.popupAutoSaveScheduler().remaining(b));
    // c keeps its place in the selection and in the evicted set, which shows that the removal
    // takes out only the ids it was given.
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

// Two no-op calls come first: the empty set, and c, which was never queued. Neither may emit
// promptQueueChanged.
TEST_F(AppModelRemovalTest, ResolvingPromptsMovesThePopupOnlyWhenItsScreenshotIsResolved)
{
    AppModel& model = started();
    int queueWrites = 0;
    QObject::connect(&model, &AppModel::promptQueueChanged, [&] { ++queueWrites; });

    model.resolvePrompts({});
    model.resolvePrompts({c});
    EXPECT_EQ(queueWrites, 0);

    // Resolving b, which is queued but not shown, shrinks the queue. The popup stays on a, and
    // shown still holds a single entry, so a was not presented a second time.
    model.resolvePrompts({b});
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{a});
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{a});

    // Resolving the last queued record empties the queue, hides the popup and drops the last
    // auto-save countdown.
    model.resolvePrompts({a});
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_FALSE(h.presenter->visibleID);
    // The last countdown went with it.
    EXPECT_FALSE(model.popupAutoSaveScheduler().hasTask());
}

TEST_F(AppModelRemovalTest, MakingPermanentEndsTheExpiryAndItsFailure)
{
    AppModel& model = started();
    // c and b each get one expiry failure. After c becomes permanent only b's failure remains, so
    // the issue must report exactly 1.
    ModelHarness::expirationFailures(model).insert(c, 1);
    ModelHarness::expirationFailures(model).insert(b, 1);
    model.refreshExpiryFailureIssue();
    ASSERT_TRUE(model.expirationScheduler().expirations.contains(c));

    // makePermanent takes a position in the list, not an id, so the position is looked up first.
    model.makePermanent(*model.indexOfItem(c));

    const ScreenshotItem& item = model.items()[*model.indexOfItem(c)];
    EXPECT_EQ(item.state, State::permanent);
    EXPECT_FALSE(item.expiresAt);
    EXPECT_FALSE(model.expirationScheduler().expirations.contains(c));
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::expiredScreenshotsNotTrashed(1));
    // The prompt is the caller's business.
    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{a, b}));
}

// Neither an empty set nor an id that matches no record may announce a change through willChange,
// and all three records stay.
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

namespace quillfern {
namespace {

// The index as a build from the list makes it, field by field.
void expectIndexAsBuilt(AppModel& model)
{
    // A fresh index is built by appending each item in list order, with its path key and, when the
    // item has a file identity, that identity's file. The index the model kept through the removal
    // must match it in every field.
    RecordIndex built;
    for (const ScreenshotItem& item : model.items())
        built.append(item.id, model.recordPathKey(item.url), item.fileIdentity ? std::optional(item.fileIdentity->file) : std::nullopt);
    const RecordIndex& kept = model.recordIndex();
    EXPECT_EQ(kept.paths, built.paths);
    EXPECT_EQ(kept.inodes, built.inodes);
    EXPECT_EQ(kept.keyCounts, built.keyCounts);
    // Sizes are asserted first, so that the loop over the built index's keys also covers every key
    // in the kept index.
    ASSERT_EQ(kept.entries.size(), built.entries.size());
    for (auto entry = built.entries.cbegin(); entry != built.entries.cend(); ++entry) {
        ASSERT_TRUE(kept.entries.contains(entry.key()));
        EXPECT_EQ(kept.entries.value(entry.key()).key, entry->key);
        EXPECT_EQ(kept.entries.value(entry.key()).file, entry->file);
    }
}

// Many records removed at once, as a Trash or an expiry of thousands lands: the right records go,
// the others keep their order; the views hear which went and where they stood; the index is the
// one a build from the list makes; and the file written next is the list's own encoding, whatever
// runs the removal left.
TEST(AppModelRemovalOfMany, TheRightRecordsGoAndEverythingKeptFollows)
{
    // removed decides, from a position in the original list, whether that record goes. strangers
    // adds ids that match no record.
    struct Case {
        const char* name;
        std::function<bool(std::size_t)> removed;
        // Ids of no record are asked for too.
        bool strangers = false;
    };
    const std::size_t count = 300;
    // "every tenth" removes positions 4, 14, … 294, which is 30 records. "all but one" leaves only
    // position 7. "every third" removes 0, 3, … 297, which is 100 records, and also asks for two
    // random ids.
    const std::vector<Case> cases = {
        {"every tenth", [](std::size_t at) { return at % 10 == 4; }},
        {"a block in the middle", [](std::size_t at) { return at >= 100 && at < 180; }},
        {"the first and the last", [&](std::size_t at) { return at == 0 || at == count - 1; }},
        {"all but one", [](std::size_t at) { return at != 7; }},
        {"every third, with ids of no record", [](std::size_t at) { return at % 3 == 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        AppModel& model = h.start();
        std::vector<ScreenshotItem> records;
        for (std::size_t i = 0; i < count; ++i) {
            // Every 50th shares its path with the record before it, and every 7th its file number.
            const std::size_t name = i % 50 == 1 ? i - 1 : i;
            ScreenshotItem item = RecordBuilder().id(RecordBuilder::uuid(int(i) + 1)).url(h.file(QStringLiteral("%1.png").arg(name)));
            item.fileIdentity = FileIdentity{QStringLiteral("fake"), std::uint64_t(i % 7 == 0 ? 7 : 1000 + i), std::nullopt, 1};
            records.push_back(std::move(item));
        }
        // setItems is followed by a save and a read of the index, so that both exist before the
        // removal. The removal then has to keep them up to date rather than start from nothing.
        model.setItems(records);
        model.saveNow();
        (void)model.recordIndex();

        QSet<QUuid> ids;
        std::vector<QUuid> expectedIDs;
        std::vector<std::size_t> expectedPositions;
        std::vector<ScreenshotItem> left;
        // The expected ids and positions are collected in list order, and the positions are
        // indices into the list as it stood before the removal.
        for (std::size_t at = 0; at < count; ++at) {
            if (c.removed(at)) {
                ids.insert(records[at].id);
                expectedIDs.push_back(records[at].id);
                expectedPositions.push_back(at);
            } else {
                left.push_back(records[at]);
            }
        }
        // The random ids go only into the request and not into the expected lists, so itemsRemoved
        // must not report them.
        if (c.strangers) {
            ids.insert(QUuid::createUuid());
            ids.insert(QUuid::createUuid());
        }
        std::vector<QUuid> heardIDs;
        std::vector<std::size_t> heardPositions;
        int wholeChanges = 0;
        // The ids and positions from itemsRemoved are recorded. itemsChanged must fire exactly
        // once, however many separate runs the removal cut out.
        QObject::connect(&model, &AppModel::itemsRemoved, &model,
                         [&](const std::vector<QUuid>& removedIDs, const std::vector<std::size_t>& positions) {
                             heardIDs = removedIDs;
                             heardPositions = positions;
                         });
        QObject::connect(&model, &AppModel::itemsChanged, &model, [&] { ++wholeChanges; });

        model.removeRecords(ids);

        EXPECT_EQ(model.items(), left);
        EXPECT_EQ(heardIDs, expectedIDs);
        EXPECT_EQ(heardPositions, expectedPositions);
        EXPECT_EQ(wholeChanges, 1);
        // The pointer difference gives each kept record's new position in left. indexOfItem must
        // agree with it after the list closes up.
        for (const ScreenshotItem& item : left)
            EXPECT_EQ(model.indexOfItem(item.id), std::size_t(&item - left.data()));
        expectIndexAsBuilt(model);
        model.saveNow();
        h.settle();
        QFile written(h.recordPath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // After the save settles, the record file must be byte-for-byte the encoding of an
        // envelope holding 1 and the list that is left.
        EXPECT_EQ(written.readAll(), (ScreenshotRecordStore::Envelope{1, left}.encoded()));
    }
}

} // namespace
} // namespace quillfern
