// When the watcher scans: coalescing, follow-ups, one scan at a time, generations and teardown.
// The scan itself is replaced by a recorder that returns scripted results.

#include "watcher/ScreenshotInboxMonitor.h"
#include "platform/FolderLook.h"
#include "platform/MountTable.h"
#include "support/DeferredRunner.h"
#include "support/FakeFolderEventSource.h"
#include "support/FakeWakeSource.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/QtPrinting.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <cerrno>

using namespace quillfern;
using namespace std::chrono_literals;
using Monitor = ScreenshotInboxMonitor;

namespace {

// Each call to the scanner leaves one of these: whether the scan was full, whether its snapshot
// carried a baseline start, the folder it was for, and the virtual time it ran. Tests compare the
// flags and the gaps between `at` values.
struct RecordedScan {
    bool full;
    bool baseline;
    QString directory;
    MonotonicTime at;
};

// Every timer, worker job and folder event here waits until a test drives it, because the clock,
// main loop, runner and event source are all manual fakes. Timings in the tests are therefore
// exact, not approximate.
class SchedulingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment takes the clock, loop, runner and event source. The last two entries are
        // null here; the wake test builds its own monitor with a wake source and the shared mount
        // table in those places.
        monitor = std::make_unique<Monitor>(Monitor::Environment{&clock, &loop, &runner, &events, nullptr, nullptr});
        // The real scan is replaced. Each call is recorded and then answered with the front of
        // nextResults, or with an empty result once the script is used up. Tests therefore queue
        // results in the order the monitor will ask for scans.
        monitor->scanner = [this](const Monitor::Snapshot& snapshot) {
            scans.push_back({snapshot.full, snapshot.baselineStart.has_value(), snapshot.directory, clock.monotonicNow()});
            if (nextResults.empty())
                return Monitor::ScanResult{std::vector<Monitor::Observation>{}, {}, {}, {}, {}, {}, {}};
            // Results are used first in, first out. Erasing the front keeps anything pushed later
            // behind the results queued before it.
            Monitor::ScanResult result = nextResults.front();
            nextResults.erase(nextResults.begin());
            return result;
        };
        // Statuses and handed-over screenshots are kept in full order, so tests can check whole
        // sequences, including a status reported twice.
        monitor->setOnStatusChange([this](WatcherStatus status) { statuses.push_back(status); });
        monitor->setOnScreenshot([this](const QUrl& url) { screenshots.push_back(url.toLocalFile()); });
    }

    // A started watcher on /shots whose baseline scan has finished.
    void startWatching()
    {
        // The directory is set before start. As StartTwiceChangesNothing shows, the baseline of a
        // watcher not yet started opens no event source.
        monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/shots")));
        monitor->start();
        // This runs the baseline scan and the look at the folder, which opens the source and
        // reports watching. Clearing afterwards leaves each test with only what it causes itself.
        finishScans();
        scans.clear();
        statuses.clear();
    }

    // Runs the waiting scans and delivers their results, also of scans those start.
    void finishScans()
    {
        // Running a job can post a result to the loop, and applying that result can queue more
        // jobs. The loop therefore alternates until a round of runAll runs nothing, and the final
        // runUntilIdle delivers whatever that last round posted.
        while (runner.runAll() > 0)
            loop.runUntilIdle();
        loop.runUntilIdle();
    }

    // Only the observations are set; every other field of the result keeps its default.
    static Monitor::ScanResult resultWith(std::vector<Monitor::Observation> observations)
    {
        Monitor::ScanResult result;
        result.observations = std::move(observations);
        return result;
    }

    // A file seen but not yet judged: its fingerprint is the size and 1, it is not decoded and the
    // optional checks are unknown. The monitor keeps such a file pending with a follow-up instead
    // of reporting it.
    static Monitor::Observation newFile(const QString& url, std::int64_t size = 10)
    {
        return Monitor::Observation{url, Monitor::Fingerprint{size, 1}, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt};
    }

    // The same file, now fully decoded and a screen capture. When it follows a pending sighting of
    // the same URL, the tests expect it handed to onScreenshot.
    static Monitor::Observation acceptedFile(const QString& url)
    {
        Monitor::Observation observation = newFile(url);
        observation.decodesCompletely = true;
        observation.isScreenCapture = true;
        return observation;
    }

    ManualClock clock;
    // The order of these declarations matters: the loop takes the clock and the runner takes the
    // loop, and members are built in declaration order.
    ManualMainLoop loop{clock};
    DeferredRunner runner{loop};
    FakeFolderEventSource events;
    // The monitor is declared after the fakes, so it is destroyed before them. Holding it in a
    // unique_ptr lets tests destroy it mid-scan and rebuild it by calling SetUp again.
    std::unique_ptr<Monitor> monitor;
    std::vector<RecordedScan> scans;
    std::vector<Monitor::ScanResult> nextResults;
    std::vector<WatcherStatus> statuses;
    std::vector<QString> screenshots;
};

} // namespace

