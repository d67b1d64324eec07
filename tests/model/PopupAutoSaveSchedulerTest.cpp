/*
 * Tests for a scheduler that counts down each popup's auto-save time on a shared main loop and
 * fires a handler when an id runs out. The fixture drives a manual clock and loop in 250 ms ticks,
 * so each tick takes 0.25 s off every unpaused id, and ten seconds needs forty ticks. The pause
 * test and the timeout handler come from configure(); until it is called the scheduler holds its
 * table but runs no timer. The tests check how per-id pauses, a system-wide pause, clock jumps,
 * cancelling and re-arming change the remaining times and the single ticking task.
 */
#include "model/PopupAutoSaveScheduler.h"

#include "support/ManualMainLoop.h"

#include <QList>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace quillfern {
namespace {

using namespace std::chrono_literals;

const QUuid first = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
const QUuid second = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
const QUuid third = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000003}"));
const QUuid later = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000004}"));

class PopupAutoSaveSchedulerTest : public ::testing::Test {
protected:
    // Wires the pause test to `paused` and records every timeout, with what the table held then.
    void configure()
    {
        // The timeout handler records each fired id and whether the scheduler still listed it at
        // that moment, then runs the test's own onTimeout, which may change the table in the
        // middle of a pass.
        scheduler.configure([this](const QUuid& id) { return paused.contains(id); },
                            [this](const QUuid& id) {
                                timeouts.append(id);
                                stillListed.append(scheduler.remaining(id).has_value());
                                if (onTimeout)
                                    onTimeout(id);
                            });
    }
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            loop.advance(250ms);
    }
    // An id that is no longer listed reads as -1, so a removed id can never equal a real remaining
    // time.
    double remaining(const QUuid& id) const { return scheduler.remaining(id).value_or(-1.0); }

    // The declaration order matters: loop is built from clock and the scheduler from both, and C++
    // initializes members in this order.
    ManualClock clock;
    ManualMainLoop loop{clock};
    PopupAutoSaveScheduler scheduler{loop, clock};
    QSet<QUuid> paused;
    QList<QUuid> timeouts;
    QList<bool> stillListed;
    std::function<void(const QUuid&)> onTimeout;
};

TEST_F(PopupAutoSaveSchedulerTest, TenSecondsRunOutOnceAtTheFortiethTick)
{
    configure();
    scheduler.schedule(first, 10);
    EXPECT_TRUE(scheduler.hasTask());
    tick(39);
    EXPECT_TRUE(timeouts.isEmpty());
    // 39 ticks of 0.25 s leave 10 − 9.75 = 0.25.
    EXPECT_DOUBLE_EQ(remaining(first), 0.25);
    tick();
    EXPECT_EQ(timeouts, QList<QUuid>{first});
    // false: the id was taken out of the table before its handler ran.
    EXPECT_EQ(stillListed, QList<bool>{false});
    // The task ends on its own once the table is empty.
    EXPECT_FALSE(scheduler.hasTask());
    tick(40);
    EXPECT_EQ(timeouts.size(), 1);
    // Forty more ticks fire nothing and leave no timer behind.
    EXPECT_EQ(loop.liveTimerCount(), 0);
}

TEST_F(PopupAutoSaveSchedulerTest, PausedCountdownHoldsAndGoesOnWhereItStopped)
{
    configure();
    scheduler.schedule(first, 5);
    scheduler.schedule(second, 5);
    tick(4);
    paused.insert(first);
    tick(8);
    // Both ids lose 1 s in the first four ticks; over the next eight, only the unpaused second
    // loses 2 s more, leaving 4 and 2.
    EXPECT_DOUBLE_EQ(remaining(first), 4);
    EXPECT_DOUBLE_EQ(remaining(second), 2);
    // The paused time is not made up afterwards.
    paused.clear();
    tick();
    // 4 − 0.25: a single tick's worth, with nothing added for the two seconds spent paused.
    EXPECT_DOUBLE_EQ(remaining(first), 3.75);
}

