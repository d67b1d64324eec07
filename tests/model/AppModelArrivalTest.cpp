// Arrival of screenshots: known paths, moved files, second names of a file, screenshots made
// elsewhere, and the record index behind them.

#include "model/AppModel.h"

#include "records/ScreenshotRecordStore.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileWrites.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

FileIdentity identity(std::uint64_t file, double created = 1000.0)
{
    return FileIdentity{QStringLiteral("00fd0100a1b2c3d4"), file, Date::fromUnixSeconds(created), 100};
}

class AppModelArrivalTest : public ::testing::Test {
protected:
    // A started model watching `Shots`, whose files have the identities in `identities`.
    AppModel& started(std::vector<ScreenshotItem> records = {})
    {
        h.watchFolderStore->folder = folder;
        h.records.writeRecords(records);
        AppModelDependencies dependencies = h.dependencies();
        dependencies.fileIdentity = [this](const QUrl& url) {
            looked.push_back(url);
            return identities.value(url);
        };
        dependencies.captureKind = [](const QUrl&) { return std::optional(CaptureKind::selection); };
        AppModel& model = h.make(std::move(dependencies));
        model.start();
        h.settle();
        return model;
    }
    QUrl shot(const QString& name) const { return h.file(QStringLiteral("Shots/") + name); }

    ModelHarness h;
    const QUrl folder = h.file(QStringLiteral("Shots"));
    QHash<QUrl, std::optional<FileIdentity>> identities;
    // Every path whose identity was read, in order.
    std::vector<QUrl> looked;
};

TEST_F(AppModelArrivalTest, ANewScreenshotBecomesAPendingRecordWithAPopupAndAnAnalysis)
{
    identities.insert(shot(QStringLiteral("a.png")), identity(1));
    AppModel& model = started({RecordBuilder().id(RecordBuilder::uuid(1)).url(shot(QStringLiteral("old.png"))).state(State::permanent)});
    h.clock.advance(std::chrono::seconds(30));

    h.monitor->reportScreenshot(shot(QStringLiteral("a.png")));
    // Reported twice, as the watcher may: nothing more happens.
    h.monitor->reportScreenshot(shot(QStringLiteral("a.png")));

    ASSERT_EQ(model.items().size(), 2u);
    const ScreenshotItem& item = model.items().front();
    EXPECT_EQ(item.url, shot(QStringLiteral("a.png")));
    EXPECT_EQ(item.state, State::pending);
    EXPECT_EQ(item.createdAt, h.clock.now());
    EXPECT_EQ(item.fileIdentity, identity(1));
    EXPECT_EQ(item.captureKind, CaptureKind::selection);
    EXPECT_FALSE(item.arrivedFromElsewhere);
    EXPECT_EQ(item.fileBookmark, FakeSecurityScopeAccess::bookmarkOf(item.url));
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{item.id});
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{item.id});
    EXPECT_TRUE(model.analyzingIDs().contains(item.id));
    EXPECT_TRUE(model.watchFolderHasReceivedScreenshot());
    EXPECT_EQ(h.preferences->boolValue(QStringLiteral("quillfern.watch-folder-received-screenshot")), true);
    // Inside the watched folder the folder's access serves.
    EXPECT_TRUE(model.itemAccess().isEmpty());
    // Saved at once.
    EXPECT_EQ(h.dependencies().recordStore->load().items, model.items());
}

