/*
 * Tests how AppModel starts up: the order in which it calls the services it is given, what a
 * repeated start does, how it works out the watched folder's status, how the first reconciliation
 * fills the prompt queue, the analysis set and the expiry table, and how it loads damaged record
 * files. Each test builds a ModelHarness, whose fakes record the calls made to them, seeds records
 * and preferences, then makes the model and drives the harness's loop, background runner and clock
 * by hand. Stopping between steps (runUntilIdle leaving the examination pending, runOneTurn,
 * runner.runAll, finishReconcile, settle) lets a test change the model at a chosen moment and
 * check what survives.
 */
#include "model/AppModel.h"

#include "services/GlobalHotKeyError.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

TEST(AppModelStartup, StartConnectsToTheSystemInOrderAndOnlyOnce)
{
    ModelHarness h;
    const QUrl folder = h.file(QStringLiteral("Shots"));
    h.watchFolderStore->folder = folder;
    AppModel& model = h.make();
    // The log is cleared after construction so that the comparison below holds only the calls
    // start itself makes.
    h.log.calls.clear();

    model.start();

    // The order is part of what is checked: the folder is loaded and its access opened before the
    // monitor is pointed at it, setDirectory comes before monitor.start, and the hot key and the
    // analyzer's availability come only after the watcher runs.
    const QStringList expected{
        QStringLiteral("watchFolderStore.loadFolder"), QStringLiteral("securityScope.startAccessing"),
        QStringLiteral("screenshotLocation.currentFolder"), QStringLiteral("monitor.setDirectory"),
        QStringLiteral("monitor.start"), QStringLiteral("hotKeys.register"), QStringLiteral("analyzer.unavailability"),
    };
    EXPECT_EQ(h.log.calls, expected);
    EXPECT_TRUE(model.didStart());
    EXPECT_TRUE(model.expirationScheduler().isStarted());
    EXPECT_EQ(model.observerCount(), 8);
    EXPECT_TRUE(model.locationCheckTask());
    EXPECT_EQ(h.monitor->directories, (std::vector<std::optional<QUrl>>{folder}));
    EXPECT_EQ(model.watchFolderURL(), folder);
    EXPECT_EQ(model.watcherStatus(), WatcherStatus::watching);
    EXPECT_EQ(model.folderAccessURL(), folder);
    EXPECT_TRUE(model.hotKeyToken());
    // Right after start the reconciliation is still running; only after settle, below, is it seen
    // as finished.
    EXPECT_TRUE(model.reconcileTask());

    // A second start must add nothing: the log, observer count, hot key registrations and open
    // folder accesses stay as after the first, and once settled no reconcile is running or queued,
    // so the repeat scheduled none.
    model.start();
    h.settle();

    EXPECT_EQ(h.log.calls, expected);
    EXPECT_EQ(model.observerCount(), 8);
    EXPECT_EQ(h.hotKeys->registrations, 1);
    EXPECT_EQ(h.securityScope->openAccesses(), 1);
    EXPECT_FALSE(model.reconcileTask());
    EXPECT_FALSE(model.queuedReconcile());
}

TEST(AppModelStartup, NoStoredFolderStartsTheWatcherWithoutOne)
{
    ModelHarness h;
    AppModel& model = h.start();
    EXPECT_FALSE(model.watchFolderURL());
    EXPECT_EQ(model.watcherStatus(), WatcherStatus::notChosen);
    EXPECT_FALSE(model.locationCheckTask());
    // With no folder stored the monitor is still given a directory, an empty one, and started
    // once; the status is notChosen and no location check task is kept.
    EXPECT_EQ(h.monitor->directories, (std::vector<std::optional<QUrl>>{std::nullopt}));
    EXPECT_EQ(h.monitor->starts, 1);
    EXPECT_TRUE(model.shouldShowWelcome());
    // Marking the welcome seen twice writes the preference once, so the repeated call leaves
    // storage alone.
    model.markWelcomeSeen();
    model.markWelcomeSeen();
    EXPECT_FALSE(model.shouldShowWelcome());
    EXPECT_EQ(h.preferences->writes.size(), 1u);
}

