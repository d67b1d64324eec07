// Reconciliation in the model: merging requests, applying outcomes, the watcher's reports, and the
// faults a run must survive: the model changing under a run, and a failing probe.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include "support/FileContents.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;
using Present = ReconcileOutcome::Present;

// Builds a test identity from a file number: every identity shares the same first field, and the
// date is 1000 seconds plus the number (file 3 gives 1003), so different numbers give identities
// that differ in both the number and the date.
FileIdentity recordIdentity(std::uint64_t file, std::int64_t size = 100)
{
    return FileIdentity{QStringLiteral("00fd0100a1b2c3d4"), file, Date::fromUnixSeconds(1000.0 + double(file)), size};
}

// Each test starts from a harness watching Shots with three records: a and b inside Shots with the
// builder's default state, and c, permanent, in Elsewhere, each with an identity and a bookmark of
// its own file.
class AppModelReconcileTest : public ::testing::Test {
protected:
    // The folder and the records are in place before any test starts the model; tests that change
    // `records` write them again before starting it.
    void SetUp() override
    {
        h.watchFolderStore->folder = folder;
        h.records.writeRecords(records);
    }
    AppModel& started() { return h.start(); }
    // Starts the model with its first run held at the examination.
    AppModel& startedWithARunHeld()
    {
        // Making and starting the model separately, then only running the loop until idle, leaves
        // the first run's examination waiting in the runner; a later h.settle() lets it finish, so
        // requests made before that have to queue behind it.
        AppModel& model = h.make();
        model.start();
        h.loop.runUntilIdle();
        EXPECT_EQ(h.runner.pendingCount(), 1);
        return model;
    }
    // Looks a record up by id in the model's current list; a missing record is a non-fatal failure
    // and yields a default record, so the test goes on to report what else differs.
    ScreenshotItem item(const QUuid& id) const
    {
        for (const ScreenshotItem& record : h.model->items())
            if (record.id == id)
                return record;
        ADD_FAILURE() << "no record";
        return {};
    }
    // The record as a run would take it in. Outcomes applied against this input count as
    // describing the record only while the record still matches it; a record changed since is
    // treated as changed under the run.
    ReconcileInput inputOf(const QUuid& id) const
    {
        const ScreenshotItem record = item(id);
        return ReconcileInput{record.id, record.url, record.fileBookmark, record.fileIdentity};
    }

    // Declared before `folder` and `records` because members are initialised in declaration order
    // and both of them call h.file.
    ModelHarness h;
    const QUrl folder = h.file(QStringLiteral("Shots"));
    const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2), c = RecordBuilder::uuid(3);
    std::vector<ScreenshotItem> records{
        RecordBuilder().id(a).url(h.file(QStringLiteral("Shots/a.png"))).fileIdentity(recordIdentity(1))
            .fileBookmark(FakeSecurityScopeAccess::bookmarkOf(h.file(QStringLiteral("Shots/a.png")))),
        RecordBuilder().id(b).url(h.file(QStringLiteral("Shots/b.png"))).fileIdentity(recordIdentity(2))
            .fileBookmark(FakeSecurityScopeAccess::bookmarkOf(h.file(QStringLiteral("Shots/b.png")))),
        RecordBuilder().id(c).url(h.file(QStringLiteral("Elsewhere/c.png"))).state(State::permanent)
            .fileIdentity(recordIdentity(3)).fileBookmark(FakeSecurityScopeAccess::bookmarkOf(h.file(QStringLiteral("Elsewhere/c.png")))),
    };
};