TEST_F(AppModelArrivalTest, EachWayAFileCanArriveEndsAsItShould)
{
    const QUuid moved = RecordBuilder::uuid(1);
    struct Case {
        const char* name;
        State recordState;
        bool oldFileStillThere;
        bool arrivedFromElsewhere;
        bool analyze;
        // What follows the report.
        std::size_t records;
        std::optional<QUrl> movedRecordURL;
        std::optional<State> movedRecordState;
        std::size_t popups;
        std::size_t analyses;
    };
    const QUrl renamed = shot(QStringLiteral("renamed.png"));
    const QUrl original = shot(QStringLiteral("original.png"));
    const Case cases[] = {
        {"a pending record renamed in the folder follows its file and stays pending", State::pending, false, false, true,
         1, renamed, State::pending, 0, 0},
        {"a Temporary record renamed becomes Saved", State::temporary, false, false, true, 1, renamed, State::permanent,
         0, 0},
        {"a second name of a file still in place is a record of its own", State::permanent, true, false, true, 2,
         original, State::permanent, 1, 1},
        {"a file made elsewhere is Saved without a popup", State::permanent, true, true, true, 2, original,
         State::permanent, 0, 0},
        {"with analysis off a new screenshot is queued, not analysed", State::permanent, true, false, false, 2, original,
         State::permanent, 1, 0},
    };
    for (const Case& c : cases) {
        h.missingFiles.clear();
        identities.clear();
        identities.insert(original, identity(5));
        identities.insert(renamed, identity(5));
        h.preferences->setValue(QStringLiteral("quillfern.analyze"), c.analyze);
        h.preferences->setValue(QStringLiteral("quillfern.watch-folder-received-screenshot"), false);
        h.model.reset();
        ScreenshotItem record = RecordBuilder().id(moved).url(original).state(c.recordState).fileIdentity(identity(5))
                                    .createdAt(Date::fromUnixSeconds(77));
        if (c.recordState == State::temporary)
            record.expiresAt = Date::fromUnixSeconds(1e10);
        AppModel& model = started({record});
        if (!c.oldFileStillThere) {
            h.missingFiles.insert(original);
            identities.remove(original);
        }
        // What start-up did for the record is not counted.
        h.presenter->shown.clear();
        const auto analysed = model.analyzingIDs().size();

        if (c.arrivedFromElsewhere)
            h.monitor->reportArrived(renamed);
        else
            h.monitor->reportScreenshot(renamed);

        EXPECT_EQ(model.items().size(), c.records) << c.name;
        const auto at = model.indexOfItem(moved);
        ASSERT_TRUE(at) << c.name;
        EXPECT_EQ(model.items()[*at].url, c.movedRecordURL) << c.name;
        EXPECT_EQ(model.items()[*at].state, c.movedRecordState) << c.name;
        EXPECT_EQ(model.items()[*at].createdAt, Date::fromUnixSeconds(77)) << c.name;
        EXPECT_EQ(h.presenter->shown.size(), c.popups) << c.name;
        EXPECT_EQ(std::size_t(model.analyzingIDs().size() - analysed), c.analyses) << c.name;
        if (c.arrivedFromElsewhere) {
            const ScreenshotItem& made = model.items().front();
            EXPECT_EQ(made.arrivedFromElsewhere, true);
            // Its own creation date, although it is placed first.
            EXPECT_EQ(made.createdAt, Date::fromUnixSeconds(1000));
            EXPECT_FALSE(model.watchFolderHasReceivedScreenshot());
        }
    }
}

TEST_F(AppModelArrivalTest, AFileWithoutIdentityStillBecomesARecord)
{
    AppModel& model = started();
    h.monitor->reportArrived(shot(QStringLiteral("vanished.png")));
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_FALSE(model.items().front().fileIdentity);
    EXPECT_EQ(model.items().front().createdAt, h.clock.now());
}

TEST_F(AppModelArrivalTest, ANewFileUnderARenamedScreenshotsOldNameDoesNotHoldTheRecordThere)
{
    const QUuid renamedID = RecordBuilder::uuid(1);
    const QUrl old = shot(QStringLiteral("Screenshot.png"));
    const QUrl renamed = shot(QStringLiteral("Receipt.png"));
    AppModel& model = started({RecordBuilder().id(renamedID).url(old).state(State::permanent).fileIdentity(identity(5))});
    h.presenter->shown.clear();

    // Renamed outside, and a new screenshot saved under the old name before the watcher reports.
    identities.insert(renamed, identity(5));
    identities.insert(old, identity(6));
    h.monitor->reportScreenshot(renamed);
    h.monitor->reportScreenshot(old);

    // The record followed its own file, without a popup; the new file has a record of its own.
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items()[*model.indexOfItem(renamedID)].url, renamed);
    const ScreenshotItem& made = model.items().front();
    EXPECT_NE(made.id, renamedID);
    EXPECT_EQ(made.url, old);
    EXPECT_EQ(made.fileIdentity, identity(6));
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{made.id});
}