TEST(AppModelStartup, WatcherReportsFromInsideItsCallsReachTheModelSafely)
{
    ModelHarness h;
    h.watchFolderStore->folder = h.file(QStringLiteral("Shots"));
    // The watcher calls back synchronously, from inside setDirectory and start.
    h.monitor->onSetDirectory = [&](const std::optional<QUrl>&) { h.monitor->reportStatus(WatcherStatus::watching); };
    // The screenshot is reported from inside monitor.start, before start has registered the hot
    // key, so the model receives it while start is still on the stack.
    h.monitor->onStart = [&] { h.monitor->reportScreenshot(h.file(QStringLiteral("Shots/a.png"))); };
    AppModel& model = h.start();
    // The hot key is registered after monitor.start in the expected call order, so a token here
    // shows that start ran to its end despite both re-entrant reports.
    EXPECT_TRUE(model.hotKeyToken());
}

TEST(AppModelStartup, OpeningTheWatchedFolderWorksOutItsStatus)
{
    using S = WatcherStatus;
    struct Case {
        bool chosen;
        bool accessGranted;
        bool reachable;
        bool mounted;
        S status;
    };
    // Without a chosen folder the status is notChosen whatever the other flags; denied access or
    // an unreachable folder gives notFound while volumes are mounted, and volumeNotConnected when
    // they are not. For example {true, false, true, false} ends as volumeNotConnected although the
    // folder is reachable.
    const Case cases[] = {
        {false, true, true, true, S::notChosen},
        {true, true, true, true, S::watching},
        {true, true, false, true, S::notFound},
        {true, false, true, true, S::notFound},
        {true, false, true, false, S::volumeNotConnected},
        {true, true, false, false, S::volumeNotConnected},
    };
    for (const Case& c : cases) {
        ModelHarness h;
        const QUrl folder = h.file(QStringLiteral("Shots"));
        h.securityScope->grantsAccess = c.accessGranted;
        if (!c.reachable)
            h.unreachableFolders.insert(folder);
        h.volumesMounted = c.mounted;
        AppModel& model = h.make();
        int assignments = 0;
        // Counts watcherStatusChanged emissions, to check that the second identical open does not
        // emit again.
        QObject::connect(&model, &AppModel::watcherStatusChanged, &model, [&] { ++assignments; });
        const std::optional<QUrl> chosen = c.chosen ? std::optional<QUrl>(folder) : std::nullopt;

        model.openWatchFolder(chosen);
        // Opening the same folder a second time must change nothing, which the assignment count
        // below checks.
        model.openWatchFolder(chosen);

        EXPECT_EQ(model.watcherStatus(), c.status) << c.chosen << c.accessGranted << c.reachable << c.mounted;
        EXPECT_EQ(model.watchFolderURL(), chosen);
        // Folder access is kept only when a folder was chosen and the security scope granted it;
        // the paths are kept for any chosen folder, even one whose access was refused.
        EXPECT_EQ(model.folderAccessURL().has_value(), c.chosen && c.accessGranted);
        EXPECT_EQ(model.watchFolderPaths().has_value(), c.chosen);
        // A folder's status is assigned only when it changes; none always says "not chosen".
        if (c.chosen) {
            EXPECT_EQ(assignments, c.status == S::notChosen ? 0 : 1) << c.accessGranted << c.reachable << c.mounted;
        }
    }
}

TEST(AppModelStartup, FirstReconciliationQueuesPendingRecordsOldestFirst)
{
    ModelHarness h;
    const Date nine = Date::fromUnixSeconds(9 * 3600), ten = Date::fromUnixSeconds(10 * 3600),
               eleven = Date::fromUnixSeconds(11 * 3600);
    const QUuid at10 = RecordBuilder::uuid(10), at9 = RecordBuilder::uuid(9), at11 = RecordBuilder::uuid(11);
    const QUuid kept = RecordBuilder::uuid(1);
    // Written in the order 10, kept, 9, 11; kept is permanent and never queued, and the other
    // three must come out sorted by creation time.
    h.records.writeRecords({RecordBuilder().id(at10).createdAt(ten), RecordBuilder().id(kept).state(State::permanent),
                            RecordBuilder().id(at9).createdAt(nine), RecordBuilder().id(at11).createdAt(eleven)});
    AppModel& model = h.make();
    model.start();
    // Until the first reconciliation has finished, nothing is queued.
    EXPECT_TRUE(model.promptQueue().empty());

    // finishReconcile completes the first reconciliation; only then are the pending records
    // queued, the oldest presented, and all three marked for analysis.
    h.finishReconcile();

    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{at9, at10, at11}));
    // Only the head of the queue is presented, not each record queued.
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{at9});
    EXPECT_EQ(model.analyzingIDs(), (QSet<QUuid>{at9, at10, at11}));
}