// A run is held in every case, so the requests cannot start one and must merge into the single
// queued request, whose ids, polite flag and drop flag are then compared.
TEST_F(AppModelReconcileTest, RequestsDuringARunMergeIntoOneQueuedRequest)
{
    // `ids` is the merged set of records to look at; std::nullopt stands for every record, and it
    // absorbs any set merged before or after it.
    struct Case {
        const char* name;
        std::function<void(AppModel&)> requests;
        std::optional<QSet<QUuid>> ids;
        bool polite;
        bool drops;
    };
    // Only b's file belongs to a record; the unknown path matches none, so with a's own request
    // the merged set is {a, b}.
    const std::vector<QUrl> removed{h.file(QStringLiteral("Shots/b.png")), h.file(QStringLiteral("Shots/unknown.png"))};
    const Case cases[] = {
        {"two records: their union", [&](AppModel& m) { m.reconcileItem(a); m.reconcileItem(c); },
         QSet<QUuid>{a, c}, false, false},
        {"every record absorbs a later set", [&](AppModel& m) { m.reconcileAll(); m.reconcileItem(a); },
         std::nullopt, false, false},
        {"and an earlier one", [&](AppModel& m) { m.reconcileItem(a); m.reconcileAll(); }, std::nullopt, false, false},
        {"removed files set both flags",
         [&](AppModel& m) { m.reconcileItem(a); m.handleRemovedFiles(removed); }, QSet<QUuid>{a, b}, true, true},
        {"a status change is polite and drops only for an unreachable folder",
         [&](AppModel& m) { m.reconcileItem(a); m.watcherStatusDidChange(WatcherStatus::volumeNotConnected); },
         std::nullopt, true, true},
        {"a later quiet request keeps the queued flags",
         [&](AppModel& m) { m.handleRemovedFiles(removed); m.reconcileAll(); }, std::nullopt, true, true},
    };
    // A fresh harness per case, because a queued request would otherwise carry its flags into the
    // next case.
    for (const Case& test : cases) {
        ModelHarness fresh;
        fresh.watchFolderStore->folder = folder;
        fresh.records.writeRecords(records);
        AppModel& model = fresh.make();
        model.start();
        fresh.loop.runUntilIdle();
        test.requests(model);
        ASSERT_TRUE(model.queuedReconcile()) << test.name;
        EXPECT_EQ(model.queuedReconcile()->ids, test.ids) << test.name;
        EXPECT_EQ(model.queuedReconcile()->polite, test.polite) << test.name;
        EXPECT_EQ(model.queuedReconcile()->dropsUnavailableFromQueue, test.drops) << test.name;
    }
}

TEST_F(AppModelReconcileTest, CompletionsOfMergedRequestsRunInOrderAfterTheirRun)
{
    AppModel& model = startedWithARunHeld();
    QStringList ran;
    // The fourth field holds completions; the second request widens the queued one to every
    // record, and both completions must run once that queued run is over, in the order they were
    // asked.
    model.requestReconcile(ReconcileRequest{QSet<QUuid>{a}, false, false, {[&] { ran << "first"; }}});
    model.requestReconcile(ReconcileRequest{std::nullopt, false, false, {[&] { ran << "second"; }}});
    h.settle();
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    // Once settled, neither a run nor a queued request is left behind.
    EXPECT_FALSE(model.reconcileTask());
    EXPECT_FALSE(model.queuedReconcile());
}

// Before start() every request is dropped: no run task exists and the runner holds no work.
TEST_F(AppModelReconcileTest, RequestsBeforeStartAreIgnored)
{
    AppModel& model = h.make();
    model.reconcileAll();
    model.reconcileItem(a);
    model.handleRemovedFiles({h.file(QStringLiteral("Shots/a.png"))});
    EXPECT_FALSE(model.reconcileTask());
    EXPECT_EQ(h.runner.pendingCount(), 0);
}

// Removed files request a run only if one names a record's file, and a status change only if it
// could leave records out of reach.
TEST_F(AppModelReconcileTest, RemovedFilesAndStatusChangesRequestRunsOnlyWhenTheyConcernRecords)
{
    AppModel& model = started();
    model.handleRemovedFiles({h.file(QStringLiteral("Shots/unknown.png"))});
    EXPECT_FALSE(model.reconcileTask());
    // Between "not chosen" and "watching" nothing needs looking at.
    model.watcherStatusDidChange(WatcherStatus::notChosen);
    model.watcherStatusDidChange(WatcherStatus::watching);
    EXPECT_FALSE(model.reconcileTask());

    // The "." segment names a's own file once the path is cleaned, so this does concern a record
    // and starts a run.
    model.handleRemovedFiles({h.file(QStringLiteral("Shots/./a.png"))});
    ASSERT_TRUE(model.reconcileTask());
    h.settle();
    // The status is taken at once, and a watch folder that cannot be found starts a run to look at
    // the records.
    model.watcherStatusDidChange(WatcherStatus::notFound);
    EXPECT_EQ(model.watcherStatus(), WatcherStatus::notFound);
    EXPECT_TRUE(model.reconcileTask());
}

