/*
 * Tests AsyncGate, a slot limit that coroutines await through acquire(), on a ManualMainLoop
 * driven by hand. A table of steps spawns workers, cancels them or releases slots. After each step
 * it runs the loop until idle, then checks the shared log and the gate's running and waiter
 * counts. Separate tests check three more things: release() posts the resumption instead of
 * running it, destroying the gate resumes waiters with false, and a cancel from another thread
 * racing a posted release resumes the waiter once.
 */
#include "services/AsyncGate.h"

#include "support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

// One unit of work at the gate: optionally cancelled before it asks (while in a short sleep),
// then acquire(); the outcome goes to the log as "A+" (slot) or "A-" (cancelled).
Task<void> worker(AsyncGate* gate, char name, bool waitFirst, std::string* log)
{
    if (waitFirst)
        co_await sleepFor(0s);
    // got is false when the wait ended by cancellation or by the gate going away. Every worker
    // appends to one log, so the log records the order in which workers were resumed.
    const bool got = co_await gate->acquire();
    if (!log->empty())
        *log += ' ';
    *log += name;
    *log += got ? '+' : '-';
}

enum class Action { spawn, spawnCancelledBeforeAsking, cancel, release };

struct Step {
    Action action;
    // The key in the test's task map; release steps ignore it and pass 0.
    char task;
    std::string log; // the whole log after the step and a run of the loop
    // Expected gate.running() and gate.waiterCount() after the step's loop run.
    int running;
    int waiters;
};

struct GateCase {
    const char* name;
    int limit;
    std::vector<Step> steps;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

class AsyncGateCases : public ::testing::TestWithParam<GateCase> {};

TEST_P(AsyncGateCases, ServesWaitersInOrder)
{
    const GateCase& c = GetParam();
    ManualClock clock;
    ManualMainLoop loop(clock);
    AsyncGate gate(c.limit);
    std::string log;
    // Handles are kept by task letter so that later cancel steps and the final cleanup can reach
    // each task.
    std::map<char, TaskHandle> tasks;
    int index = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.action) {
        case Action::spawn:
            tasks[step.task] = spawn(loop, worker(&gate, step.task, false, &log));
            break;
        case Action::spawnCancelledBeforeAsking:
            tasks[step.task] = spawn(loop, worker(&gate, step.task, true, &log));
            // One turn carries the worker up to its sleepFor(0s), so the cancel lands before
            // acquire() is ever called. In preCancelledWithoutAFreeSlot this gives "A+ B-" with
            // zero waiters: the cancelled task never joins the queue.
            loop.runOneTurn(); // now sleeping before it asks
            tasks[step.task].cancel();
            break;
        case Action::cancel:
            tasks[step.task].cancel();
            break;
        case Action::release:
            gate.release();
            break;
        }
        // Resumptions are posted, so the loop must drain before the checks. In limit1_threeTasks,
        // the first release moves B from waiting to running: the log becomes "A+ B+", running
        // stays 1, and waiters drops from 2 to 1.
        loop.runUntilIdle();
        EXPECT_EQ(log, step.log);
        EXPECT_EQ(gate.running(), step.running);
        EXPECT_EQ(gate.waiterCount(), step.waiters);
    }
    // Cancels whatever is still pending, running the loop after each cancel, so the closing check
    // can require an empty queue.
    for (auto& [name, handle] : tasks) {
        handle.cancel();
        loop.runUntilIdle();
    }
    EXPECT_EQ(gate.waiterCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Gate, AsyncGateCases,
    ::testing::Values(
        GateCase{"limit1_threeTasks", 1,
            {
                {Action::spawn, 'A', "A+", 1, 0},
                {Action::spawn, 'B', "A+", 1, 1},
                {Action::spawn, 'C', "A+", 1, 2},
                {Action::release, 0, "A+ B+", 1, 1},
                {Action::release, 0, "A+ B+ C+", 1, 0},
                {Action::release, 0, "A+ B+ C+", 0, 0},
            }},
        GateCase{"limit2_fourTasks", 2,
            {
                {Action::spawn, 'A', "A+", 1, 0},
                {Action::spawn, 'B', "A+ B+", 2, 0},
                {Action::spawn, 'C', "A+ B+", 2, 1},
                {Action::spawn, 'D', "A+ B+", 2, 2},
                {Action::release, 0, "A+ B+ C+", 2, 1},
                {Action::release, 0, "A+ B+ C+ D+", 2, 0},
                {Action::release, 0, "A+ B+ C+ D+", 1, 0},
                {Action::release, 0, "A+ B+ C+ D+", 0, 0},
            }},
        GateCase{"cancelledMiddleWaiter", 1,
            {
                {Action::spawn, 'A', "A+", 1, 0},
                {Action::spawn, 'B', "A+", 1, 1},
                {Action::spawn, 'C', "A+", 1, 2},
                {Action::spawn, 'D', "A+", 1, 3},
                {Action::cancel, 'C', "A+ C-", 1, 2},
                {Action::release, 0, "A+ C- B+", 1, 1},
                {Action::release, 0, "A+ C- B+ D+", 1, 0},
            }},
        GateCase{"cancelledAfterItsSlotCameStillHoldsIt", 1,
            {
                {Action::spawn, 'A', "A+", 1, 0},
                {Action::spawn, 'B', "A+", 1, 1},
                {Action::release, 0, "A+ B+", 1, 0},
                {Action::cancel, 'B', "A+ B+", 1, 0},
            }},
        GateCase{"preCancelledWithAFreeSlot", 1,
            {
                {Action::spawnCancelledBeforeAsking, 'A', "A+", 1, 0},
            }},
        GateCase{"preCancelledWithoutAFreeSlot", 1,
            {
                {Action::spawn, 'A', "A+", 1, 0},
                {Action::spawnCancelledBeforeAsking, 'B', "A+ B-", 1, 0},
                {Action::release, 0, "A+ B-", 0, 0},
            }},
        GateCase{"releaseAtZero", 2,
            {
                {Action::release, 0, "", 0, 0},
                {Action::spawn, 'A', "A+", 1, 0},
            }}),
    [](const ::testing::TestParamInfo<GateCase>& param) { return std::string(param.param.name); });

