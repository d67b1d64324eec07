#include "platform/SharedTask.h"

#include "support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

// Work that sleeps and then answers, or answers "stopped" when its sleep was cut short.
Task<std::string> answerAfter(Duration delay, int* runs)
{
    ++*runs;
    const bool slept = co_await sleepFor(delay);
    co_return slept ? std::string("answer") : std::string("stopped");
}

// Work that answers with what the test passes to `answer`.
Task<std::string> answerWhenCalled(std::function<void(std::string)>* answer)
{
    auto called = whenCalledBack<std::string>(
        [answer](std::function<void(std::string)> deliver) { *answer = std::move(deliver); });
    std::string value = co_await called;
    co_return value;
}

// A waiter: what it got, and whether it got anything yet.
struct Waiting {
    bool resumed = false;
    std::optional<std::string> result;
};

Task<void> waitFor(SharedTask<std::string> work, Waiting* waiting)
{
    auto result = work.result();
    waiting->result = co_await result;
    waiting->resumed = true;
}

Task<void> sleepThenWaitFor(SharedTask<std::string> work, Waiting* waiting)
{
    const bool slept = co_await sleepFor(1s);
    (void)slept;
    auto result = work.result();
    waiting->result = co_await result;
    waiting->resumed = true;
}

class SharedTaskTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::optional<ManualMainLoop> loop{std::in_place, clock};
    int runs = 0;
};

TEST_F(SharedTaskTest, EveryWaiterGetsTheOneResultThroughTheLoop)
{
    auto work = SharedTask<std::string>::start(*loop, answerAfter(1s, &runs));
    Waiting first, second;
    spawn(*loop, waitFor(work, &first));
    spawn(*loop, waitFor(work, &second));
    loop->runUntilIdle();
    EXPECT_EQ(work.waiterCount(), 2);

    loop->advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(work.isFinished());
    EXPECT_EQ(first.result, "answer");
    EXPECT_EQ(second.result, "answer");

    // After the end a waiter has it at once, without a turn of the loop.
    Waiting late;
    spawn(*loop, waitFor(work, &late));
    EXPECT_EQ(loop->runOneTurn(), 1);
    EXPECT_EQ(late.result, "answer");
}

TEST_F(SharedTaskTest, TheResultReachesWaitersOnALaterTurn)
{
    std::function<void(std::string)> answer;
    auto work = SharedTask<std::string>::start(*loop, answerWhenCalled(&answer));
    Waiting waiting;
    spawn(*loop, waitFor(work, &waiting));
    loop->runUntilIdle();
    ASSERT_TRUE(answer);
    ASSERT_EQ(work.waiterCount(), 1);

    answer("answer");
    // The work resumes and hands out its result by posting: the waiter has not run yet.
    loop->runOneTurn();
    EXPECT_TRUE(work.isFinished());
    EXPECT_FALSE(waiting.resumed);
    loop->runOneTurn();
    EXPECT_EQ(waiting.result, "answer");
}

TEST_F(SharedTaskTest, ACancelledWaiterStopsWaitingAndTheWorkGoesOnForTheOthers)
{
    auto work = SharedTask<std::string>::start(*loop, answerAfter(5s, &runs));
    Waiting leaving, staying;
    const TaskHandle leaver = spawn(*loop, waitFor(work, &leaving));
    spawn(*loop, waitFor(work, &staying));
    loop->runUntilIdle();

    std::thread([leaver] { leaver.cancel(); }).join();
    loop->runUntilIdle();
    EXPECT_TRUE(leaving.resumed);
    EXPECT_EQ(leaving.result, std::nullopt);
    EXPECT_EQ(work.waiterCount(), 1);
    EXPECT_FALSE(work.isFinished());

    loop->advance(5s);
    EXPECT_EQ(staying.result, "answer");
    EXPECT_EQ(runs, 1);
}

TEST_F(SharedTaskTest, AWaiterAlreadyCancelledGetsNoneAtOnce)
{
    auto work = SharedTask<std::string>::start(*loop, answerAfter(5s, &runs));
    Waiting waiting;
    // Cancelled during an earlier wait, it comes to this one cancelled.
    auto waiter = spawn(*loop, sleepThenWaitFor(work, &waiting));
    loop->runUntilIdle();
    waiter.cancel();
    loop->runUntilIdle();
    EXPECT_TRUE(waiting.resumed);
    EXPECT_EQ(waiting.result, std::nullopt);
    EXPECT_EQ(work.waiterCount(), 0);

    // A default one has no work.
    Waiting onNothing;
    spawn(*loop, waitFor(SharedTask<std::string>(), &onNothing));
    loop->runUntilIdle();
    EXPECT_TRUE(onNothing.resumed);
    EXPECT_EQ(onNothing.result, std::nullopt);
}

TEST_F(SharedTaskTest, CancellingTheWorkHandsOutWhatItReturns)
{
    auto work = SharedTask<std::string>::start(*loop, answerAfter(5s, &runs));
    Waiting waiting;
    spawn(*loop, waitFor(work, &waiting));
    loop->runUntilIdle();
    std::thread([work] { work.cancel(); }).join();
    loop->runUntilIdle();
    EXPECT_EQ(waiting.result, "stopped");
}

TEST_F(SharedTaskTest, WorkThatNeverRunsOrIsDroppedHandsOutNone)
{
    {
        SCOPED_TRACE("cancelled before its first step");
        auto work = SharedTask<std::string>::start(*loop, answerAfter(1s, &runs));
        work.cancel();
        Waiting waiting;
        spawn(*loop, waitFor(work, &waiting));
        loop->runUntilIdle();
        EXPECT_EQ(runs, 0);
        EXPECT_TRUE(work.isFinished());
        EXPECT_TRUE(waiting.resumed);
        EXPECT_EQ(waiting.result, std::nullopt);
    }
    {
        SCOPED_TRACE("its loop goes away");
        auto work = SharedTask<std::string>::start(*loop, answerAfter(1s, &runs));
        Waiting waiting;
        spawn(*loop, waitFor(work, &waiting));
        loop->runUntilIdle();
        // The frames of the work and of its waiter go with the loop; nothing is left behind.
        loop.reset();
        EXPECT_TRUE(work.isFinished());
        EXPECT_FALSE(waiting.resumed);
    }
}

} // namespace
} // namespace quillfern