TEST_F(PopupAutoSaveSchedulerTest, LateTicksAndClockChangesCountAtMostHalfASecond)
{
    struct Case {
        const char* name;
        std::function<void(ManualMainLoop&, ManualClock&)> disturb;
        double counted;
    };
    const Case cases[] = {
        {"main thread blocked for 5 s", [](ManualMainLoop& l, ManualClock& c) { c.advance(5s); l.runUntilIdle(); }, 0.5},
        {"clock set back an hour", [](ManualMainLoop& l, ManualClock& c) { l.setWallTime(c.now().addingSeconds(-3600)); l.advance(250ms); }, 0},
        {"clock set forward an hour", [](ManualMainLoop& l, ManualClock& c) { l.setWallTime(c.now().addingSeconds(3600)); l.advance(250ms); }, 0.5},
    };
    configure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scheduling the same id again restarts it at the full 10 s, so each case begins from the
        // same point.
        scheduler.schedule(first, 10);
        tick();
        c.disturb(loop, clock);
        // A 5 s stall and a one-hour jump forward are both cut to 0.5; a clock set back counts
        // nothing.
        EXPECT_DOUBLE_EQ(remaining(first), 9.75 - c.counted);
        // The tick after it counts normally again.
        tick();
        EXPECT_DOUBLE_EQ(remaining(first), 9.5 - c.counted);
    }
}

TEST_F(PopupAutoSaveSchedulerTest, SystemPauseStopsTickingAndDropsThePausedTime)
{
    configure();
    scheduler.schedule(first, 4.25);
    tick();
    scheduler.setSystemPaused(true);
    EXPECT_TRUE(scheduler.isSystemPaused());
    EXPECT_FALSE(scheduler.hasTask());
    loop.advance(1h);
    EXPECT_EQ(loop.liveTimerCount(), 0);
    // Armed while paused: kept, but nothing ticks.
    scheduler.schedule(second, 3);
    EXPECT_FALSE(scheduler.hasTask());
    loop.advance(1h);
    scheduler.setSystemPaused(false);
    EXPECT_TRUE(scheduler.hasTask());
    // 4.25 − 0.25 = 4; the two hours while paused take nothing off either id.
    EXPECT_DOUBLE_EQ(remaining(first), 4);
    EXPECT_DOUBLE_EQ(remaining(second), 3);
    // second needs 3 / 0.25 = 12 ticks, and first needs 16, so second fires first.
    tick(12);
    EXPECT_EQ(timeouts, QList<QUuid>{second});
    tick(4);
    EXPECT_EQ(timeouts, (QList<QUuid>{second, first}));
}

TEST_F(PopupAutoSaveSchedulerTest, SettingTheSystemPauseToItsValueDoesNothing)
{
    configure();
    scheduler.schedule(first, 10);
    tick();
    // A late tick is coming; a reset of the last tick would hide the late time from it.
    clock.advance(1s);
    scheduler.setSystemPaused(false);
    EXPECT_EQ(loop.liveTimerCount(), 1);
    EXPECT_EQ(loop.pendingPostCount(), 0);
    loop.runUntilIdle();
    // 10 − 0.25 for the first tick − 0.5 for the late second, which is capped: the redundant
    // unpause did not reset the last tick's time.
    EXPECT_DOUBLE_EQ(remaining(first), 9.25);

    scheduler.setSystemPaused(true);
    loop.advance(1min);
    scheduler.setSystemPaused(true);
    scheduler.setSystemPaused(false);
    tick();
    // Pausing twice and unpausing drops the minute, so only one tick is counted: 9.25 − 0.25.
    EXPECT_DOUBLE_EQ(remaining(first), 9);
}

TEST_F(PopupAutoSaveSchedulerTest, NothingTicksBeforeConfigure)
{
    scheduler.start();
    scheduler.schedule(first, 1);
    // start() without handlers creates no task, and the loop's minute takes nothing off.
    EXPECT_FALSE(scheduler.hasTask());
    loop.advance(1min);
    EXPECT_DOUBLE_EQ(remaining(first), 1);
    configure();
    // configure() alone starts ticking the ids already armed; 1 s fires after four ticks.
    EXPECT_TRUE(scheduler.hasTask());
    tick(4);
    EXPECT_EQ(timeouts, QList<QUuid>{first});
}