// The watcher's callbacks, without the harness letting the looks finish.
TEST_F(AppModelArrivalTest, FilesAreLookedAtInTheBackgroundAndBecomeRecordsInTheirOrder)
{
    const QUuid renamedID = RecordBuilder::uuid(1);
    const QUrl old = shot(QStringLiteral("Screenshot.png"));
    const QUrl renamed = shot(QStringLiteral("Receipt.png"));
    AppModel& model = started({RecordBuilder().id(renamedID).url(old).state(State::permanent).fileIdentity(identity(5))});
    looked.clear();
    const QUrl a = shot(QStringLiteral("a.png")), b = shot(QStringLiteral("b.png")), c = shot(QStringLiteral("c.png"));
    identities.insert(a, identity(11));
    identities.insert(b, identity(12));
    identities.insert(c, identity(13));
    identities.insert(renamed, identity(5));

    h.monitor->screenshot(a);
    h.monitor->screenshot(b);
    h.monitor->screenshot(renamed);
    h.monitor->screenshot(c);
    h.monitor->screenshot(a);
    // Nothing was looked at on the way in.
    EXPECT_TRUE(looked.empty());
    EXPECT_EQ(model.items().size(), 1u);
    EXPECT_TRUE(model.arrivalsPending());

    // The first look, then its result on the next turn: the first file only, the rest looked at next.
    ASSERT_TRUE(h.runner.runNext());
    EXPECT_EQ(looked, std::vector<QUrl>{a});
    EXPECT_EQ(model.items().size(), 1u);
    h.loop.runOneTurn();
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items().front().url, a);

    // Meanwhile reconciliation found `b`: it is not recorded twice.
    model.insertItem(1, RecordBuilder().id(RecordBuilder::uuid(2)).url(b).state(State::permanent));
    h.settleArrivals();

    EXPECT_FALSE(model.arrivalsPending());
    // The renamed file's old path was looked at too, off the main thread, before the record followed it.
    EXPECT_NE(std::find(looked.begin(), looked.end(), old), looked.end());
    std::vector<QUrl> urls;
    for (const ScreenshotItem& item : model.items())
        urls.push_back(item.url);
    EXPECT_EQ(urls, (std::vector<QUrl>{c, a, b, renamed}));
    EXPECT_EQ(model.items()[*model.indexOfItem(renamedID)].url, renamed);
}

