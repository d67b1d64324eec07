/*
 * Drives ExpirationScheduler against a ManualClock and a ManualMainLoop, so wall time, monotonic
 * time and timer firing are all stepped by hand. A FakeWakeSource stands in for a system wake. The
 * fixture records each fired id with its wall-clock offset from start and whether its date was
 * still in the table at callback time. Tests that edit scheduler->expirations directly follow with
 * reschedule, and nothing fires before start or startInBatches sets a callback. Covered: clamping
 * waits to 0–30 s, wall-clock jumps, wakes, same-date firing, re-entrant callbacks and destruction
 * mid-fire.
 */
#include "services/ExpirationScheduler.h"

#include "support/FakeWakeSource.h"
#include "support/ManualMainLoop.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

class ExpirationSchedulerTest : public ::testing::Test {
protected:
    // Far from the real date, so a scheduler that read the system clock would stand out.
    ManualClock clock{Date{1000.0}};
    // advance on this loop moves the wall clock too, so a fire after advance(5s) reads 5 s since
    // start.
    ManualMainLoop loop{clock};
    FakeWakeSource wake;
    std::unique_ptr<ExpirationScheduler> scheduler =
        std::make_unique<ExpirationScheduler>(loop, clock, wake.source());

    struct Fired {
        QUuid id;
        double at; // seconds since the scheduler was made, on the wall clock
        // True if the scheduler had not yet removed the id when it called back; every test expects
        // false.
        bool stillScheduled;
    };
    std::vector<Fired> fired;
    // Fixed at construction, before any test moves the clock.
    const Date start = clock.now();

    // also runs after the recording, which lets a test reschedule or destroy the scheduler from
    // inside the callback.
    void startRecording(std::function<void(const QUuid&)> also = {})
    {
        scheduler->start([this, also](const QUuid& id) {
            fired.push_back(Fired{id, clock.now().secondsSince(start), scheduler->expirations.contains(id)});
            if (also)
                also(id);
        });
    }
    // The date is relative to the current wall time, and reschedule rearms the timer for it.
    void setExpiration(const QUuid& id, double secondsFromNow)
    {
        scheduler->expirations.insert(id, clock.now().addingSeconds(secondsFromNow));
        scheduler->reschedule();
    }
};

TEST_F(ExpirationSchedulerTest, WaitIsClampedBeforeItBecomesADuration)
{
    struct Case {
        double earliest;
        Duration wait;
    };
    // Waits are clamped to the range 0 to 30 s. Anything due now or earlier waits zero, and
    // anything later than 30 s is capped at 30 s. The ±1e300 cases show the clamp comes before the
    // value becomes a Duration.
    const Case cases[] = {
        {-1e300, 0s},
        {-5.0, 0s},
        {0.0, 0s},
        {0.25, 250ms},
        {29.5, 29500ms},
        {30.0, 30s},
        {3600.0, 30s},
        {1e300, 30s},
    };
    const Date now{500.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earliest);
        // Compared in milliseconds, so 29.5 s lands exactly on 29500ms.
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(
                      ExpirationScheduler::waitUntil(now.addingSeconds(c.earliest), now)),
            c.wait);
    }
}

TEST_F(ExpirationSchedulerTest, PastDateFiresOnTheNextTurn)
{
    startRecording();
    const QUuid id = QUuid::createUuid();
    // A date already past is not fired inside reschedule itself but on the next loop turn.
    setExpiration(id, -10.0);
    EXPECT_TRUE(fired.empty());
    loop.runUntilIdle();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, id);
    EXPECT_FALSE(fired[0].stillScheduled);
    // Once the only date has fired, no timer is left armed.
    EXPECT_FALSE(scheduler->hasTimerTask());
    EXPECT_EQ(loop.liveTimerCount(), 0);
}

TEST_F(ExpirationSchedulerTest, HourAheadWakesEveryThirtySecondsAndFiresOnce)
{
    startRecording();
    setExpiration(QUuid::createUuid(), 3600.0);
    loop.runUntilIdle();
    int wakes = 0;
    MonotonicTime due;
    // Steps from one due timer to the next. Each wait is capped at 30 s, so one hour takes 3600 /
    // 30 = 120 wakes, with exactly one timer live at each.
    while (fired.empty() && loop.nextTimerDue(&due)) {
        EXPECT_LE(due - clock.monotonicNow(), 30s);
        EXPECT_EQ(loop.liveTimerCount(), 1);
        loop.advance(due - clock.monotonicNow());
        ++wakes;
    }
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_GE(fired[0].at, 3600.0);
    // The upper bound allows one capped wake of slack past the date.
    EXPECT_LE(fired[0].at, 3630.0);
    EXPECT_EQ(wakes, 120);
    // A further hour shows the fired date was removed and does not fire again.
    loop.advance(1h);
    EXPECT_EQ(fired.size(), 1u);
}