// Coalescing is counted from the first event. Ten events 4 ms apart span 36 ms; after the loop 40
// ms have passed, 9 ms more make 49 with no scan, and 1 ms more gives exactly one full scan at 50.
// The empty default result leaves nothing pending, so 500 ms more adds no scan.
TEST_F(SchedulingTest, TenEventsWithinFiftyMillisecondsGiveOneFullScanFiftyAfterTheFirst)
{
    startWatching();
    // This is taken before the first deliverChange at the same virtual instant, so `first` is the
    // time of the first event.
    const MonotonicTime first = clock.monotonicNow();
    for (int i = 0; i < 10; ++i) {
        events.deliverChange();
        loop.advance(4ms);
        finishScans();
    }
    loop.advance(9ms); // 49 ms after the first event
    finishScans();
    EXPECT_TRUE(scans.empty());
    loop.advance(1ms);
    finishScans();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_TRUE(scans[0].full);
    EXPECT_EQ(scans[0].at - first, 50ms);
    loop.advance(500ms);
    finishScans();
    EXPECT_EQ(scans.size(), 1u);
}

TEST_F(SchedulingTest, AnEventMovesAPendingFollowUpToFiftyMillisecondsAndMakesItFull)
{
    startWatching();
    nextResults.push_back(resultWith({newFile(QStringLiteral("/shots/a.png"))}));
    monitor->setIncludesNonCaptureImages(true); // an immediate full scan that finds a new file
    // A zero advance fires the zero-delay timer that setIncludesNonCaptureImages armed while the
    // watcher ran.
    loop.advance(0ms);
    finishScans();
    ASSERT_EQ(scans.size(), 1u);
    ASSERT_EQ(monitor->pendingFiles().size(), 1u);
    ASSERT_TRUE(monitor->scanDeadline());
    // Leaving a file pending schedules a partial follow-up 100 ms after the scan.
    EXPECT_EQ(*monitor->scanDeadline() - clock.monotonicNow(), 100ms);
    EXPECT_FALSE(monitor->scheduledScanIsFull());

    // An event 10 ms later moves the deadline to 50 ms from now, which is 60 ms after the scan
    // instead of 100, and makes that scan full. It reuses the one scan timer rather than adding a
    // second.
    loop.advance(10ms);
    events.deliverChange();
    EXPECT_EQ(*monitor->scanDeadline() - clock.monotonicNow(), 50ms);
    EXPECT_TRUE(monitor->scheduledScanIsFull());
    EXPECT_EQ(loop.liveTimerCount(), 2) << "the reconciliation timer and one scan timer";
    loop.advance(50ms);
    finishScans();
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_TRUE(scans[1].full);
}

// Thirty sightings of a file that never becomes acceptable are scripted, but only twenty are used.
// Follow-ups come every 100 ms and are partial, and after the twentieth sighting no deadline
// remains, although the test goes on advancing for 4 s.
TEST_F(SchedulingTest, FollowUpsArePartialAndStopAfterTwentyUnchangedSightings)
{
    startWatching();
    const auto stuck = newFile(QStringLiteral("/shots/damaged.png"));
    for (int i = 0; i < 30; ++i)
        nextResults.push_back(resultWith({stuck}));
    monitor->setIncludesNonCaptureImages(true);
    loop.advance(0ms);
    finishScans();
    for (int i = 0; i < 40; ++i) {
        loop.advance(100ms);
        finishScans();
    }
    ASSERT_EQ(scans.size(), 20u) << "the first sighting and 19 follow-ups";
    for (std::size_t i = 1; i < scans.size(); ++i) {
        EXPECT_FALSE(scans[i].full);
        EXPECT_EQ(scans[i].at - scans[i - 1].at, 100ms);
    }
    // Attempts count every sighting including the first, so the number matches the twenty recorded
    // scans.
    EXPECT_EQ(monitor->pendingFiles().at(QStringLiteral("/shots/damaged.png")).attempts, 20);
    EXPECT_FALSE(monitor->scanDeadline());
}

// The first scan's job is left unrun in the runner. Three events 60 ms apart each outlast the 50
// ms wait, yet no second job is queued: a scan in progress only marks the queued scan as full.
TEST_F(SchedulingTest, AnEventDuringAScanQueuesOneFullScanRightAfterIt)
{
    startWatching();
    monitor->setIncludesNonCaptureImages(true);
    loop.advance(0ms);
    // After the zero advance the scan job is posted and isScanning is true, but the runner has not
    // called the scanner yet.
    ASSERT_EQ(scans.size(), 0u);
    ASSERT_EQ(runner.pendingCount(), 1);
    ASSERT_TRUE(monitor->isScanning());
    for (int i = 0; i < 3; ++i) {
        events.deliverChange();
        loop.advance(60ms);
    }
    EXPECT_EQ(runner.pendingCount(), 1);
    EXPECT_EQ(monitor->queuedScan(), std::optional<bool>(true));
    runner.runNext();
    loop.runUntilIdle();
    EXPECT_EQ(runner.pendingCount(), 1) << "the queued scan starts when the result is applied";
    EXPECT_FALSE(monitor->queuedScan());
    finishScans();
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_TRUE(scans[1].full);
    // After the queued full scan nothing is left pending, so a further second brings no scan.
    loop.advance(1s);
    finishScans();
    EXPECT_EQ(scans.size(), 2u);
}