// The review shortcut pressed a moment after a screenshot landed, while it is still read and has
// no record, or before the watcher has even looked at the folder: its popup takes the keyboard as
// it comes up. Nothing on its way and a quiet folder (or only a file that arrived already made,
// which gets no popup) is nothing to review, said at once; a look that finds nothing says so as
// it ends; what comes to no popup, or not within the wait, is said then, and a popup after the
// wait does not take the keyboard.
TEST_F(AppModelArrivalTest, TheReviewShortcutPressedWhileAScreenshotIsOnItsWayFocusesItsPopup)
{
    enum class Way { handedOver, seenByTheWatcher, notLookedAtYet, changeWasNoScreenshot, madeElsewhere,
                     recordedMeanwhile, tooLate };
    struct Case {
        const char* name;
        Way way;
        bool waits;
        bool focused;
    };
    const Case cases[] = {
        {"handed over, still read", Way::handedOver, true, true},
        {"seen by the watcher, not handed over", Way::seenByTheWatcher, true, true},
        {"landed, the watcher has not looked yet", Way::notLookedAtYet, true, true},
        {"the folder changed, but no screenshot landed", Way::changeWasNoScreenshot, true, false},
        {"arrived already made", Way::madeElsewhere, false, false},
        {"recorded meanwhile by another look", Way::recordedMeanwhile, true, false},
        {"comes after the wait", Way::tooLate, true, false},
    };
    const QString none = QStringLiteral("No screenshots are waiting for a decision.");
    AppModel& model = started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = shot(QStringLiteral("%1.png").arg(int(c.way)));
        identities.insert(url, identity(40 + int(c.way)));
        h.announcer.announcements.clear();
        h.presenter->shown.clear();
        const int focuses = h.presenter->focuses;
        const std::int64_t requests = model.promptFocusRequest();

        const SeenArrival seen{url.toLocalFile(), h.clock.now(), false};
        const bool changeOnly = c.way == Way::notLookedAtYet || c.way == Way::changeWasNoScreenshot;
        if (c.way == Way::seenByTheWatcher || c.way == Way::tooLate)
            h.monitor->unrecorded = {seen};
        else if (changeOnly)
            h.monitor->changesNotLookedAt = true;
        else if (c.way == Way::madeElsewhere)
            h.monitor->arrived(url);
        else
            h.monitor->screenshot(url);
        model.reviewScreenshot();
        EXPECT_EQ(model.reviewAwaitsArrival(), c.waits);
        EXPECT_EQ(h.announcer.announcements.size(), c.waits ? 0 : 1) << "nothing to review is said at once";
        EXPECT_EQ(h.presenter->focuses, focuses);

        if (changeOnly) {
            // The look the review asked for, with no time passing: it finds the file landing, or nothing.
            ASSERT_EQ(h.monitor->lookWaiters.size(), 1u) << "the review did not wait for the watcher's look";
            if (c.way == Way::notLookedAtYet)
                h.monitor->unrecorded = {seen};
            h.monitor->finishLook();
            EXPECT_EQ(model.reviewAwaitsArrival(), c.way == Way::notLookedAtYet);
            EXPECT_EQ(h.announcer.announcements.size(), c.way == Way::notLookedAtYet ? 0 : 1)
                << "a look that found nothing is nothing to review, said as it ends";
        } else {
            EXPECT_TRUE(h.monitor->lookWaiters.empty()) << "a quiet folder, or a screenshot on its way, waits for no look";
        }
        if (c.way == Way::recordedMeanwhile)
            model.insertItem(0, RecordBuilder().id(RecordBuilder::uuid(90)).url(url).state(State::permanent));
        if (c.way == Way::tooLate)
            h.loop.advance(AppModel::kReviewWaitsForArrival);
        if (c.way == Way::seenByTheWatcher || c.way == Way::notLookedAtYet || c.way == Way::tooLate) {
            h.monitor->unrecorded.clear();
            h.monitor->reportScreenshot(url);
        }
        h.settle();

        EXPECT_FALSE(model.reviewAwaitsArrival());
        const bool popup = c.way == Way::handedOver || c.way == Way::seenByTheWatcher || c.way == Way::notLookedAtYet
            || c.way == Way::tooLate;
        EXPECT_EQ(h.presenter->shown.size(), popup ? 1u : 0u);
        EXPECT_EQ(h.presenter->focuses, focuses + (c.focused ? 1 : 0));
        EXPECT_EQ(model.promptFocusRequest(), requests + (c.focused ? 1 : 0));
        const bool saidNone = std::any_of(h.announcer.announcements.begin(), h.announcer.announcements.end(),
                                          [&](const auto& announcement) { return announcement.text == none; });
        EXPECT_EQ(saidNone, !c.focused);
        // The wait's end, once passed, says nothing more.
        const qsizetype said = h.announcer.announcements.size();
        h.loop.advance(AppModel::kReviewWaitsForArrival);
        EXPECT_EQ(h.announcer.announcements.size(), said);
        // The next case starts with nothing waiting.
        const std::vector<QUuid> queue = model.promptQueue();
        model.resolvePrompts(QSet<QUuid>(queue.begin(), queue.end()));
        model.setItems({});
        h.settle();
    }
}

// The index as one pass over the list builds it, to hold a patched one against.
RecordIndex rebuiltIndex(AppModel& model)
{
    const std::vector<ScreenshotItem> items = model.items();
    model.setItems(items);
    return model.recordIndex();
}

void expectSameIndex(const RecordIndex& patched, const RecordIndex& built, const char* step)
{
    EXPECT_EQ(patched.paths, built.paths) << step;
    EXPECT_EQ(patched.inodes, built.inodes) << step;
    EXPECT_EQ(patched.keyCounts, built.keyCounts) << step;
    EXPECT_EQ(patched.entries.keys().size(), built.entries.keys().size()) << step;
}

