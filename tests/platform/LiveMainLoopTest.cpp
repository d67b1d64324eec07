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