// Clearing the directory closes the source, empties the pending and known tables, and reports
// notChosen exactly once. It also silences the periodic scan: 61 s, past the 60 s period, bring
// neither a scan nor a second status.
TEST_F(SchedulingTest, SetDirectoryWithNoFolderClosesEverythingAndReportsNotChosenOnce)
{
    startWatching();
    nextResults.push_back(resultWith({newFile(QStringLiteral("/shots/a.png"))}));
    events.deliverChange();
    loop.advance(50ms);
    finishScans();
    ASSERT_FALSE(monitor->pendingFiles().empty());
    ASSERT_TRUE(events.isOpen());

    monitor->setDirectory(std::nullopt);
    EXPECT_FALSE(events.isOpen());
    EXPECT_TRUE(monitor->pendingFiles().empty());
    EXPECT_TRUE(monitor->knownURLs().empty());
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notChosen});
    EXPECT_FALSE(monitor->needsBaseline());
    const std::size_t before = scans.size();
    loop.advance(61s);
    finishScans();
    EXPECT_EQ(scans.size(), before);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notChosen});
}

TEST_F(SchedulingTest, SetDirectoryWithTheSameFolderTakesANewBaselineAndReportsAgain)
{
    startWatching();
    Monitor::ScanResult found = resultWith({acceptedFile(QStringLiteral("/shots/a.png"))});
    // The event scan sees a.png unjudged, and the follow-up 100 ms later sees it accepted, so it
    // is reported once.
    nextResults.push_back(resultWith({newFile(QStringLiteral("/shots/a.png"))}));
    nextResults.push_back(found);
    events.deliverChange();
    loop.advance(50ms);
    finishScans();
    loop.advance(100ms);
    finishScans();
    ASSERT_EQ(screenshots.size(), 1u);
    ASSERT_TRUE(monitor->knownURLs().contains(QStringLiteral("/shots/a.png")));
    statuses.clear();
    scans.clear();

    // Choosing the directory again, even the same one, raises the generation by exactly one,
    // forgets known URLs and asks for a new baseline.
    const std::int64_t generation = monitor->generation();
    monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/shots")));
    EXPECT_EQ(monitor->generation(), generation + 1);
    EXPECT_TRUE(monitor->knownURLs().empty());
    EXPECT_TRUE(monitor->needsBaseline());
    finishScans();
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching}) << "reported again though unchanged";
    // The source is opened a second time, once at start and once after the reselection, although
    // the path is unchanged.
    EXPECT_EQ(events.openCount, 2);
    // The new baseline, and one more look once the folder is watched again.
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_TRUE(scans[0].full);
    EXPECT_TRUE(scans[0].baseline);
    EXPECT_TRUE(scans[1].full);
    EXPECT_FALSE(scans[1].baseline);
}

TEST_F(SchedulingTest, AFileMadeBeforeTheWatchOpenedIsFoundWithoutAnotherEvent)
{
    // The baseline lists the folder before the look at it has opened the watch: a file made
    // between the two sends no event, and would wait for the next periodic scan, or be taken
    // into the next start's baseline by a quit before it.
    monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/shots")));
    monitor->start();
    // Start queues two jobs, the baseline scan and the look at the folder, and both run here.
    // Neither result is applied before the loop runs, so only the baseline scan is recorded and
    // the source is still closed.
    EXPECT_EQ(runner.runAll(), 2);
    ASSERT_EQ(scans.size(), 1u);
    ASSERT_TRUE(scans[0].baseline);
    ASSERT_FALSE(events.isOpen());
    // These are the scripted answers for the extra look once the watch opens and for its follow-up
    // 100 ms later.
    nextResults.push_back(resultWith({newFile(QStringLiteral("/shots/a.png"))}));
    nextResults.push_back(resultWith({acceptedFile(QStringLiteral("/shots/a.png"))}));
    finishScans();
    ASSERT_TRUE(events.isOpen());
    loop.advance(100ms);
    finishScans();
    ASSERT_GE(scans.size(), 2u);
    // The second scan is the extra full, non-baseline look made when the watch opened; it is what
    // finds a.png without any folder event.
    EXPECT_TRUE(scans[1].full);
    EXPECT_FALSE(scans[1].baseline);
    EXPECT_EQ(screenshots, std::vector<QString>{QStringLiteral("/shots/a.png")});
}

TEST_F(SchedulingTest, StartTwiceChangesNothing)
{
    monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/shots")));
    finishScans(); // the baseline scan of a watcher not yet started opens nothing
    EXPECT_EQ(events.openCount, 0);
    EXPECT_TRUE(statuses.empty());
    monitor->start();
    // Timers and jobs are counted after the first start. A second start must add neither.
    const int timers = loop.liveTimerCount();
    const int jobs = runner.pendingCount();
    monitor->start();
    EXPECT_EQ(loop.liveTimerCount(), timers);
    EXPECT_EQ(runner.pendingCount(), jobs);
    finishScans(); // the look at the folder runs off the main thread
    EXPECT_EQ(events.openCount, 1);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
}

TEST_F(SchedulingTest, IncludingNonCaptureImagesSchedulesOneImmediateScanOnlyWhenItChangesWhileRunning)
{
    // Before start the setting is only stored, so toggling it arms no timer.
    monitor->setIncludesNonCaptureImages(true);
    monitor->setIncludesNonCaptureImages(false);
    EXPECT_EQ(loop.liveTimerCount(), 0) << "before start the value is only stored";
    startWatching();
    monitor->setIncludesNonCaptureImages(true);
    // Setting the same value twice while running gives one immediate full scan. The second call
    // changes nothing, and a second later there is still only that one scan.
    monitor->setIncludesNonCaptureImages(true);
    loop.advance(0ms);
    finishScans();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_TRUE(scans[0].full);
    loop.advance(1s);
    finishScans();
    EXPECT_EQ(scans.size(), 1u);
}