// Wall-clock jumps while the timer sleeps: a forward jump is noticed at the next capped wake
// (at most 30 s later), a backward one delays the expiry and never fires it early.
TEST_F(ExpirationSchedulerTest, WallClockJumps)
{
    struct Case {
        const char* name;
        double expiresIn;
        double jump;
        double firstFireAfter; // monotonic seconds after the jump, measured in 1 s steps
    };
    // Forward: a date 3600 s ahead is already past after a +7200 s jump, so the next capped 30 s
    // wake fires it. A little backward: a 60 s wait becomes 60 + 20 = 80 s. Two hours backward: 60
    // + 7200 = 7260 s.
    const Case cases[] = {
        {"two hours forward", 3600.0, 7200.0, 30.0},
        {"a little backward", 60.0, -20.0, 80.0},
        {"two hours backward", 60.0, -7200.0, 7260.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scheduler per case, so no timer or date carries over; fired is cleared to match.
        scheduler = std::make_unique<ExpirationScheduler>(loop, clock, wake.source());
        fired.clear();
        startRecording();
        setExpiration(QUuid::createUuid(), c.expiresIn);
        loop.runUntilIdle();
        clock.setWallTime(clock.now().addingSeconds(c.jump));
        double elapsed = 0.0;
        // 1 s steps make elapsed count whole seconds until the first fire; the 10000 limit only
        // stops the loop from running forever.
        while (fired.empty() && elapsed < 10000.0) {
            loop.advance(1s);
            elapsed += 1.0;
        }
        EXPECT_EQ(elapsed, c.firstFireAfter);
        EXPECT_EQ(fired.size(), 1u);
        EXPECT_EQ(loop.liveTimerCount(), 0);
    }
}

TEST_F(ExpirationSchedulerTest, WakeFiresWhatIsDueAtOnce)
{
    startRecording();
    const QUuid slept = QUuid::createUuid();
    const QUuid later = QUuid::createUuid();
    setExpiration(slept, 600.0);
    setExpiration(later, 9000.0);
    loop.runUntilIdle();
    clock.setWallTime(clock.now().addingSeconds(3600.0)); // slept through the first
    // The wake fires what is due at once, without waiting for the timer, and the later date keeps
    // one timer armed.
    wake.wake();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, slept);
    EXPECT_EQ(scheduler->expirations.size(), 1);
    EXPECT_EQ(loop.liveTimerCount(), 1);
}

TEST_F(ExpirationSchedulerTest, WakeBeforeStartOrWithNothingDueDoesNothing)
{
    const QUuid id = QUuid::createUuid();
    // The date is stored and rescheduled before start; neither the reschedule nor the wake fires
    // or arms anything while no callback is set.
    scheduler->expirations.insert(id, clock.now().addingSeconds(-1.0));
    scheduler->reschedule();
    wake.wake();
    loop.runUntilIdle();
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(scheduler->hasTimerTask());

    // Start schedules from the dates stored before it.
    startRecording();
    loop.runUntilIdle();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, id);
}