// What one look found lands as one write: the new records at the front in the order one by one
// would have given them (the last first), found by path and by id, counted as waiting, told to
// the views as one insertion and saved once; their popups queue in the order they came. A second
// report of one of them, and a file made elsewhere among them, end as they would alone.
TEST_F(AppModelArrivalTest, ANewLooksArrivalsLandTogetherInTheirOrderWithOneSave)
{
    constexpr int kKnown = 300;
    std::vector<ScreenshotItem> records;
    for (int i = 0; i < kKnown; ++i) {
        records.push_back(RecordBuilder().id(RecordBuilder::uuid(1000 + i)).url(shot(QStringLiteral("old %1.png").arg(i)))
                              .state(i % 3 == 0 ? State::pending : State::permanent).fileIdentity(identity(1000 + std::uint64_t(i))));
    }
    AppModel& model = started(std::move(records));
    // Popups of the known ones out of the way.
    const std::vector<QUuid> known = model.promptQueue();
    model.resolvePrompts(QSet<QUuid>(known.begin(), known.end()));
    // The first of a burst is looked at alone; the others come in while it is.
    const QUrl lead = shot(QStringLiteral("lead.png"));
    identities.insert(lead, identity(99));
    h.monitor->screenshot(lead);
    std::vector<QUrl> burst;
    for (int i = 0; i < 10; ++i) {
        burst.push_back(shot(QStringLiteral("new %1.png").arg(i)));
        identities.insert(burst.back(), identity(100 + std::uint64_t(i)));
    }
    const QUrl elsewhere = burst[4];
    for (const QUrl& url : burst) {
        if (url == elsewhere)
            h.monitor->arrived(url);
        else
            h.monitor->screenshot(url);
    }
    h.monitor->screenshot(burst[2]);
    ASSERT_TRUE(h.runner.runNext());
    h.loop.runOneTurn();
    ASSERT_EQ(model.items().front().url, lead);
    const std::vector<QUuid> leadPopup = model.promptQueue();
    h.presenter->shown.clear();
    (void)model.recordIndex();
    const std::int64_t waitingBefore = model.waitingAtNextStartCount();
    std::vector<std::pair<std::size_t, std::size_t>> inserted;
    QObject::connect(&model, &AppModel::itemsInserted, &model,
                     [&](std::size_t position, std::size_t count) { inserted.emplace_back(position, count); });
    testing::RecordFileWrites writes(h.recordPath);

    // The burst's look, and its answer in one turn.
    ASSERT_TRUE(h.runner.runNext());
    h.loop.runOneTurn();

    EXPECT_FALSE(model.arrivalsPending());
    ASSERT_EQ(model.items().size(), std::size_t(kKnown) + 1 + burst.size());
    EXPECT_EQ(inserted, (std::vector<std::pair<std::size_t, std::size_t>>{{0, burst.size()}}));
    EXPECT_EQ(writes.count(), 1);
    std::vector<QUuid> popups = leadPopup;
    for (std::size_t i = 0; i < burst.size(); ++i) {
        const ScreenshotItem& item = model.items()[burst.size() - 1 - i];
        EXPECT_EQ(item.url, burst[i]) << i;
        EXPECT_EQ(item.fileIdentity, identity(100 + i)) << i;
        EXPECT_EQ(item.fileBookmark, FakeSecurityScopeAccess::bookmarkOf(burst[i])) << i;
        EXPECT_EQ(item.state, burst[i] == elsewhere ? State::permanent : State::pending) << i;
        EXPECT_EQ(model.recordIndex().paths.value(model.recordPathKey(burst[i])), item.id) << i;
        EXPECT_EQ(model.indexOfItem(item.id), burst.size() - 1 - i) << i;
        if (burst[i] != elsewhere)
            popups.push_back(item.id);
    }
    EXPECT_EQ(model.items()[burst.size()].url, lead);
    EXPECT_EQ(model.items()[burst.size() + 1].id, RecordBuilder::uuid(1000));
    EXPECT_EQ(model.items().back().id, RecordBuilder::uuid(1000 + kKnown - 1));
    EXPECT_EQ(model.promptQueue(), popups);
    // The lead's popup is still the one shown.
    EXPECT_TRUE(h.presenter->shown.empty());
    EXPECT_EQ(model.waitingAtNextStartCount(), waitingBefore + std::int64_t(popups.size() - leadPopup.size()));
    expectSameIndex(model.recordIndex(), rebuiltIndex(model), "batch");
    EXPECT_EQ(h.dependencies().recordStore->load().items, model.items());
}