TEST(AppModelStartup, UnavailableRecordsWaitAndEvictedOnesAreNotAnalysed)
{
    ModelHarness h;
    const QUuid unavailable = RecordBuilder::uuid(1), evicted = RecordBuilder::uuid(2), described = RecordBuilder::uuid(3),
                failed = RecordBuilder::uuid(4), temporary = RecordBuilder::uuid(5);
    h.records.writeRecords({RecordBuilder().id(unavailable), RecordBuilder().id(evicted),
                            RecordBuilder().id(described).imageDescription(QStringLiteral("A window.")),
                            RecordBuilder().id(failed).analysisFailure(AnalysisFailureCode::other),
                            RecordBuilder().id(temporary).state(State::temporary)});
    AppModel& model = h.make();
    // The unavailable and evicted sets are set directly on a model that was never started, and
    // finishStartupReconcile is called alone, so no watcher or service call takes part.
    model.setUnavailableItemIDs({unavailable});
    model.setEvictedItemIDs({evicted});

    model.finishStartupReconcile();

    // The unavailable record and the temporary one are left out of the queue; evicted, described
    // and failed wait for a prompt. None is analysed: not the evicted one, nor the two built with
    // a description or a failure code.
    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{evicted, described, failed}));
    EXPECT_TRUE(model.analyzingIDs().isEmpty());
}

TEST(AppModelStartup, WithAnalysisOffNothingIsAnalysed)
{
    ModelHarness h;
    h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1))});
    // With the analyze preference preset to false the record is still queued for a prompt, but no
    // analysis is marked or started.
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    AppModel& model = h.start();
    EXPECT_EQ(model.promptQueue().size(), 1u);
    EXPECT_TRUE(model.analyzingIDs().isEmpty());
    EXPECT_TRUE(model.analysisTasks().isEmpty());
}

TEST(AppModelStartup, ATemporaryExpiryThatPassedFiresOnTheNextTurn)
{
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    // An expiry one hour before the harness clock's now, so it has already passed when the model
    // starts.
    const Date passed = h.clock.now().addingSeconds(-3600);
    // A watched folder whose file is gone: the expiry, once it runs, drops the record.
    h.watchFolderStore->folder = h.file(QStringLiteral("Shots"));
    h.records.writeRecords({RecordBuilder().id(id).url(h.file(QStringLiteral("Shots/a.png"))).state(State::temporary)
                                .expiresAt(passed),
                            RecordBuilder().id(RecordBuilder::uuid(2)).state(State::temporary)});
    AppModel& model = h.make();
    model.start();
    h.finishReconcile(); // the first reconciliation and its completion

    // The passed expiry is armed during the first reconciliation, yet the record is still present
    // afterwards: the expiry does not run inside finishReconcile.
    EXPECT_EQ(model.expirationScheduler().expirations, (ExpiryTable{{id, passed}}));
    ASSERT_TRUE(model.indexOfItem(id));
    // One loop turn starts the timer and settle lets it finish; then the entry is gone from the
    // table and the record from the list.
    h.loop.runOneTurn(); // the expiry timer's first step
    h.settle();
    EXPECT_TRUE(model.expirationScheduler().expirations.isEmpty());
    EXPECT_FALSE(model.indexOfItem(id));
}