// Feeds outcomes straight into the apply step, with no run, and counts each set's change signal
// and the writes to the records file.
TEST_F(AppModelReconcileTest, TheApplyStepChangesOnlyWhatTheOutcomesSayAndPublishesEachSetOnce)
{
    AppModel& model = started();
    // a is shown first and b waits behind it.
    model.setPromptQueue({a, b});
    int unavailable = 0, evicted = 0, cloud = 0, items = 0;
    QObject::connect(&model, &AppModel::unavailableItemIDsChanged, [&] { ++unavailable; });
    QObject::connect(&model, &AppModel::evictedItemIDsChanged, [&] { ++evicted; });
    QObject::connect(&model, &AppModel::iCloudItemIDsChanged, [&] { ++cloud; });
    QObject::connect(&model, &AppModel::itemsChanged, [&] { ++items; });
    // The records file's bytes before, to tell whether the apply step saved anything.
    const QByteArray before = readAll(h.recordPath);

    // Everything as it was: nothing changes, nothing is published or saved.
    const std::vector<ReconcileInput> inputs{inputOf(a), inputOf(b), inputOf(c)};
    // Outcomes that repeat each input exactly: present at the recorded URL with the recorded
    // identity and all flags off.
    QHash<QUuid, ReconcileOutcome> same;
    for (const ReconcileInput& input : inputs)
        same.insert(input.id, {Present{input.url, std::nullopt, std::nullopt, input.identity, false, false, false}});
    model.applyReconcileOutcomes(same, inputs, false, false);
    EXPECT_EQ(unavailable + evicted + cloud + items, 0);
    EXPECT_EQ(readAll(h.recordPath), before);

    // a evicted to the cloud, b unavailable, c gone.
    QHash<QUuid, ReconcileOutcome> changed{
        {a, {Present{inputs[0].url, std::nullopt, std::nullopt, inputs[0].identity, false, true, true}}},
        {b, {ReconcileOutcome::Unavailable{}}},
        {c, {ReconcileOutcome::Gone{}}},
    };
    std::vector<bool> politeDuringShow;
    h.presenter->onShow = [&](const ScreenshotItem&) { politeDuringShow.push_back(model.announcesPromptChangesPolitely()); };
    // With both trailing flags set, the unavailable b may leave the prompt queue; onShow records
    // whether a show is announced politely while it happens.
    model.applyReconcileOutcomes(changed, inputs, true, true);

    // Each set changed once and its signal came once: a is both evicted and in the cloud, b
    // unavailable, and c, gone, has left the list.
    EXPECT_EQ(model.unavailableItemIDs(), QSet<QUuid>{b});
    EXPECT_EQ(model.evictedItemIDs(), QSet<QUuid>{a});
    EXPECT_EQ(model.iCloudItemIDs(), QSet<QUuid>{a});
    EXPECT_EQ(unavailable, 1);
    EXPECT_EQ(evicted, 1);
    EXPECT_EQ(cloud, 1);
    EXPECT_FALSE(model.indexOfItem(c));
    // b left the queue; the popup still shows a, and nothing was presented again.
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{a});
    // a stays in front, so nothing is shown again; the polite announcement is only for a show
    // caused by the apply step, and it is off again afterwards.
    EXPECT_TRUE(politeDuringShow.empty());
    EXPECT_FALSE(model.announcesPromptChangesPolitely());
    EXPECT_NE(readAll(h.recordPath), before);

    // The shown record becoming unavailable brings up the next one, announced politely.
    model.setPromptQueue({b, a});
    model.applyReconcileOutcomes({{b, {ReconcileOutcome::Unavailable{}}}}, {inputOf(b)}, true, true);
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{a});
    EXPECT_EQ(politeDuringShow, std::vector<bool>{true});
    EXPECT_FALSE(model.announcesPromptChangesPolitely());
}