TEST_F(PopupAutoSaveSchedulerTest, CancellingStopsTheTaskWhenTheTableEmpties)
{
    configure();
    scheduler.schedule(first, 10);
    scheduler.schedule(second, 10);
    tick();
    scheduler.cancel(first);
    // second is still armed, so the task keeps running after first is cancelled.
    EXPECT_TRUE(scheduler.hasTask());
    EXPECT_FALSE(scheduler.remaining(first));
    scheduler.cancel(second);
    EXPECT_FALSE(scheduler.hasTask());
    // The timer is released once the loop runs, not at the moment of the cancel.
    loop.runUntilIdle();
    EXPECT_EQ(loop.liveTimerCount(), 0);

    scheduler.schedule(first, 10);
    scheduler.schedule(second, 10);
    tick();
    scheduler.cancelAll();
    EXPECT_FALSE(scheduler.hasTask());
    EXPECT_FALSE(scheduler.remaining(second));
    loop.advance(1min);
    EXPECT_TRUE(timeouts.isEmpty());
}

TEST_F(PopupAutoSaveSchedulerTest, RearmingStartsTheFullTimeAgainAndConfigureReplacesTheHandlers)
{
    configure();
    scheduler.schedule(first, 1);
    tick(3);
    // With 0.25 left, re-arming resets first to 1 s, so three more ticks still leave 0.25 and
    // nothing fires.
    scheduler.schedule(first, 1);
    tick(3);
    EXPECT_TRUE(timeouts.isEmpty());
    QList<QUuid> replaced;
    scheduler.configure([](const QUuid&) { return false; }, [&replaced](const QUuid& id) { replaced.append(id); });
    // Replacing the handlers keeps the one running timer and does not add another.
    EXPECT_EQ(loop.liveTimerCount(), 1);
    tick();
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(replaced, QList<QUuid>{first});
}

// The handler may change the table in the middle of a pass: removed ids are skipped, a new id is
// first counted at the next tick, and one task keeps ticking.
TEST_F(PopupAutoSaveSchedulerTest, TimeoutHandlerMayRemoveOthersAndArmNewOnes)
{
    configure();
    onTimeout = [this](const QUuid& id) {
        if (id != first)
            return;
        scheduler.cancel(second);
        scheduler.cancel(third);
        scheduler.schedule(later, 0.25);
    };
    scheduler.schedule(second, 0.25);
    scheduler.schedule(third, 0.25);
    // The pass order over the table is not fixed, so the checks below rely only on the last
    // timeout.
    scheduler.schedule(first, 0.25);
    tick();
    // Whichever of the others came before the first in the pass timed out too; the rest were
    // skipped, and the new one was not counted yet.
    EXPECT_EQ(timeouts.back(), first);
    EXPECT_FALSE(timeouts.contains(later));
    // An id armed during a pass keeps its full time until the next tick.
    EXPECT_DOUBLE_EQ(remaining(later), 0.25);
    EXPECT_TRUE(scheduler.hasTask());
    EXPECT_EQ(loop.liveTimerCount(), 1);
    tick();
    EXPECT_EQ(timeouts.back(), later);
    EXPECT_FALSE(scheduler.hasTask());
}

TEST_F(PopupAutoSaveSchedulerTest, TimeoutHandlerMayStopEverythingAndStartAgain)
{
    configure();
    onTimeout = [this](const QUuid& id) {
        if (id != first)
            return;
        scheduler.cancelAll();
        // The handler empties the table and arms a new id in the same call, so the task must
        // survive the empty moment.
        scheduler.schedule(later, 0.5);
    };
    scheduler.schedule(first, 0.25);
    scheduler.schedule(second, 0.25);
    tick();
    EXPECT_TRUE(scheduler.hasTask());
    loop.runUntilIdle();
    // Only one timer is live afterwards, not the old one plus a new one.
    EXPECT_EQ(loop.liveTimerCount(), 1);
    tick(2);
    EXPECT_EQ(timeouts.back(), later);
    EXPECT_FALSE(scheduler.hasTask());
}

} // namespace
} // namespace quillfern