// A file of a batch seen again under another name in the same look: renamed before its record
// was made, the new record follows it; a second name of a file still there is a record of its
// own. Either way as if each had been applied alone, in the order the files came.
TEST_F(AppModelArrivalTest, AFileOfTheBatchSeenAgainUnderAnotherNameEndsAsItWouldAlone)
{
    const QUrl old = shot(QStringLiteral("old.png"));
    const QUrl a = shot(QStringLiteral("a.png")), b = shot(QStringLiteral("b.png")), other = shot(QStringLiteral("a other.png"));
    struct Case {
        const char* name;
        bool firstNameGone;
        std::vector<QUrl> urls;
    };
    const Case cases[] = {
        {"renamed", true, {b, other, old}},
        {"a second name", false, {other, b, a, old}},
    };
    for (const Case& c : cases) {
        identities.clear();
        identities.insert(a, identity(11));
        identities.insert(b, identity(12));
        identities.insert(other, identity(11));
        h.model.reset();
        AppModel& model = started({RecordBuilder().id(RecordBuilder::uuid(1)).url(old).state(State::permanent)});
        h.monitor->screenshot(a);
        h.monitor->screenshot(b);
        h.monitor->screenshot(other);
        ASSERT_TRUE(h.runner.runNext());
        if (c.firstNameGone)
            identities.remove(a);
        h.settleArrivals();

        std::vector<QUrl> urls;
        for (const ScreenshotItem& item : model.items())
            urls.push_back(item.url);
        EXPECT_EQ(urls, c.urls) << c.name;
        expectSameIndex(model.recordIndex(), rebuiltIndex(model), c.name);
    }
}

TEST_F(AppModelArrivalTest, TheIndexKeepsTheFirstRecordOfAKeyAndIsRebuiltAfterTheWholeListChanges)
{
    const QUuid first = RecordBuilder::uuid(1), second = RecordBuilder::uuid(2);
    AppModel& model = started();
    // Set directly: a record file that names one path twice loads as one record.
    model.setItems({RecordBuilder().id(first).url(shot(QStringLiteral("same.png"))).fileIdentity(identity(4)),
                    RecordBuilder().id(second).url(h.file(QStringLiteral("Shots/./same.png"))).fileIdentity(identity(4, 3))});
    RecordIndex index = model.recordIndex();
    const QString key = model.recordPathKey(shot(QStringLiteral("same.png")));
    EXPECT_EQ(index.paths.value(key), first);
    EXPECT_EQ(index.inodes.value(4), (std::vector<QUuid>{first, second}));
    EXPECT_TRUE(model.hasRecordIndexCache());

    model.setItems({model.items().back()});
    EXPECT_FALSE(model.hasRecordIndexCache());
    EXPECT_EQ(model.recordIndex().paths.value(key), second);
}