// a is found renamed by its identity (the first flag set), and b is found outside the watched
// folder through its bookmark, with a renewed bookmark.
TEST_F(AppModelReconcileTest, AMovedRecordFollowsItsFileAndATemporaryOneIsKeptForGood)
{
    records[0].state = State::temporary;
    // Not yet due: the expiry would otherwise deal with the record first.
    records[0].expiresAt = Date::fromUnixSeconds(1e10);
    h.records.writeRecords(records);
    AppModel& model = started();
    const QUrl renamed = h.file(QStringLiteral("Shots/renamed.png"));
    const QUrl moved = h.file(QStringLiteral("Elsewhere/moved.png"));
    model.setPromptQueue({b});

    // b's second and third fields are the URL its bookmark led to and the renewed bookmark, which
    // the record must take over.
    model.applyReconcileOutcomes(
        {{a, {Present{renamed, std::nullopt, std::nullopt, recordIdentity(1), true, false, false}}},
         {b, {Present{moved, moved, QByteArray("renewed"), recordIdentity(2), false, false, false}}}},
        {inputOf(a), inputOf(b)}, false, false);

    // a follows its file and, being temporary, is kept for good: permanent, with no expiry left to
    // run.
    const ScreenshotItem first = item(a);
    EXPECT_EQ(first.url, renamed);
    EXPECT_EQ(first.state, State::permanent);
    EXPECT_FALSE(first.expiresAt);
    // Found by identity: a bookmark of the new place.
    EXPECT_EQ(first.fileBookmark, FakeSecurityScopeAccess::bookmarkOf(renamed));
    const ScreenshotItem second = item(b);
    EXPECT_EQ(second.url, moved);
    // A pending screenshot that left the watched folder is decided: Saved.
    EXPECT_EQ(second.state, State::permanent);
    EXPECT_EQ(second.fileBookmark, QByteArray("renewed"));
    EXPECT_TRUE(model.promptQueue().empty());
    // Outside the folder, its own access through the URL its bookmark led to.
    EXPECT_EQ(model.itemAccess().value(b), moved);
    EXPECT_FALSE(model.itemAccess().contains(a));
}

// The file's two paths differ only by a symlinked subfolder, which is not a move: a move would
// settle the temporary record as permanent.
TEST(AppModelReconcileKeys, ARecordWhoseBookmarkLeadsToItsFileByALinkedSubfoldersOtherPathHasNotMoved)
{
    ModelHarness h;
    const QString root = h.records.folder();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/sub")));
    // QFile::link makes a symbolic link here, so Shots/subLink and Shots/sub are one folder.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Shots/sub"), root + QStringLiteral("/Shots/subLink")));
    h.watchFolderStore->folder = h.file(QStringLiteral("Shots"));
    const QUuid id = RecordBuilder::uuid(7);
    // Recorded through the link; its bookmark names the same file by the subfolder's own path.
    const QUrl recorded = h.file(QStringLiteral("Shots/subLink/a.png"));
    const QUrl real = h.file(QStringLiteral("Shots/sub/a.png"));
    ScreenshotItem record = RecordBuilder().id(id).url(recorded).state(State::temporary);
    record.expiresAt = Date::fromUnixSeconds(1e10);
    record.fileBookmark = FakeSecurityScopeAccess::bookmarkOf(real);
    h.records.writeRecords({record});

    // The first run finds the file where the bookmark leads; the window's thread compares the two
    // places by the folders the run resolved, not by a guess from their text.
    AppModel& model = h.start();
    // The only record, after the first run has looked at it.
    const ScreenshotItem now = model.items().front();
    EXPECT_EQ(now.url, recorded);
    EXPECT_EQ(now.state, State::temporary);
    // Both paths map to one key once the run has resolved the folders they pass through.
    EXPECT_EQ(model.recordPathKey(recorded), model.recordPathKey(real));
}

// Deciding a moves b to the front and shows it; the popup then inserts a record at the top,
// shifting every index the apply step saw, so the step must find a by its id.
TEST_F(AppModelReconcileTest, ARecordInsertedByThePopupDuringTheApplyStepTakesNothingOfAnother)
{
    AppModel& model = started();
    model.setPromptQueue({a, b});
    const ScreenshotItem inserted = RecordBuilder().id(RecordBuilder::uuid(9)).url(h.file(QStringLiteral("Shots/x.png")));
    // The popup, shown for b when a is decided, brings in a record at the top of the list.
    h.presenter->onShow = [&](const ScreenshotItem&) {
        std::vector<ScreenshotItem> items = model.items();
        items.insert(items.begin(), inserted);
        model.setItems(std::move(items));
        // Clears itself so that only the first show inserts a record.
        h.presenter->onShow = nullptr;
    };
    const QUrl outside = h.file(QStringLiteral("Elsewhere/a.png"));
    // The same file, as read now.
    FileIdentity found = recordIdentity(1);
    // A later modification date: the record must take the identity as read now, not keep the old
    // one.
    found.modificationDate = Date::fromUnixSeconds(5000);
    model.applyReconcileOutcomes({{a, {Present{outside, std::nullopt, std::nullopt, found, true, false, false}}}},
                                 {inputOf(a)}, false, false);

    EXPECT_EQ(model.items().front(), inserted);
    const ScreenshotItem moved = item(a);
    EXPECT_EQ(moved.url, outside);
    EXPECT_EQ(moved.fileIdentity, found);
    EXPECT_EQ(moved.fileBookmark, FakeSecurityScopeAccess::bookmarkOf(outside));
}