// Thousands of Temporary records reach the expiry timer over several turns, not all in the turn
// that ends the first reconciliation; each as it stands when its turn comes.
TEST(AppModelStartup, ThousandsOfExpiriesAreArmedOverSeveralTurnsAsTheRecordsStandThen)
{
    ModelHarness h;
    // Record n expires at later plus n seconds, later being one hour past now, so record 1 is at
    // later+1 and record 4997 at later+4997.
    constexpr unsigned count = 5000;
    const Date later = h.clock.now().addingSeconds(3600);
    std::vector<ScreenshotItem> records;
    for (unsigned n = 1; n <= count; ++n) {
        records.push_back(RecordBuilder()
                              .id(RecordBuilder::uuid(n))
                              .path(QStringLiteral("/elsewhere/%1.png").arg(n))
                              .state(State::temporary)
                              .expiresAt(later.addingSeconds(n)));
    }
    h.records.writeRecords(records);
    AppModel& model = h.make();
    model.start();
    h.finishReconcile();
    const ExpiryTable& expirations = model.expirationScheduler().expirations;
    // After finishReconcile some expiries are armed but fewer than all 5000; the rest arrive on
    // later turns.
    EXPECT_GT(expirations.size(), 0);
    EXPECT_LT(expirations.size(), qsizetype(count));

    // Before the last records' turn: one is made Saved, one removed, one given another time.
    const QUuid saved = RecordBuilder::uuid(count);
    // Taken from the end of the list, so that their changes come before their own turn and each
    // must be armed as it stands then.
    const QUuid removed = RecordBuilder::uuid(count - 1);
    const QUuid retimed = RecordBuilder::uuid(count - 2);
    const Date otherTime = later.addingSeconds(-60);
    ScreenshotItem record = model.items()[*model.indexOfItem(saved)];
    record.state = State::permanent;
    record.expiresAt.reset();
    // Making it permanent and clearing its expiry must keep it out of the table when its turn
    // arrives.
    model.setItem(*model.indexOfItem(saved), record);
    model.removeItems({removed});
    record = model.items()[*model.indexOfItem(retimed)];
    record.expiresAt = otherTime;
    model.setItem(*model.indexOfItem(retimed), record);
    h.settle();

    // 5000 minus the saved and the removed record leaves 4998 entries; the retimed one stays with
    // the time set before its turn, 60 seconds before later, not later+4998.
    EXPECT_EQ(expirations.size(), qsizetype(count - 2));
    EXPECT_FALSE(expirations.contains(saved));
    EXPECT_FALSE(expirations.contains(removed));
    EXPECT_EQ(expirations.value(retimed), otherTime);
    // Untouched records keep their original times: record 1 at later+1, record 4997 at later+4997.
    EXPECT_EQ(expirations.value(RecordBuilder::uuid(1)), later.addingSeconds(1));
    EXPECT_EQ(expirations.value(RecordBuilder::uuid(count - 3)), later.addingSeconds(count - 3));
}

// The first run's worker builds the record index, so that start-up keys no record on the window's
// thread; the model takes that index only when the list is still the one it was built from. A
// stale one would keep a renamed record under its old path, and a screenshot arriving at the new
// path would become a second record.
TEST(AppModelStartup, TheFirstRunBuildsTheRecordIndexAndItIsKeptOnlyForTheListItWasBuiltFrom)
{
    struct Case {
        const char* name;
        // Done while the run's examination waits on the worker.
        std::function<void(AppModel&, const QUrl& renamedURL)> meanwhile;
        bool indexKept;
    };
    // In the rename case record 0's URL moves from a.png to z.png; in the folder case the watch
    // folder becomes /elsewhere. Either change must make the model drop the worker's index.
    const Case cases[] = {
        {"nothing changes", [](AppModel&, const QUrl&) {}, true},
        {"a record is renamed",
         [](AppModel& model, const QUrl& url) {
             ScreenshotItem renamed = model.items()[0];
             renamed.url = url;
             model.setItem(0, renamed);
         },
         false},
        {"the watched folder changes",
         [](AppModel& model, const QUrl&) { model.setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/elsewhere"))); },
         false},
    };
    for (const Case& c : cases) {
        ModelHarness h;
        const QUuid first = RecordBuilder::uuid(1), second = RecordBuilder::uuid(2);
        const QUrl firstURL = h.file(QStringLiteral("Shots/a.png")), renamedURL = h.file(QStringLiteral("Shots/z.png"));
        h.watchFolderStore->folder = h.file(QStringLiteral("Shots"));
        h.records.writeRecords({RecordBuilder().id(first).url(firstURL).state(State::permanent),
                                RecordBuilder().id(second).url(h.file(QStringLiteral("Shots/b.png"))).state(State::permanent)});
        AppModel& model = h.make();
        model.start();
        // runUntilIdle drains the loop but not the runner, so the examination job stays pending
        // and the meanwhile step lands between start and its result.
        h.loop.runUntilIdle();
        ASSERT_EQ(h.runner.pendingCount(), 1) << c.name << ": the examination waits";
        // No index is cached yet: the worker, not the window's thread, is to build it.
        EXPECT_FALSE(model.hasRecordIndexCache()) << c.name << ": no record was keyed on the window's thread";

        c.meanwhile(model, renamedURL);
        h.finishReconcile();
        // Only the unchanged list keeps the worker's index as a cache.
        EXPECT_EQ(model.hasRecordIndexCache(), c.indexKept) << c.name;
        // Whichever index the model holds now, it is the list's as it stands.
        const RecordIndex& index = model.recordIndex();
        const ScreenshotItem& now = model.items()[*model.indexOfItem(first)];
        // Whatever index is held, the first record's current URL maps to it, its old URL is
        // present only if it was not renamed, and exactly two paths are held, one per record.
        EXPECT_EQ(index.paths.value(model.recordPathKey(now.url)), first) << c.name;
        EXPECT_EQ(index.paths.contains(model.recordPathKey(firstURL)), now.url == firstURL) << c.name;
        EXPECT_EQ(index.paths.size(), 2) << c.name;
    }
}

TEST(AppModelStartup, AShortcutHeldElsewhereLeavesAnErrorAndStartGoesOn)
{
    ModelHarness h;
    h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1))});
    // The hot key fake throws this error on registration and the analyzer reports modelNotReady,
    // so two services fail during start.
    const GlobalHotKeyError taken = GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B"));
    h.hotKeys->onRegister = [&](const HotKeyShortcut&) { throw taken; };
    h.analyzer->unavailable = AnalysisError::unavailable(AnalysisError::Unavailability::modelNotReady);

    AppModel& model = h.start();

    // The error's description is kept on the model and no token is held; the queued record shows
    // that start still finished the reconciliation.
    EXPECT_EQ(model.hotKeyError(), taken.errorDescription());
    EXPECT_FALSE(model.hotKeyToken());
    EXPECT_TRUE(model.modelWasUnavailable());
    // Only activation decides what to show about the language model.
    EXPECT_FALSE(model.intelligenceUnavailability());
    EXPECT_EQ(model.promptQueue().size(), 1u);
}