TEST_F(SchedulingTest, AWatcherReleasedDuringAScanCallsNothing)
{
    startWatching();
    nextResults.push_back(resultWith({acceptedFile(QStringLiteral("/shots/a.png"))}));
    monitor->setIncludesNonCaptureImages(true);
    loop.advance(0ms);
    ASSERT_EQ(runner.pendingCount(), 1);
    int calls = 0;
    // The callbacks are replaced with counters just before the monitor is destroyed, while its
    // scan job is still waiting in the runner.
    monitor->setOnScreenshot([&](const QUrl&) { ++calls; });
    monitor->setOnStatusChange([&](WatcherStatus) { ++calls; });
    // Destroying the monitor closes the source and removes every timer from the loop, including
    // the reconciliation timer.
    monitor.reset();
    EXPECT_FALSE(events.isOpen());
    EXPECT_EQ(loop.liveTimerCount(), 0);
    // The scan job queued before the reset still runs here. Neither its result nor 120 s of time
    // may lead to any callback.
    finishScans();
    loop.advance(120s);
    EXPECT_EQ(calls, 0);
}

TEST_F(SchedulingTest, ARetryOfTheFolderFromInsideACallbackDropsTheRestOfTheOldResult)
{
    startWatching();
    const QString a = QStringLiteral("/shots/a.png");
    const QString b = QStringLiteral("/shots/b.png");
    // The event scan sees both files unjudged, and the follow-up sees both accepted. The callback
    // installed below then switches folders while that follow-up's result is being applied.
    nextResults.push_back(resultWith({newFile(a), newFile(b)}));
    nextResults.push_back(resultWith({acceptedFile(a), acceptedFile(b)}));
    events.deliverChange();
    loop.advance(50ms);
    finishScans();
    monitor->setOnScreenshot([&](const QUrl& url) {
        screenshots.push_back(url.toLocalFile());
        monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/other")));
    });
    loop.advance(100ms);
    // Only the follow-up job runs. runUntilIdle applies its result and hands over a; a's callback
    // re-points the watcher before b's turn, so b is dropped and no follow-up of /shots is left.
    runner.runNext();
    loop.runUntilIdle();
    EXPECT_EQ(screenshots, std::vector<QString>{a});
    EXPECT_TRUE(monitor->knownURLs().empty());
    EXPECT_TRUE(monitor->pendingFiles().empty()) << "the old folder's files stay out of the new folder's tables";
    EXPECT_TRUE(monitor->arrivalEvidence().empty());
    EXPECT_FALSE(monitor->scanDeadline()) << "no follow-up for the old result";
    finishScans();
    const auto other = std::find_if(scans.begin(), scans.end(),
                                    [](const RecordedScan& scan) { return scan.directory == QStringLiteral("/other"); });
    ASSERT_NE(other, scans.end());
    // The first scan recorded for /other must be a baseline; nothing from /shots carries over into
    // it.
    EXPECT_TRUE(other->baseline);
}

TEST_F(SchedulingTest, ASetDirectoryDuringAScanStartsTheNewBaselineAtOnceAndDropsTheOldResult)
{
    for (const bool oldAnswersFirst : {true, false}) {
        SCOPED_TRACE(oldAnswersFirst ? "the old scan answers before the new one runs" : "the old scan answers last");
        scans.clear();
        screenshots.clear();
        // The setting is reset to false before watching, so setting it to true afterwards is a
        // change and triggers an immediate scan on each pass.
        monitor->setIncludesNonCaptureImages(false);
        startWatching();
        monitor->setIncludesNonCaptureImages(true);
        loop.advance(0ms);
        ASSERT_TRUE(monitor->isScanning());
        // The scan of /shots waits on a server that stopped answering; /other does not wait for it.
        const std::function<void()> stuck = runner.holdNext();
        ASSERT_TRUE(stuck);
        monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/other")));
        EXPECT_FALSE(monitor->queuedScan());
        EXPECT_TRUE(monitor->isScanning()) << "the new folder's baseline is under way";
        if (oldAnswersFirst) {
            nextResults.push_back(resultWith({acceptedFile(QStringLiteral("/shots/a.png"))}));
            stuck();
            loop.runUntilIdle();
            EXPECT_TRUE(monitor->isScanning()) << "the old answer ended the new folder's scan";
        }
        finishScans();
        ASSERT_GE(scans.size(), 1u);
        // If the old scan answers first, it records scans[0] for /shots, and the /other baseline
        // is scans[1]. Otherwise the /other baseline is scans[0].
        EXPECT_EQ(scans[oldAnswersFirst ? 1 : 0].directory, QStringLiteral("/other"));
        EXPECT_TRUE(scans[oldAnswersFirst ? 1 : 0].baseline);
        EXPECT_TRUE(monitor->knownURLs().empty());
        if (!oldAnswersFirst) {
            // Its answer comes after the new folder's baseline: it changes nothing.
            nextResults.push_back(resultWith({acceptedFile(QStringLiteral("/shots/a.png"))}));
            const std::size_t before = scans.size();
            stuck();
            loop.runUntilIdle();
            // The held /shots scan still calls the scanner, which records one more scan, but its
            // result leaves no pending file and ends the scanning state.
            EXPECT_EQ(scans.size(), before + 1);
            EXPECT_FALSE(monitor->isScanning());
            EXPECT_TRUE(monitor->pendingFiles().empty());
        }
        EXPECT_TRUE(screenshots.empty());

        // The new folder's scans go on: a file saved there is found and handed over.
        for (int sighting = 0; sighting < 2; ++sighting) {
            nextResults.push_back(resultWith({acceptedFile(QStringLiteral("/other/new.png"))}));
            events.deliverChange();
            loop.advance(60ms);
            finishScans();
        }
        EXPECT_EQ(screenshots, std::vector<QString>{QStringLiteral("/other/new.png")});
        // Unused scripted results are dropped, so the next pass starts from an empty script.
        nextResults.clear();
    }
}