// The first run finishes; the second finds a's file missing, but its examination is left waiting
// in the runner while the record changes under it.
TEST_F(AppModelReconcileTest, ARunThatPredatesAReplacedImageLeavesTheRecordAlone)
{
    AppModel& model = startedWithARunHeld();
    h.settle();
    h.missingFiles.insert(h.file(QStringLiteral("Shots/a.png")));
    model.reconcileAll();
    h.loop.runUntilIdle();
    // The image is replaced while the run looks: same URL, a new file with a new recordIdentity and bookmark.
    ScreenshotItem replaced = item(a);
    replaced.fileIdentity = recordIdentity(7);
    replaced.fileBookmark = QByteArray("bookmark of the new file");
    // The record now differs from the run's input in its identity and bookmark, so the run's
    // finding that a is missing must not be applied to it.
    model.setItem(*model.indexOfItem(a), replaced);
    h.settle();

    EXPECT_EQ(item(a), replaced);
    EXPECT_FALSE(model.unavailableItemIDs().contains(a));
}

// A model is made first only to get its dependencies; it is then dropped and rebuilt with an
// isInTrash probe that throws on every call.
TEST_F(AppModelReconcileTest, AProbeThatThrowsStillEndsTheRunAndTheQueuedOneRuns)
{
    h.make();
    AppModelDependencies dependencies = h.dependencies();
    dependencies.isInTrash = [](const QUrl&) -> bool { throw std::runtime_error("the probe failed"); };
    h.model.reset();
    AppModel& model = h.make(std::move(dependencies));
    model.start();
    h.loop.runUntilIdle();
    int finished = 0;
    // The run must still end, call its completion once, and change no record: all three are kept
    // and none is marked unavailable.
    model.requestReconcile(ReconcileRequest{QSet<QUuid>{a}, false, false, {[&] { ++finished; }}});
    h.settle();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(model.reconcileTask());
    EXPECT_FALSE(model.queuedReconcile());
    EXPECT_EQ(model.items().size(), 3u);
    EXPECT_TRUE(model.unavailableItemIDs().isEmpty());
}

// relocatedURL(0) asks about a, the first record: it gives a URL only when a's bookmark leads to a
// file other than a's own and that file exists.
TEST_F(AppModelReconcileTest, RelocatedURLIsWhereTheBookmarkLeadsWhenThatIsAnotherFile)
{
    AppModel& model = started();
    const QUrl elsewhere = h.file(QStringLiteral("Shots/elsewhere.png"));
    const QByteArray aBookmark = *item(a).fileBookmark;
    EXPECT_FALSE(model.relocatedURL(0));
    // From now on a's bookmark resolves to elsewhere.png with a renewed bookmark; with the file
    // missing, there is still nothing to relocate to.
    h.securityScope->resolutions.insert(aBookmark, SecurityScopeAccess::Resolution{elsewhere, true, QByteArray("renewed")});
    h.missingFiles.insert(elsewhere);
    EXPECT_FALSE(model.relocatedURL(0));
    h.missingFiles.clear();
    EXPECT_EQ(model.relocatedURL(0), elsewhere);
    // A relocation found also stores the renewed bookmark in the record.
    EXPECT_EQ(item(a).fileBookmark, QByteArray("renewed"));
}

} // namespace
} // namespace quillfern