TEST(AppModelStartup, NoShortcutRegistersNothing)
{
    ModelHarness h;
    // An empty shortcut is stored under the preference key before the model exists, so start finds
    // it and registers nothing; the writes the save made are then cleared.
    HotKeyShortcut::save(std::nullopt, *h.preferences, QString::fromLatin1(HotKeyShortcut::preferenceKey));
    h.preferences->writes.clear();
    AppModel& model = h.start();
    EXPECT_FALSE(model.hotKeyShortcut());
    EXPECT_FALSE(model.hotKeyError());
    EXPECT_EQ(h.hotKeys->registrations, 0);
}

TEST(AppModelStartup, EnqueuingPresentsOnlyTheFirstAndOnlyOnce)
{
    ModelHarness h;
    const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2);
    h.records.writeRecords({RecordBuilder().id(a), RecordBuilder().id(b)});
    AppModel& model = h.make();

    // The second enqueue of a is a duplicate and is ignored; b joins behind it. Only a is
    // presented: the later enqueue does not present again.
    model.enqueuePrompt(a);
    model.enqueuePrompt(a);
    model.enqueuePrompt(b);

    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{a, b}));
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{a});
}

TEST(AppModelStartup, PresentingDropsWhatNoLongerWaits)
{
    ModelHarness h;
    const QUuid kept = RecordBuilder::uuid(1), waiting = RecordBuilder::uuid(2);
    h.records.writeRecords({RecordBuilder().id(kept).state(State::permanent), RecordBuilder().id(waiting)});
    AppModel& model = h.make();
    // The queue holds a permanent record, an ID with no record and a waiting one; presenting drops
    // the first two and shows the waiting one.
    model.setPromptQueue({kept, RecordBuilder::uuid(9), waiting});

    model.presentNextPrompt();
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{waiting});
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{waiting});

    // With every record gone the waiting ID no longer waits, so presenting drops it, empties the
    // queue and hides the presenter once.
    model.setItems({});
    model.presentNextPrompt();
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_EQ(h.presenter->hides, 1);
}

TEST(AppModelStartup, WithoutAPopupNothingIsShownAndNothingFails)
{
    ModelHarness h;
    h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1))});
    h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
    AppModelDependencies dependencies = h.dependencies();
    // The presenter is removed from the dependencies handed to the model, while the harness keeps
    // its own fake; nothing must reach that fake and nothing must fail.
    dependencies.promptPresenter.reset();
    AppModel& model = h.make(std::move(dependencies));
    model.start();
    h.settle();
    // The record is still queued although there is nothing to present it on.
    EXPECT_EQ(model.promptQueue().size(), 1u);
    model.setPromptQueue({});
    // Presenting with an empty queue and no presenter shows nothing.
    model.presentNextPrompt();
    EXPECT_TRUE(h.presenter->shown.empty());
}