TEST_F(SchedulingTest, TheFolderGoingAwayReportsOnceClosesTheSourceAndScansFiftyLater)
{
    struct Case {
        const char* name;
        FolderEvents events;
        bool mounted;
        WatcherStatus expected;
    };
    const Case cases[] = {
        {"moved", {false, true, false, false}, true, WatcherStatus::notFound},
        {"deleted", {true, false, true, true}, true, WatcherStatus::notFound},
        {"revoked", {false, false, false, true}, false, WatcherStatus::volumeNotConnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp builds a fresh monitor for each case; the previous one is destroyed at the end of
        // the loop body.
        SetUp();
        // With the failure cleared, startWatching's open succeeds before the case makes the path
        // fail.
        events.failWith = 0;
        scans.clear();
        bool mounted = true;
        // The stub checks that it is asked about /shots. `mounted` switches to the case's value
        // only after watching has begun, which is how the revoked case turns into
        // volumeNotConnected.
        monitor->isVolumeMounted = [&](const QUrl& url) {
            EXPECT_EQ(url.toLocalFile(), QStringLiteral("/shots"));
            return mounted;
        };
        startWatching();
        mounted = c.mounted;
        Monitor::ScanResult unlisted;
        // The later scan fails with the same status the event produced, so it must not report that
        // status a second time.
        unlisted.unavailable = c.expected;
        nextResults.push_back(unlisted);
        events.failWith = ENOENT; // nothing to open at the path any more
        events.deliver(c.events);
        // The source is closed synchronously inside deliver, before any job or timer runs.
        EXPECT_FALSE(events.isOpen());
        EXPECT_FALSE(monitor->hasDirectorySource());
        finishScans(); // the look at the path, off the main thread; the scan waits 50 ms
        EXPECT_TRUE(scans.empty());
        EXPECT_EQ(statuses, std::vector<WatcherStatus>{c.expected});
        loop.advance(50ms);
        finishScans();
        ASSERT_EQ(scans.size(), 1u);
        EXPECT_TRUE(scans[0].full);
        EXPECT_EQ(statuses, std::vector<WatcherStatus>{c.expected}) << "the failed listing repeats nothing";
        monitor.reset();
    }
}

TEST_F(SchedulingTest, RenamingAFileInsideChangesNoStatus)
{
    startWatching();
    // A change inside the folder leads to a scan 50 ms later; the source stays open and no status
    // is reported.
    events.deliver(FolderEvents{true, false, false, false});
    loop.advance(50ms);
    finishScans();
    EXPECT_TRUE(events.isOpen());
    EXPECT_TRUE(statuses.empty());
}

// Opening failures map to statuses. Missing gives notFound, or volumeNotConnected when unmounted;
// not a folder gives notFound; no permission gives notPermitted. Running out of watches or
// instances falls back to listing the folder: a listable folder still counts as watching, a
// missing one as notFound.
TEST_F(SchedulingTest, OpeningFailuresAboutTheFolderAndForWantOfResources)
{
    struct Case {
        const char* name;
        int error;
        bool listable;
        bool mounted;
        WatcherStatus expected;
    };
    const Case cases[] = {
        {"missing, volume mounted", ENOENT, false, true, WatcherStatus::notFound},
        {"missing, volume gone", ENOENT, false, false, WatcherStatus::volumeNotConnected},
        {"not a folder", ENOTDIR, false, true, WatcherStatus::notFound},
        {"no permission", EACCES, false, true, WatcherStatus::notPermitted},
        {"out of watches, folder listable", ENOSPC, true, true, WatcherStatus::watching},
        {"out of instances, folder listable", EMFILE, true, true, WatcherStatus::watching},
        {"out of watches, folder gone", ENOSPC, false, true, WatcherStatus::notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        events.failWith = c.error;
        monitor->isVolumeMounted = [&](const QUrl&) { return c.mounted; };
        // The shortage check lists the folder itself: a real folder or a path that is none.
        const QString folder = c.listable ? QDir::tempPath() : QStringLiteral("/nonexistent-quillfern-folder");
        monitor->setDirectory(QUrl::fromLocalFile(folder));
        monitor->start();
        finishScans();
        EXPECT_EQ(statuses, std::vector<WatcherStatus>{c.expected});
        // The source stays closed even when the status is watching, as in the shortage cases.
        EXPECT_FALSE(monitor->hasDirectorySource());

        // The periodic scan opens it again once the kernel or the folder allows.
        events.failWith = 0;
        statuses.clear();
        // A full 60 s period reaches the reconciliation scan, which reopens the source. A status
        // is reported only if it differs from the one already given.
        loop.advance(60s);
        finishScans();
        EXPECT_TRUE(monitor->hasDirectorySource());
        if (c.expected != WatcherStatus::watching)
            EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
        else
            EXPECT_TRUE(statuses.empty());
        monitor.reset();
        statuses.clear();
    }
}

TEST_F(SchedulingTest, TheFolderIsLookedAtOffTheMainThreadAndALookThatDoesNotAnswerCountsAsAway)
{
    int looks = 0;
    // Looks are counted by wrapping the real FolderLook::at; the count stays at zero until a
    // worker runs one.
    monitor->lookAtFolder = [&looks](const QString& path) {
        ++looks;
        return FolderLook::at(path);
    };
    monitor->isVolumeMounted = [](const QUrl&) { return true; };
    monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/shots")));
    monitor->start();
    EXPECT_EQ(looks, 0) << "the look waits for a worker";
    EXPECT_EQ(events.openCount, 0);

    // The worker is stuck (a stopped server): the window's thread goes on, and after a few
    // seconds the folder counts as away.
    loop.advance(2900ms);
    EXPECT_TRUE(statuses.empty());
    loop.advance(100ms);
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::volumeNotConnected});
    EXPECT_FALSE(monitor->hasDirectorySource());
    // Looks asked for meanwhile wait behind the stuck one rather than stick more workers.
    const int jobs = runner.pendingCount();
    // For 60 s more, the periodic scan and any further looks add no job while the stuck one waits.
    loop.advance(60s);
    EXPECT_EQ(runner.pendingCount(), jobs);

    // The server answers: the folder is watched again.
    finishScans();
    EXPECT_GE(looks, 1);
    EXPECT_EQ(statuses, (std::vector<WatcherStatus>{WatcherStatus::volumeNotConnected, WatcherStatus::watching}));
    EXPECT_TRUE(monitor->hasDirectorySource());
}