// Each one-record write leaves the index as a rebuild would make it: new records at the front, at
// the end and in the middle, removals, renames, new identities, and keys and file numbers that
// two records share (where the order of the two decides).
TEST_F(AppModelArrivalTest, OneRecordWritesLeaveTheIndexAsARebuildWouldMakeIt)
{
    const auto record = [&](int n, const QString& name, std::optional<std::uint64_t> file) {
        RecordBuilder builder = RecordBuilder().id(RecordBuilder::uuid(n)).url(shot(name));
        if (file)
            builder.fileIdentity(identity(*file));
        return builder.build();
    };
    struct Case {
        const char* name;
        std::function<void(AppModel&)> write;
    };
    const std::vector<Case> cases = {
        {"new record at the front", [&](AppModel& m) { m.insertItem(0, record(10, QStringLiteral("n.png"), 7)); }},
        {"new record at the end", [&](AppModel& m) { m.insertItem(m.items().size(), record(11, QStringLiteral("e.png"), 8)); }},
        {"new record in the middle", [&](AppModel& m) { m.insertItem(1, record(12, QStringLiteral("m.png"), 9)); }},
        {"a second record of a key at the front",
         [&](AppModel& m) { m.insertItem(0, record(13, QStringLiteral("b.png"), 2)); }},
        {"a second record of a key in the middle",
         [&](AppModel& m) { m.insertItem(1, record(14, QStringLiteral("c.png"), 3)); }},
        {"removal of a key's only record", [&](AppModel& m) { m.removeItems({RecordBuilder::uuid(1)}); }},
        {"removal of the first of two records of a key",
         [&](AppModel& m) {
             m.insertItem(0, record(15, QStringLiteral("b.png"), 5));
             m.removeItems({RecordBuilder::uuid(15)});
         }},
        {"removal of several", [&](AppModel& m) { m.removeItems({RecordBuilder::uuid(1), RecordBuilder::uuid(3)}); }},
        {"rename", [&](AppModel& m) {
             ScreenshotItem item = m.items()[1];
             item.url = shot(QStringLiteral("renamed.png"));
             m.setItem(1, item);
         }},
        {"rename onto another record's key", [&](AppModel& m) {
             ScreenshotItem item = m.items()[2];
             item.url = shot(QStringLiteral("a.png"));
             m.setItem(2, item);
         }},
        {"new identity, identity dropped, shared file number", [&](AppModel& m) {
             ScreenshotItem item = m.items()[0];
             item.fileIdentity = identity(42);
             m.setItem(0, item);
             item.fileIdentity.reset();
             m.setItem(0, item);
             item.fileIdentity = identity(2);
             m.setItem(0, item);
         }},
        {"another record in place", [&](AppModel& m) { m.setItem(1, record(16, QStringLiteral("z.png"), 4)); }},
    };
    for (const Case& c : cases) {
        h.model.reset();
        AppModel& model = started({record(1, QStringLiteral("a.png"), 1), record(2, QStringLiteral("b.png"), 2),
                                   record(3, QStringLiteral("c.png"), 3)});
        (void)model.recordIndex();
        c.write(model);
        const RecordIndex patched = model.recordIndex();
        expectSameIndex(patched, rebuiltIndex(model), c.name);
    }
}

// A burst of arrivals keeps the one index: each is one record's patch, not a rebuild.
TEST_F(AppModelArrivalTest, ArrivalsAndRemovalsKeepTheIndexBuilt)
{
    AppModel& model = started({RecordBuilder().id(RecordBuilder::uuid(1)).url(shot(QStringLiteral("old.png"))).fileIdentity(identity(1))});
    (void)model.recordIndex();
    for (int i = 0; i < 5; ++i) {
        const QUrl url = shot(QStringLiteral("new%1.png").arg(i));
        identities.insert(url, identity(100 + std::uint64_t(i)));
        h.monitor->reportArrived(url);
        EXPECT_TRUE(model.hasRecordIndexCache()) << i;
    }
    model.removeRecords({model.items()[2].id});
    EXPECT_TRUE(model.hasRecordIndexCache());
    ASSERT_EQ(model.items().size(), 5u);
    const RecordIndex patched = model.recordIndex();
    expectSameIndex(patched, rebuiltIndex(model), "burst");
    EXPECT_EQ(patched.paths.value(model.recordPathKey(shot(QStringLiteral("new4.png")))), model.items().front().id);
}

TEST_F(AppModelArrivalTest, NamesOfEveryKindKeepTheirExactKeyThroughTheRecordFile)
{
    AppModel& model = started();
    const QString names[] = {
        QStringLiteral("with space.png"), QStringLiteral("quote \" and ' .png"), QStringLiteral("new\nline.png"),
        QStringLiteral("-leading.png"), QStringLiteral("Снимок экрана 画面.png"), QString(251, QLatin1Char('n')) + ".png",
    };
    for (const QString& name : names)
        h.monitor->reportScreenshot(shot(name));
    ASSERT_EQ(model.items().size(), std::size(names));

    const std::vector<ScreenshotItem> reloaded = h.dependencies().recordStore->load().items;
    ASSERT_EQ(reloaded, model.items());
    for (const ScreenshotItem& item : reloaded) {
        const QString name = item.url.fileName();
        EXPECT_EQ(model.recordPathKey(item.url), model.watchFolderPaths()->canonical + QLatin1Char('/') + name);
    }
    // Reported again after the reload: every one is known by its key.
    for (const QString& name : names)
        h.monitor->reportScreenshot(shot(name));
    EXPECT_EQ(model.items().size(), std::size(names));
}

} // namespace
} // namespace quillfern