// The resumption is posted: release() itself runs nothing of the waiter.
TEST(AsyncGateTest, ReleaseResumesTheWaiterOnALaterTurn)
{
    ManualClock clock;
    ManualMainLoop loop(clock);
    AsyncGate gate(1);
    std::string log;
    TaskHandle a = spawn(loop, worker(&gate, 'A', false, &log));
    TaskHandle b = spawn(loop, worker(&gate, 'B', false, &log));
    loop.runUntilIdle();
    // The slot passes to B inside release(), since the waiter count is already 0 here, but B
    // itself has not run yet.
    gate.release();
    EXPECT_EQ(log, "A+");
    EXPECT_EQ(gate.waiterCount(), 0);
    loop.runUntilIdle();
    EXPECT_EQ(log, "A+ B+");
}

TEST(AsyncGateTest, GateGoingAwayResumesItsWaitersWithFalse)
{
    ManualClock clock;
    ManualMainLoop loop(clock);
    auto gate = std::make_unique<AsyncGate>(1);
    std::string log;
    TaskHandle a = spawn(loop, worker(gate.get(), 'A', false, &log));
    TaskHandle b = spawn(loop, worker(gate.get(), 'B', false, &log));
    TaskHandle c = spawn(loop, worker(gate.get(), 'C', false, &log));
    loop.runUntilIdle();
    // A holds the slot while B and C wait. Destroying the gate resumes both waiters with false, as
    // the expected "A+ B- C-" shows.
    gate.reset();
    c.cancel(); // its removal finds no gate
    loop.runUntilIdle();
    EXPECT_EQ(log, "A+ B- C-");
    EXPECT_TRUE(b.isFinished());
    EXPECT_TRUE(c.isFinished());
}

// Cancellation from another thread races release() on the main thread; whichever reaches the
// main thread first decides, and the waiter is resumed exactly once.
TEST(AsyncGateTest, CancellationRacingReleaseResumesOnce)
{
    int handedSlot = 0;
    int cancelled = 0;
    for (int round = 0; round < 200; ++round) {
        ManualClock clock;
        ManualMainLoop loop(clock);
        AsyncGate gate(1);
        std::string log;
        TaskHandle a = spawn(loop, worker(&gate, 'A', false, &log));
        TaskHandle b = spawn(loop, worker(&gate, 'B', false, &log));
        loop.runUntilIdle();
        ASSERT_EQ(gate.waiterCount(), 1);

        std::atomic<bool> go{false};
        // b is copied into the thread, which spins until go is set so that its cancel starts as
        // close to the main thread's work as possible.
        std::thread canceller([&go, b] {
            while (!go.load())
                std::this_thread::yield();
            b.cancel();
        });
        go.store(true);
        // A varying head start for the canceller, so either side reaches the loop first.
        for (int spin = 0; spin < (round % 20) * 10; ++spin)
            std::this_thread::yield();
        // release() is posted so that it runs on the loop, the same place the cancellation takes
        // effect.
        loop.post([&gate] { gate.release(); });
        canceller.join();
        loop.runUntilIdle();

        ASSERT_TRUE(log == "A+ B+" || log == "A+ B-") << log;
        ASSERT_TRUE(b.isFinished());
        ASSERT_EQ(gate.waiterCount(), 0);
        // If the slot reached B first, B keeps it and running stays 1. If the cancel won, the
        // release found no waiter and running drops to 0.
        if (log == "A+ B+") {
            ++handedSlot;
            ASSERT_EQ(gate.running(), 1);
        } else {
            ++cancelled;
            ASSERT_EQ(gate.running(), 0);
        }
    }
    // Each of the 200 rounds must land in exactly one of the two outcomes.
    EXPECT_EQ(handedSlot + cancelled, 200);
}

} // namespace
} // namespace quillfern