TEST_F(ExpirationSchedulerTest, SameDateFiresBothEachOnceAndRemovedFirst)
{
    startRecording();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const Date date = clock.now().addingSeconds(5.0);
    scheduler->expirations.insert(first, date);
    scheduler->expirations.insert(second, date);
    scheduler->reschedule();
    // Both ids share one date; each fires once, at exactly 5 s, and both are removed before their
    // callbacks run.
    loop.advance(5s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_NE(fired[0].id, fired[1].id);
    for (const Fired& f : fired) {
        EXPECT_EQ(f.at, 5.0); // a date equal to the firing time is due
        EXPECT_FALSE(f.stillScheduled);
    }
    loop.advance(1min);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(ExpirationSchedulerTest, RemovingAnUnknownIDKeepsTheTimer)
{
    startRecording();
    const QUuid id = QUuid::createUuid();
    setExpiration(id, 20.0);
    loop.runUntilIdle();
    MonotonicTime before;
    ASSERT_TRUE(loop.nextTimerDue(&before));
    loop.advance(5s);
    // Removing an id that was never set leaves the existing timer's due time unchanged.
    scheduler->removeExpiration(QUuid::createUuid());
    loop.runUntilIdle();
    MonotonicTime after;
    ASSERT_TRUE(loop.nextTimerDue(&after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(loop.liveTimerCount(), 1);

    // Removing the only date disarms the timer, so nothing ever fires.
    scheduler->removeExpiration(id);
    loop.runUntilIdle();
    EXPECT_EQ(loop.liveTimerCount(), 0);
    loop.advance(1min);
    EXPECT_TRUE(fired.empty());
}

TEST_F(ExpirationSchedulerTest, CallbackThatReschedulesLeavesOneTimer)
{
    const QUuid next = QUuid::createUuid();
    // The callback sets a 100 s date for next, so a reschedule happens from inside the firing. It
    // must leave exactly one timer, and next then fires at 1 + 100 = 101 s.
    startRecording([this, next](const QUuid& id) {
        if (id != next)
            setExpiration(next, 100.0);
    });
    setExpiration(QUuid::createUuid(), 1.0);
    loop.advance(1s);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(loop.liveTimerCount(), 1);
    EXPECT_TRUE(scheduler->hasTimerTask());
    loop.advance(100s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].id, next);
    EXPECT_EQ(fired[1].at, 101.0);
}

TEST_F(ExpirationSchedulerTest, DestroyedSchedulerNeverCallsBack)
{
    startRecording();
    setExpiration(QUuid::createUuid(), 2.0);
    loop.runUntilIdle();
    // Destroying the scheduler drops its timer; later loop turns, wall-clock jumps and wakes reach
    // no callback.
    scheduler.reset();
    loop.runUntilIdle();
    EXPECT_EQ(loop.liveTimerCount(), 0);
    clock.setWallTime(clock.now().addingSeconds(3600.0));
    wake.wake();
    loop.advance(1min);
    EXPECT_TRUE(fired.empty());
}

TEST_F(ExpirationSchedulerTest, CallbackDestroyingTheSchedulerStopsTheFiring)
{
    // The callback destroys the scheduler on the first of two same-date ids, so the second is
    // never delivered and no timer is left.
    startRecording([this](const QUuid&) { scheduler.reset(); });
    const Date date = clock.now().addingSeconds(1.0);
    scheduler->expirations.insert(QUuid::createUuid(), date);
    scheduler->expirations.insert(QUuid::createUuid(), date);
    scheduler->reschedule();
    loop.advance(1s);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(loop.liveTimerCount(), 0);
}

// Dates come from the model's clock, and the scheduler reads that same clock: a clock years
// away from the real date still fires on time, neither at once nor never.
TEST_F(ExpirationSchedulerTest, DatesFireByTheInjectedClock)
{
    startRecording();
    // Nothing fires at 9 s on the injected clock, and the date fires at exactly 10 s.
    setExpiration(QUuid::createUuid(), 10.0);
    loop.advance(9s);
    EXPECT_TRUE(fired.empty());
    loop.advance(1s);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].at, 10.0);
}

// Screenshots due together reach a batch callback in one call, every one of their dates removed
// first; the dates the callback sets, a few or thousands, leave one timer, armed once.
TEST_F(ExpirationSchedulerTest, DatesDueTogetherComeInOneBatchAndLeaveOneTimer)
{
    std::vector<QList<QUuid>> batches;
    std::vector<bool> stillScheduled;
    const QUuid later = QUuid::createUuid();
    // In batch mode, one call receives every id due on that turn. This callback re-adds each id
    // through setExpiration, so it makes one reschedule call per id.
    scheduler->startInBatches([&](const QList<QUuid>& ids) {
        batches.push_back(ids);
        for (const QUuid& id : ids)
            stillScheduled.push_back(scheduler->expirations.contains(id));
        // Every one comes back in a minute, each with a reschedule of its own.
        for (const QUuid& id : ids)
            setExpiration(id, 60.0);
    });
    QList<QUuid> due;
    // 2000 dates already past, plus later, which is due in 5 s.
    for (int i = 0; i < 2000; ++i) {
        due.append(QUuid::createUuid());
        scheduler->expirations.insert(due.back(), clock.now().addingSeconds(-1.0));
    }
    scheduler->expirations.insert(later, clock.now().addingSeconds(5.0));
    scheduler->reschedule();

    loop.runUntilIdle();

    ASSERT_EQ(batches.size(), 1u);
    // Compared as sets, because the test does not depend on order within a batch.
    EXPECT_EQ(QSet<QUuid>(batches.front().begin(), batches.front().end()), QSet<QUuid>(due.begin(), due.end()));
    EXPECT_EQ(stillScheduled, std::vector<bool>(due.size(), false));
    EXPECT_TRUE(scheduler->hasTimerTask());
    EXPECT_EQ(loop.liveTimerCount(), 1) << "one timer, whatever the number of dates set";
    // later fires alone at 5 s, well before the 2000 re-added dates at 60 s.
    loop.advance(5s);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches.back(), QList<QUuid>{later});

    // A deferral holds the reschedules back until it ends, and ends in one.
    {
        // While the deferral lives, removeExpiration does not reschedule; the deferral's end
        // reschedules once.
        const ExpirationScheduler::Deferral deferral(*scheduler);
        for (const QUuid& id : due)
            scheduler->removeExpiration(id);
        EXPECT_TRUE(scheduler->hasTimerTask()) << "the old timer stands until the deferral ends";
    }
    // At t = 65 s only later comes back, since its own callback set it for 5 + 60 s; the 2000
    // removed dates do not fire.
    loop.advance(60s);
    EXPECT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches.back(), QList<QUuid>{later});
}

} // namespace
} // namespace quillfern