TEST_F(SchedulingTest, AFolderOnAServedVolumeIsLookedAtEveryFewSecondsAndADeadServerIsNoticed)
{
    for (const bool served : {false, true}) {
        SCOPED_TRACE(served ? "served" : "local");
        SetUp();
        int error = 0;
        int looks = 0;
        monitor->isServedVolume = [served](const QUrl&) { return served; };
        monitor->isVolumeMounted = [](const QUrl&) { return true; };
        // The stub returns only the error code while `error` is set. Otherwise it returns a fixed
        // look with an identity, so the folder opens.
        monitor->lookAtFolder = [&error, &looks](const QString&) {
            ++looks;
            FolderLook look;
            look.error = error;
            if (error == 0)
                look = FolderLook{FolderIdentity{QStringLiteral("share"), 1}, true, false, 0, std::nullopt};
            return look;
        };
        startWatching();
        ASSERT_TRUE(monitor->hasDirectorySource());
        // Looks counted so far are kept, so the local case can show that no further look is made.
        const int looksWhenOpen = looks;

        // The server dies: its mount stays, and no event comes.
        error = ENOTCONN;
        // A served folder is looked at on a period: at 4900 ms the failing look has not been made,
        // and at 5000 ms it reports volumeNotConnected and closes the source.
        loop.advance(4900ms);
        finishScans();
        EXPECT_TRUE(statuses.empty());
        loop.advance(100ms);
        finishScans();
        if (served) {
            EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::volumeNotConnected});
            EXPECT_FALSE(monitor->hasDirectorySource());
        } else {
            // Forty seconds more bring no look at a local folder at all.
            loop.advance(40s);
            finishScans();
            EXPECT_EQ(looks, looksWhenOpen) << "a local folder is left to its events";
            EXPECT_TRUE(statuses.empty());
        }
        monitor.reset();
        statuses.clear();
    }
}

TEST_F(SchedulingTest, ReconciliationRescansEverySixtySecondsAndReopensAClosedFolder)
{
    startWatching();
    events.failWith = ENOENT;
    // The folder is reported moved with opening failing, so the source stays closed after the one
    // reopening try.
    events.deliver(FolderEvents{false, true, false, false});
    loop.advance(50ms);
    finishScans();
    scans.clear();
    EXPECT_EQ(events.openCount, 2) << "the path was looked at and tried once";
    EXPECT_FALSE(monitor->hasDirectorySource());
    events.failWith = 0;
    // Since 50 ms have already passed, this lands 1 ms short of 60 s after startWatching. The
    // periodic scan is timed from then, not from the event.
    loop.advance(60s - 50ms - 1ms);
    finishScans();
    EXPECT_TRUE(scans.empty());
    loop.advance(1ms);
    finishScans();
    // The periodic scan, and one more once the folder is open again.
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_TRUE(scans[0].full);
    EXPECT_TRUE(scans[1].full);
    // The periodic scan reopens the folder, which is the third open; the source is then left alone
    // at the next period.
    EXPECT_EQ(events.openCount, 3);
    loop.advance(60s);
    finishScans();
    EXPECT_EQ(scans.size(), 3u);
    EXPECT_EQ(events.openCount, 3) << "an open folder is not opened again";
}

