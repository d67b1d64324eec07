#include "platform/LiveMainLoop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

void processUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(LiveMainLoopTest, PostsRunInOrderOnALaterTurn)
{
    LiveMainLoop loop;
    std::string order;
    bool done = false;
    loop.post([&] { order += 'a'; });
    std::thread([&loop, &order] { loop.post([&order] { order += 'b'; }); }).join();
    loop.post([&] {
        order += 'c';
        loop.post([&] {
            order += 'd';
            done = true;
        });
    });
    EXPECT_EQ(order, "");
    processUntil(done);
    EXPECT_EQ(order, "abcd");
}

// The turns' clock, moved by the work itself: nothing waits on the real one.
std::chrono::steady_clock::time_point turnClock;
std::chrono::steady_clock::time_point turnNow() { return turnClock; }

// Work posted together that outlasts a turn: what is left waits for the next turn, so that the
// window's events come between, and still runs before anything posted meanwhile.
TEST(LiveMainLoopTest, WorkLeftWhenATurnRunsLongRunsOnTheNextTurnBeforeLaterPosts)
{
    LiveMainLoop loop(&turnNow);
    std::string order;
    bool done = false;
    loop.post([&] {
        order += 'a';
        loop.post([&] {
            order += 'd';
            done = true;
        });
        turnClock += kMainThreadTurn;
    });
    loop.post([&] { order += 'b'; });
    loop.post([&] { order += 'c'; });
    while (order.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(order, "a");
    processUntil(done);
    EXPECT_EQ(order, "abcd");

    // Short work posted together stays in one turn.
    order.clear();
    loop.post([&] { order += 'e'; });
    loop.post([&] { order += 'f'; });
    while (order.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(order, "ef");
}

TEST(LiveMainLoopTest, CancelledTimerNeverFires)
{
    LiveMainLoop loop;
    std::string fired;
    bool done = false;
    TimerHandle cancelled = loop.after(0ms, [&] { fired += 'x'; });
    TimerHandle kept = loop.after(0ms, [&] {
        fired += 'y';
        done = true;
    });
    cancelled.cancel();
    cancelled.cancel();
    processUntil(done);
    // One more pass over whatever was due alongside.
    bool after = false;
    loop.post([&] { after = true; });
    processUntil(after);
    EXPECT_EQ(fired, "y");
    kept.cancel(); // after it fired: nothing happens
}

TEST(LiveMainLoopTest, DelaysBecomeWholeMillisecondsWithinRange)
{
    struct Case {
        Duration delay;
        int milliseconds;
    };
    const Case cases[] = {
        {Duration::min(), 0},
        {-5s, 0},
        {0ns, 0},
        {1ns, 1},
        {1500us, 2},
        {250ms, 250},
        {30s, 30000},
        {std::chrono::hours(24 * 365), INT_MAX},
        {Duration::max(), INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay.count());
        EXPECT_EQ(LiveMainLoop::timerMilliseconds(c.delay), c.milliseconds);
    }
}

} // namespace
} // namespace quillfern