TEST(AppModelStartup, TheScreenshotLocationIsReadAndAChangeItNoLongerMatchesIsForgotten)
{
    struct Case {
        std::optional<QString> current;
        bool changeKept;
    };
    ModelHarness folders;
    // This harness is used only for its records folder, to build the two folder paths the cases
    // compare.
    const QString shots = folders.records.folder() + QStringLiteral("/Shots");
    const QString other = folders.records.folder() + QStringLiteral("/Other");
    // The stored change points at Shots. A readable location equal to it, even with a trailing
    // slash, keeps the change; Other no longer matches and the change is forgotten; an unreadable
    // one keeps it.
    const Case cases[] = {
        {std::nullopt, true}, // unreadable: the change stays
        {shots, true},
        {shots + QStringLiteral("/"), true},
        {other, false},
    };
    for (const Case& c : cases) {
        ModelHarness h;
        h.screenshotLocation->raw = c.current;
        AppModel& model = h.make();
        const ScreenshotLocationChange change{QUrl::fromLocalFile(shots), QStringLiteral("~/Pictures")};
        model.setLastScreenshotLocationChange(change);
        int folderAssignments = 0;
        QObject::connect(&model, &AppModel::macOSScreenshotFolderChanged, &model, [&] { ++folderAssignments; });

        // Refreshing twice emits the folder signal once when the location is readable, since the
        // second read finds the same value, and never when it is unreadable.
        model.refreshMacOSScreenshotFolder();
        model.refreshMacOSScreenshotFolder();

        const std::optional<QUrl> expected = c.current ? std::optional(QUrl::fromLocalFile(*c.current)) : std::nullopt;
        EXPECT_EQ(model.macOSScreenshotFolder(), expected);
        EXPECT_EQ(folderAssignments, c.current ? 1 : 0);
        EXPECT_EQ(model.lastScreenshotLocationChange().has_value(), c.changeKept) << c.current.value_or(QString()).toStdString();
    }
}

TEST(AppModelStartup, AnUnbackedDamagedFileMakesTheModelReadOnly)
{
    ModelHarness h;
    // A file that is not a valid record list, whose backup fails, leaves the model read-only with
    // no items and a background issue set.
    h.records.write("[{\"broken\":true}]");
    h.backupsFail = true;
    AppModel& model = h.make();
    EXPECT_TRUE(model.recordsReadOnly());
    EXPECT_EQ(model.backgroundIssue(), BackgroundIssue::recordsReadOnly());
    EXPECT_TRUE(model.items().empty());
}

TEST(AppModelStartup, ADamagedFileThatWasBackedUpIsNotReadOnly)
{
    ModelHarness h;
    const QByteArray one = ScreenshotRecordStore::Envelope{1, {RecordBuilder().id(RecordBuilder::uuid(1))}}.encoded();
    // The encoded envelope is cut at its last ']' and a broken object is appended before a new
    // closing "]}", so the record array holds one valid record followed by one damaged entry.
    h.records.write(one.left(one.lastIndexOf(']')) + ",{\"broken\":true}]}");
    AppModel& model = h.make();
    EXPECT_FALSE(model.recordsReadOnly());
    EXPECT_FALSE(model.backgroundIssue());
    EXPECT_EQ(model.items().size(), 1u);
    // The valid record is loaded, one backup of the damaged file exists, and with that backup made
    // the model stays writable.
    EXPECT_EQ(h.records.backups().size(), 1);
}