TEST_F(SchedulingTest, AScanThatThrowsStillEndsAndTheNextOneRuns)
{
    startWatching();
    int calls = 0;
    // The first call throws std::bad_alloc and later calls return an empty result. The scanning
    // state must still end, and the second event's scan must still run.
    monitor->scanner = [&](const Monitor::Snapshot&) -> Monitor::ScanResult {
        if (++calls == 1)
            throw std::bad_alloc();
        return resultWith({});
    };
    events.deliverChange();
    loop.advance(50ms);
    finishScans();
    EXPECT_FALSE(monitor->isScanning());
    events.deliverChange();
    loop.advance(50ms);
    finishScans();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(SchedulingTest, AFailedBaselineStaysOutstandingAndKeepsEveryScanFull)
{
    monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/shots")));
    Monitor::ScanResult unlisted;
    unlisted.unavailable = WatcherStatus::volumeNotConnected;
    // The baseline made before start fails: volumeNotConnected is reported, and the baseline stays
    // owed.
    nextResults.push_back(unlisted);
    finishScans();
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::volumeNotConnected});
    EXPECT_TRUE(monitor->needsBaseline());
    monitor->start();
    finishScans();
    // The baseline, and one more look once the folder is watched.
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_TRUE(scans[1].baseline);
    EXPECT_FALSE(scans[2].baseline);
    EXPECT_FALSE(monitor->needsBaseline());
}