namespace quillfern {
namespace {

// Every screenshot of a folder missing at once is held back as unconfirmed and shown as
// unavailable; only a second run some seconds later may remove the records, and only if it still
// finds them missing.
TEST_F(AppModelReconcileTest, ARunThatFindsTheWholeFolderMissingIsBelievedOnlyWhenASecondRunAgrees)
{
    struct Case {
        const char* name;
        QSet<QUuid> vanished;
        // Between the two runs: the folder goes away.
        bool folderAwayAfterwards;
        QSet<QUuid> removedAtOnce;
        QSet<QUuid> removedInTheEnd;
    };
    // a and b are the folder's only records, so deleting one is removed at once while deleting
    // both waits; c, elsewhere, is never involved.
    const Case cases[] = {
        {"one of the folder's two screenshots deleted", {a}, false, {a}, {a}},
        {"every screenshot of the folder, and the second run agrees", {a, b}, false, {}, {a, b}},
        {"every screenshot of the folder, but then the folder is away", {a, b}, true, {}, {}},
    };
    for (const Case& row : cases) {
        ModelHarness fresh;
        fresh.watchFolderStore->folder = folder;
        fresh.records.writeRecords(records);
        AppModel& model = fresh.start();
        std::vector<ReconcileInput> inputs;
        QHash<QUuid, ReconcileOutcome> outcomes;
        for (const ScreenshotItem& record : model.items()) {
            inputs.push_back({record.id, record.url, record.fileBookmark, record.fileIdentity});
            // The vanished records get a Gone outcome with its flag set, the rest one that repeats
            // the input exactly.
            outcomes.insert(record.id, row.vanished.contains(record.id)
                                           ? ReconcileOutcome{ReconcileOutcome::Gone{true}}
                                           : ReconcileOutcome{Present{record.url, std::nullopt, std::nullopt,
                                                                      record.fileIdentity, false, false, false}});
            // Marked missing too, so the runs that follow find the same files missing.
            if (row.vanished.contains(record.id))
                fresh.missingFiles.insert(record.url);
        }
        model.applyReconcileOutcomes(outcomes, inputs, false, false);
        QSet<QUuid> left;
        for (const ScreenshotItem& record : model.items())
            left.insert(record.id);
        EXPECT_EQ(QSet<QUuid>({a, b, c}) - left, row.removedAtOnce) << row.name;
        EXPECT_EQ(model.unconfirmedRemovals(), row.vanished - row.removedAtOnce) << row.name;
        EXPECT_EQ(model.unavailableItemIDs(), row.vanished - row.removedAtOnce) << row.name;

        // The third case makes the folder unreachable before the runs that follow.
        if (row.folderAwayAfterwards)
            fresh.unreachableFolders.insert(folder);
        // A look straight after the first sees what the first saw: it confirms nothing.
        fresh.settle();
        model.reconcileAll();
        fresh.settle();
        left.clear();
        for (const ScreenshotItem& record : model.items())
            left.insert(record.id);
        EXPECT_EQ(QSet<QUuid>({a, b, c}) - left, row.removedAtOnce) << row.name;
        // Held back still, unless the folder went: then nothing is missing from it any more.
        EXPECT_EQ(model.unconfirmedRemovals(), row.folderAwayAfterwards ? QSet<QUuid>() : row.vanished - row.removedAtOnce)
            << row.name;

        // The second look comes by itself, some seconds later.
        fresh.loop.advance(std::chrono::seconds(5));
        fresh.settle();
        left.clear();
        for (const ScreenshotItem& record : model.items())
            left.insert(record.id);
        EXPECT_EQ(QSet<QUuid>({a, b, c}) - left, row.removedInTheEnd) << row.name;
        EXPECT_TRUE(model.unconfirmedRemovals().isEmpty()) << row.name;
    }
}

// With no creation date, only the volume and the file number are compared, so a file numbered 9
// under a's name is another file.
TEST_F(AppModelReconcileTest, ATemporaryScreenshotNeverTakesTheIdentityOfAnotherFileUnderItsName)
{
    // Without birth times only the volume and the file number tell files apart.
    FileIdentity recorded = recordIdentity(1);
    recorded.creationDate.reset();
    records[0].state = State::temporary;
    records[0].expiresAt = Date::fromUnixSeconds(1e10);
    records[0].fileIdentity = recorded;
    h.records.writeRecords(records);
    AppModel& model = started();
    FileIdentity another = recordIdentity(9);
    another.creationDate.reset();

    // The temporary record is settled as permanent with its expiry gone, yet keeps its recorded
    // identity rather than taking the other file's.
    model.applyReconcileOutcomes({{a, {Present{inputOf(a).url, std::nullopt, std::nullopt, another, false, false, false}}}},
                                 {inputOf(a)}, false, false);
    EXPECT_EQ(item(a).state, State::permanent);
    EXPECT_FALSE(item(a).expiresAt);
    EXPECT_EQ(item(a).fileIdentity, recorded);

    // Saved now, it still does not take that file for its own: a later Trash must not throw it away.
    model.applyReconcileOutcomes({{a, {Present{inputOf(a).url, std::nullopt, std::nullopt, another, false, false, false}}}},
                                 {inputOf(a)}, false, false);
    EXPECT_EQ(item(a).fileIdentity, recorded);
    EXPECT_EQ(item(a).state, State::permanent);
}

// reconcileAllUnlessPending adds nothing while a run is under way, and never widens a queued
// request to every record.
TEST_F(AppModelReconcileTest, AnActivationAddsNoRunWhileOneIsPending)
{
    AppModel& model = startedWithARunHeld();
    model.reconcileAllUnlessPending();
    EXPECT_FALSE(model.queuedReconcile()) << "a run is under way";
    model.reconcileItem(a);
    model.reconcileAllUnlessPending();
    ASSERT_TRUE(model.queuedReconcile());
    EXPECT_EQ(model.queuedReconcile()->ids, QSet<QUuid>{a}) << "a run waits";
    h.settle();
    EXPECT_FALSE(model.reconcileTask());
    model.reconcileAllUnlessPending();
    // With nothing running or queued, it starts a run; the last settle lets that run end.
    EXPECT_TRUE(model.reconcileTask()) << "nothing pending: the activation asks for a run";
    h.settle();
}

// b, with no identity of its own, is reported as present holding a's identity; it must not take
// it, or its expiry could throw away the file a records.
TEST_F(AppModelReconcileTest, ARecordThatKnowsNoIdentityNeverTakesAFileAnotherRecordHolds)
{
    // Two ways of naming one file, and the second record knows nothing of it.
    records[0].fileIdentity = recordIdentity(1);
    records[1].fileIdentity.reset();
    records[1].state = State::temporary;
    records[1].expiresAt = Date::fromUnixSeconds(1e10);
    h.records.writeRecords(records);
    AppModel& model = started();
    model.applyReconcileOutcomes({{b, {Present{inputOf(b).url, std::nullopt, std::nullopt, recordIdentity(1), false, false, false}}}},
                                 {inputOf(b)}, false, false);
    // Without an identity of its own its expiry throws nothing away.
    EXPECT_FALSE(item(b).fileIdentity);

    // A file that no other record holds it may take.
    model.applyReconcileOutcomes({{b, {Present{inputOf(b).url, std::nullopt, std::nullopt, recordIdentity(7), false, false, false}}}},
                                 {inputOf(b)}, false, false);
    // Identity 7 belongs to no record, so b takes it.
    EXPECT_EQ(item(b).fileIdentity, recordIdentity(7));
}

// a and b are found exactly as recorded inside the folder; c's outcome is changed to unavailable,
// so only c, index 2 of the inputs, needs its outcome applied.
TEST_F(AppModelReconcileTest, ARecordFoundAsRecordedIsLookedAtOnlyWhereTheModelKeepsSomethingAboutIt)
{
    AppModel& model = started();
    ReconcileEnvironment environment;
    environment.watchFolder = folder;
    environment.watchFolderPaths = WatchFolderPaths::of(folder);
    environment.hasFolderAccess = true;
    const std::vector<ReconcileInput> inputs{inputOf(a), inputOf(b), inputOf(c)};
    ReconcileOutcomes outcomes;
    for (const ReconcileInput& input : inputs)
        outcomes.insert(input.id, {Present{input.url, std::nullopt, std::nullopt, input.identity, false, false, false}});
    outcomes[c] = {ReconcileOutcome::Unavailable{}};

    // a and b inside the watched folder are found as recorded; c lives elsewhere and is missing.
    const ReconcileVerdicts verdicts = separateUnchanged(inputs, outcomes, environment);
    EXPECT_EQ(verdicts.unchanged.size(), 2);
    EXPECT_EQ(verdicts.others, std::vector<std::size_t>{2});
    // An unchanged record's outcome is taken out of the verdicts; only the others keep one.
    EXPECT_FALSE(verdicts.outcomes.contains(a));

    // What the model keeps about an unchanged record is settled all the same: b was marked
    // unavailable, a held access of its own, which the folder's access covers.
    ASSERT_TRUE(model.folderAccessURL());
    model.setUnavailableItemIDs({b});
    ASSERT_TRUE(model.beginItemAccess(a, inputs[0].url));
    int items = 0;
    QObject::connect(&model, &AppModel::itemsChanged, [&] { ++items; });
    const QByteArray before = readAll(h.recordPath);
    model.applyReconcileVerdicts(verdicts, inputs, false, false);
    EXPECT_EQ(model.unavailableItemIDs(), QSet<QUuid>{c});
    EXPECT_FALSE(model.itemAccess().contains(a));
    EXPECT_EQ(items, 0);
    EXPECT_EQ(readAll(h.recordPath), before);

    // A record that changed under the run is left as it is, unchanged verdict or not.
    const QUrl renamed = h.file(QStringLiteral("Shots/renamed.png"));
    // b's URL changes after the inputs were taken, and b is marked unavailable again; the verdict
    // that b is unchanged must not clear that, nor its new URL.
    ScreenshotItem moved = item(b);
    moved.url = renamed;
    model.setItem(*model.indexOfItem(b), moved);
    model.setUnavailableItemIDs({b});
    model.applyReconcileVerdicts(verdicts, inputs, false, false);
    EXPECT_EQ(item(b).url, renamed);
    EXPECT_TRUE(model.unavailableItemIDs().contains(b));
}

// Each case copies the exact findings, input and environment, and changes one thing; only the
// first two stay unchanged, so any difference sends the record to the full apply step.
TEST_F(AppModelReconcileTest, OnlyARecordFoundExactlyAsRecordedIsUnchanged)
{
    ReconcileEnvironment environment;
    environment.watchFolder = folder;
    environment.watchFolderPaths = WatchFolderPaths::of(folder);
    environment.hasFolderAccess = true;
    const ReconcileInput input{a, h.file(QStringLiteral("Shots/a.png")), QByteArray("bookmark"), recordIdentity(1)};
    const Present same{input.url, std::nullopt, std::nullopt, input.identity, false, false, false};
    struct Case {
        const char* name;
        std::function<void(Present&, ReconcileInput&, ReconcileEnvironment&)> change;
        bool unchanged;
    };
    const Case cases[] = {
        {"as recorded", [](Present&, ReconcileInput&, ReconcileEnvironment&) {}, true},
        {"through its bookmark", [](Present& p, ReconcileInput& i, ReconcileEnvironment&) { p.scopedURL = i.url; }, true},
        {"moved", [&](Present& p, ReconcileInput&, ReconcileEnvironment&) { p.url = h.file(QStringLiteral("Shots/z.png")); }, false},
        {"stale bookmark", [](Present& p, ReconcileInput&, ReconcileEnvironment&) { p.refreshedBookmark = QByteArray("new"); }, false},
        {"another identity", [](Present& p, ReconcileInput&, ReconcileEnvironment&) { p.identity = recordIdentity(9); }, false},
        {"evicted", [](Present& p, ReconcileInput&, ReconcileEnvironment&) { p.isEvicted = true; }, false},
        {"no bookmark", [](Present&, ReconcileInput& i, ReconcileEnvironment&) { i.bookmark.reset(); }, false},
        {"no folder access", [](Present&, ReconcileInput&, ReconcileEnvironment& e) { e.hasFolderAccess = false; }, false},
        {"outside the folder", [&](Present& p, ReconcileInput& i, ReconcileEnvironment&) {
             i.url = h.file(QStringLiteral("Elsewhere/a.png"));
             p.url = i.url;
         }, false},
    };
    for (const Case& test : cases) {
        Present present = same;
        ReconcileInput changed = input;
        ReconcileEnvironment e = environment;
        test.change(present, changed, e);
        const ReconcileVerdicts verdicts = separateUnchanged({changed}, {{a, {present}}}, e);
        EXPECT_EQ(verdicts.unchanged.contains(a), test.unchanged) << test.name;
        EXPECT_EQ(verdicts.outcomes.contains(a), !test.unchanged) << test.name;
    }
}

} // namespace
} // namespace quillfern
