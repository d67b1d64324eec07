/*
 * Tests ManualMainLoop, which runs timers and posted tasks only when a test advances it or runs it
 * until idle. As it goes, it moves a ManualClock's monotonic and wall time to each timer's due
 * time. The first test records when each callback ran on both clocks; the second checks that
 * runUntilIdle runs only what is already due.
 */
#include "support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

// The manual loop is what every timing test stands on: timers run by due time, then by creation
// order, with the clocks moved to each timer's time; posts run before later timers.
TEST(ManualMainLoopTest, RunsTimersByDueTimeThenCreationOrder)
{
    ManualClock clock;
    ManualMainLoop loop(clock);
    const MonotonicTime start = clock.monotonicNow();
    const Date wallStart = clock.now();
    std::vector<std::string> ran;
    // Each entry reads name@monotonic ms/wall ms since the start, so b@1000/1000 means both clocks
    // stood one second in.
    auto note = [&](const char* name) {
        return [&, name] {
            ran.push_back(std::string(name) + "@" + std::to_string((clock.monotonicNow() - start) / 1ms) + "/"
                + std::to_string(static_cast<int>(clock.now().secondsSince(wallStart) * 1000)));
        };
    };
    loop.after(2s, note("a"));
    loop.after(1s, note("b"));
    loop.after(1s, [&, n = note("c")] {
        n();
        loop.post(note("posted by c"));
        loop.after(0s, note("zero after c"));
    });
    // A negative delay is due at once, so it runs at time zero.
    loop.after(-5s, note("negative"));
    TimerHandle cancelled = loop.after(1500ms, note("cancelled"));
    loop.post(note("post"));
    cancelled.cancel();
    // Four live timers remain: a, b, c and negative; the cancelled timer and the post are not
    // counted.
    EXPECT_EQ(loop.liveTimerCount(), 4);

    loop.advance(3s);
    EXPECT_EQ(ran, (std::vector<std::string>{"post@0/0", "negative@0/0", "b@1000/1000", "c@1000/1000",
                       "posted by c@1000/1000", "zero after c@1000/1000", "a@2000/2000"}));
    EXPECT_EQ(clock.monotonicNow() - start, 3s);
    EXPECT_EQ(loop.liveTimerCount(), 0);
}

TEST(ManualMainLoopTest, RunUntilIdleLeavesTheClockAndLaterTimersAlone)
{
    ManualClock clock;
    ManualMainLoop loop(clock);
    const MonotonicTime start = clock.monotonicNow();
    int fired = 0;
    loop.after(0s, [&] { ++fired; });
    loop.after(1ms, [&] { ++fired; });
    // Setting the wall time moves only the wall clock; the monotonic time stays at start.
    loop.setWallTime(Date{5.0});
    loop.runUntilIdle();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.monotonicNow(), start);
    EXPECT_EQ(clock.now(), Date{5.0});
    EXPECT_EQ(loop.liveTimerCount(), 1);
}

} // namespace
} // namespace quillfern