TEST_F(SchedulingTest, WakeAndMountChangesReopenAClosedFolderAndRescanAtOnce)
{
    FakeWakeSource wake;
    MountTable& mounts = MountTable::shared();
    // This monitor gets a wake source and the shared mount table, unlike the fixture's monitor;
    // its scanner always returns an empty result.
    monitor = std::make_unique<Monitor>(Monitor::Environment{&clock, &loop, &runner, &events, wake, &mounts});
    monitor->scanner = [this](const Monitor::Snapshot& snapshot) {
        scans.push_back({snapshot.full, snapshot.baselineStart.has_value(), snapshot.directory, clock.monotonicNow()});
        return resultWith({});
    };
    monitor->isVolumeMounted = [](const QUrl&) { return true; };
    monitor->setOnStatusChange([this](WatcherStatus status) { statuses.push_back(status); });
    monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/shots")));
    // A wake before start is ignored: after 10 ms only the baseline scan exists.
    wake.wake(); // before start nothing listens
    loop.advance(10ms);
    finishScans();
    EXPECT_EQ(scans.size(), 1u) << "only the baseline";

    monitor->start();
    // Start runs twice. The counts below show that each notification is still handled once.
    monitor->start();
    finishScans();
    // Each case closes the source through a moved-away event, then sends one notification. The
    // folder must be reopened at once and rescanned.
    const struct {
        const char* name;
        std::function<void()> notify;
    } cases[] = {
        {"wake", [&] { wake.wake(); }},
        {"mount table changed", [&] { emit mounts.changed(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.failWith = ENOENT;
        events.deliver(FolderEvents{false, true, false, false});
        loop.advance(50ms);
        finishScans();
        EXPECT_FALSE(monitor->hasDirectorySource());
        events.failWith = 0;
        scans.clear();
        statuses.clear();
        const int opens = events.openCount;
        c.notify();
        loop.advance(0ms);
        finishScans();
        EXPECT_EQ(events.openCount, opens + 1) << "the closed folder is opened again at once";
        EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::watching});
        ASSERT_EQ(scans.size(), 2u) << "one immediate full scan and one once the folder is open, though start ran twice";
        EXPECT_TRUE(scans[0].full);
        EXPECT_TRUE(scans[1].full);
    }
    monitor.reset();
    // After destruction, neither a wake nor a mount-table change may cause a scan.
    wake.wake();
    emit mounts.changed();
    loop.advance(1s);
    finishScans();
    EXPECT_EQ(scans.size(), 2u);
}

// A scan that finds many ready files hands them to the model a slice per turn of the event loop,
// each file once; the files are known at once, and the rest of them are dropped when the watcher is
// pointed at another folder.
TEST_F(SchedulingTest, ManyReadyFilesReachTheModelASliceATurnAndStopWithTheFolder)
{
    startWatching();
    std::vector<Monitor::Observation> seen, ready;
    for (int i = 0; i < 40; ++i) {
        const QString url = QStringLiteral("/shots/%1.png").arg(i);
        seen.push_back(newFile(url));
        ready.push_back(acceptedFile(url));
    }
    // Forty files are seen unjudged at the 50 ms scan and accepted at the follow-up 100 ms later.
    nextResults.push_back(resultWith(seen));
    nextResults.push_back(resultWith(ready));
    events.deliverChange();
    loop.advance(50ms);
    finishScans();
    loop.advance(100ms);
    // runNext runs the follow-up scan. Each turn of the loop then hands over a slice of 16, while
    // all 40 files are already known.
    ASSERT_TRUE(runner.runNext());
    loop.runOneTurn();
    EXPECT_EQ(screenshots.size(), 16u);
    EXPECT_EQ(monitor->knownURLs().size(), 40u) << "a file waiting for its turn is not reported again";
    loop.runOneTurn();
    EXPECT_EQ(screenshots.size(), 32u);

    // Switching folders drops the 8 files still waiting for their turn.
    monitor->setDirectory(QUrl::fromLocalFile(QStringLiteral("/other")));
    finishScans();
    EXPECT_EQ(screenshots.size(), 32u);
    // Screenshots are compared as a set to prove that no file was handed over twice.
    EXPECT_EQ(std::set<QString>(screenshots.begin(), screenshots.end()).size(), 32u);
}

// A file found gone while it waits for its turn never reaches the model; the others all do.
TEST_F(SchedulingTest, AReadyFileGoneBeforeItsTurnNeverReachesTheModel)
{
    startWatching();
    std::vector<Monitor::Observation> seen, ready;
    for (int i = 0; i < 100; ++i) {
        const QString url = QStringLiteral("/shots/%1.png").arg(i);
        seen.push_back(newFile(url));
        ready.push_back(acceptedFile(url));
    }
    const QString last = QStringLiteral("/shots/99.png");
    Monitor::ScanResult gone = resultWith({});
    gone.removed = {last};
    nextResults.push_back(resultWith(seen));
    nextResults.push_back(resultWith(ready));
    // The script runs in order: the event scan sees 100 unjudged files, the follow-up accepts
    // them, and the queued full scan reports 99.png removed.
    nextResults.push_back(gone);
    events.deliverChange();
    loop.advance(50ms);
    finishScans();
    loop.advance(100ms);
    // An event during the scan queues a full one right after it, which finds the file gone while
    // the others wait for their turns.
    events.deliverChange();
    loop.advance(60ms);
    // The event during the running follow-up queues a full scan.
    ASSERT_EQ(monitor->queuedScan(), std::optional<bool>(true));
    ASSERT_TRUE(runner.runNext());
    loop.runOneTurn();
    ASSERT_EQ(screenshots.size(), 16u);
    // The queued scan starts when the follow-up's result is applied; running it now applies the
    // removal while 68 files still wait.
    ASSERT_TRUE(runner.runNext());
    loop.runOneTurn();
    ASSERT_LT(screenshots.size(), 99u) << "the removal must come while files wait";
    finishScans();
    EXPECT_EQ(screenshots.size(), 99u);
    // 99.png never reaches the model, and the other 99 files all do.
    EXPECT_EQ(std::count(screenshots.begin(), screenshots.end(), last), 0);
}

// Someone waiting for what just changed in the folder (the review shortcut pressed as a screenshot
// lands): a quiet folder is no reason to wait; a change told, or still held by the kernel, is
// looked at now instead of after the events are gathered, and the answer comes once a look begun
// after the asking has been taken in, with the file it found among the arrivals. A look under way
// may have listed the folder before the change, so the one after it answers; a folder given up
// answers everyone on the next turn.
TEST_F(SchedulingTest, AskedToLookAtChangesNowItLooksAtOnceAndAnswersAfterALookBegunSince)
{
    startWatching();
    std::vector<std::size_t> answers; // the unrecorded arrivals at each answer
    // The answer records how many arrivals are still unrecorded at that moment; ask itself returns
    // whether an answer will come.
    const auto ask = [&] {
        return monitor->lookAtChangesNow([&] { answers.push_back(monitor->unrecordedArrivals().size()); });
    };
    EXPECT_FALSE(ask()) << "a quiet folder";
    EXPECT_FALSE(monitor->scanDeadline());

    // A change told: the look comes now, not 50 ms later.
    nextResults.push_back(resultWith({newFile(QStringLiteral("/shots/a.png"))}));
    nextResults.push_back(resultWith({acceptedFile(QStringLiteral("/shots/a.png"))}));
    events.deliverChange();
    const MonotonicTime told = clock.monotonicNow();
    ASSERT_TRUE(ask());
    ASSERT_TRUE(monitor->scanDeadline());
    // Asking after a change moves the deadline to the moment of the change instead of 50 ms later.
    EXPECT_EQ(*monitor->scanDeadline() - told, 0ms);
    loop.advance(0ms);
    EXPECT_TRUE(answers.empty()) << "answered before the look was taken in";
    finishScans();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].at - told, 0ms);
    EXPECT_EQ(answers, std::vector<std::size_t>{1}) << "the file found is among the arrivals as the answer comes";
    loop.advance(100ms);
    finishScans();
    ASSERT_EQ(screenshots, std::vector<QString>{QStringLiteral("/shots/a.png")});
    EXPECT_FALSE(ask()) << "quiet again";

    // A change the kernel holds and the loop has not read: taken in at the asking.
    answers.clear();
    scans.clear();
    // The change is held by the kernel and not yet read by the loop. Asking reads it, and the look
    // comes at once.
    events.holdChange();
    ASSERT_TRUE(ask());
    ASSERT_TRUE(monitor->scanDeadline());
    EXPECT_EQ(*monitor->scanDeadline() - clock.monotonicNow(), 0ms);
    loop.advance(0ms);
    finishScans();
    EXPECT_EQ(scans.size(), 1u);
    EXPECT_EQ(answers.size(), 1u);

    // Asked during a look: the next one answers.
    answers.clear();
    scans.clear();
    events.deliverChange();
    loop.advance(50ms);
    ASSERT_TRUE(monitor->isScanning());
    // This ask comes while a scan is already under way. That scan may have listed the folder
    // before the change, so only the queued scan after it answers, which makes two scans in all.
    ASSERT_TRUE(ask());
    ASSERT_TRUE(runner.runNext());
    loop.runUntilIdle();
    EXPECT_TRUE(answers.empty()) << "answered by a look begun before the asking";
    finishScans();
    EXPECT_EQ(scans.size(), 2u);
    EXPECT_EQ(answers.size(), 1u);

    // Asked, then the folder given up before the look.
    answers.clear();
    events.deliverChange();
    ASSERT_TRUE(ask());
    // Giving up the folder answers the waiting asker, but only on the next turn of the loop. Once
    // no folder is set, asking returns false.
    monitor->setDirectory(std::nullopt);
    EXPECT_TRUE(answers.empty()) << "answered from inside setDirectory";
    loop.runUntilIdle();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_FALSE(ask());
}