// A first run that changes a thousand records applies them a slice per turn of the loop, so that
// the window answers meanwhile. What others do between the slices stands: a record removed is not
// brought back or written, a record another step marked unavailable stays so, and the save that
// follows holds every change.
TEST(AppModelStartup, ALongApplyStepTakesTurnsAndKeepsWhatHappensBetweenThem)
{
    ModelHarness h;
    h.watchFolderStore->folder = h.file(QStringLiteral("Shots"));
    constexpr int kRecords = 1000;
    std::vector<ScreenshotItem> records;
    for (int i = 0; i < kRecords; ++i) {
        // No bookmark yet: the run gives each record one.
        records.push_back(RecordBuilder()
                              .id(RecordBuilder::uuid(i + 1))
                              .url(h.file(QStringLiteral("Shots/%1.png").arg(i)))
                              .state(State::permanent));
    }
    h.records.writeRecords(records);
    AppModel& model = h.make();
    model.start();
    // The loop drains while the examination waits on the worker; runner.runAll then completes it
    // so the apply step can start.
    h.loop.runUntilIdle();
    ASSERT_EQ(h.runner.pendingCount(), 1) << "the examination waits";
    h.runner.runAll();

    const auto bookmarked = [&] {
        return std::count_if(model.items().begin(), model.items().end(),
                             [](const ScreenshotItem& item) { return item.fileBookmark.has_value(); });
    };
    const QUuid early = RecordBuilder::uuid(3), late = RecordBuilder::uuid(kRecords - 2);
    int turns = 0;
    bool stepped = false;
    // Each pass runs one loop turn plus any worker jobs; the 10000 cap ends the loop if the
    // reconcile never finishes.
    while (model.reconcileTask() && turns < 10000) {
        h.loop.runOneTurn();
        h.runner.runAll();
        ++turns;
        const auto done = bookmarked();
        // The first turn that leaves some but not all records bookmarked lies between two slices;
        // the changes are made there, once.
        if (!stepped && done > 0 && done < kRecords) {
            stepped = true;
            // With 1000 records a slice may hold at most 250.
            EXPECT_LE(done, kRecords / 4) << "one turn applies a slice, not the list";
            // Between two slices: one record goes, and another step finds an applied one away.
            model.removeItems({late});
            model.setUnavailableItemIDs({early});
        }
    }
    ASSERT_TRUE(stepped) << "the step was applied in one turn";
    ASSERT_FALSE(model.reconcileTask());
    h.settle();

    // 999 records remain, late is not brought back, every remaining record has its bookmark, early
    // stays unavailable, and the records reloaded from the store equal the list in memory.
    EXPECT_EQ(model.items().size(), std::size_t(kRecords - 1));
    EXPECT_FALSE(model.indexOfItem(late));
    EXPECT_EQ(bookmarked(), kRecords - 1);
    EXPECT_TRUE(model.unavailableItemIDs().contains(early));
    EXPECT_EQ(h.dependencies().recordStore->load().items, model.items());
}

// The loader makes the first run's inputs beside the list it read; the run takes them only while
// the list is still as loaded. A record renamed between the load and the start is examined under
// its new name, where its file is now missing; examined under the old one, it would be skipped as
// changed meanwhile and its missing file never seen.
TEST(AppModelStartup, TheFirstRunExaminesTheListAsItStandsWhenItChangedAfterLoading)
{
    // Runs twice: once with the list as loaded, once with the only record renamed between load and
    // start.
    for (const bool renamed : {false, true}) {
        ModelHarness h;
        h.watchFolderStore->folder = h.file(QStringLiteral("Shots"));
        const QUuid id = RecordBuilder::uuid(1);
        const QUrl loadedURL = h.file(QStringLiteral("Shots/a.png")), newURL = h.file(QStringLiteral("Shots/b.png"));
        h.records.writeRecords({RecordBuilder().id(id).url(loadedURL).state(State::permanent)});
        // Only the new URL is missing, not the loaded a.png, so only the renamed run should find
        // the file gone.
        h.missingFiles.insert(newURL);
        // The model is built directly with background loading instead of through make, so the
        // loader's outputs exist before start.
        h.model = std::make_unique<AppModel>(h.dependencies(), h.runtime(), nullptr, AppModel::RecordLoading::inBackground);
        AppModel& model = *h.model;
        // The runner finishes the load and the loop delivers it; records must be loaded before the
        // rename and start.
        h.runner.runAll();
        h.loop.runUntilIdle();
        ASSERT_TRUE(model.recordsLoaded()) << renamed;
        if (renamed) {
            ScreenshotItem item = model.items().front();
            item.url = newURL;
            model.setItem(0, item);
        }
        model.start();
        h.settle();
        // A missing file counts as found when the record has been dropped or marked unavailable;
        // only the renamed run must see it.
        const bool foundMissing = !model.indexOfItem(id) || model.unavailableItemIDs().contains(id);
        EXPECT_EQ(foundMissing, renamed) << renamed;
    }
}

} // namespace
} // namespace quillfern
