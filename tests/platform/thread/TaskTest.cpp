/*
 * Tests Task coroutines spawned onto a ManualMainLoop: when their steps run, how TaskHandle
 * cancellation reaches sleeps, yields, background jobs and awaited children, and what happens to
 * suspended frames when the loop or runner is destroyed. Time moves only through ManualClock and
 * loop.advance, and a turn runs only when the test asks for one, so each test fixes the order of
 * timers, posts and resumptions exactly. Trace records each step a body reaches and whether any
 * step ran off the main thread. FrameProbe reports when the coroutine frame holding it is
 * destroyed.
 */
#include "platform/Task.h"

#include "platform/MainThread.h"

#include "support/DeferredRunner.h"
#include "support/ManualMainLoop.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

// What a task body did, in order, and on which thread.
struct Trace {
    // Step labels in the order the body noted them; tests compare the whole vector, so an extra or
    // missing resumption fails.
    std::vector<std::string> steps;
    // Every sleepFor result in order, so the same-turn test can count how many times a sleep
    // resumed and how.
    std::vector<bool> sleepResults;
    // Sticky: once any note comes from another thread it stays true.
    bool offMainThread = false;

    void note(std::string step)
    {
        // Checked on every note, so a step resumed by a cross-thread cancel would flag the whole
        // trace.
        if (!isMainThread())
            offMainThread = true;
        steps.push_back(std::move(step));
    }
};

// Sets a flag when the frame that holds it is destroyed.
struct FrameProbe {
    explicit FrameProbe(bool* destroyed)
        : destroyed_(destroyed)
    {
    }
    // Nulls the source, so a moved-from probe (such as a parameter copy left outside the coroutine
    // frame) never sets the flag; only the probe that was moved into the frame reports.
    FrameProbe(FrameProbe&& other) noexcept
        : destroyed_(std::exchange(other.destroyed_, nullptr))
    {
    }
    ~FrameProbe()
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    // Null means this probe reports nothing when destroyed.
    bool* destroyed_;
};

// Notes "start", then sleeps twice; a false sleep result notes "cancelled" and returns early, so
// "end" appears only when both sleeps ran their full time.
Task<void> sleepTwice(Trace* trace, Duration delay)
{
    trace->note("start");
    for (int i = 0; i < 2; ++i) {
        const bool slept = co_await sleepFor(delay);
        trace->sleepResults.push_back(slept);
        trace->note(slept ? "woke" : "cancelled");
        if (!slept)
            co_return;
    }
    trace->note("end");
}

// Takes a turn of the loop between two steps, twice.
Task<void> yieldTwice(Trace* trace)
{
    trace->note("start");
    for (int i = 0; i < 2; ++i) {
        // nextTurn yields false instead of true when the task was cancelled while waiting for its
        // turn.
        const bool went = co_await nextTurn();
        trace->note(went ? "turn" : "cancelled");
        if (!went)
            co_return;
    }
    trace->note("end");
}

class TaskTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualMainLoop loop{clock};
};

TEST_F(TaskTest, FirstStepRunsOnALaterTurn)
{
    Trace trace;
    // spawn does not run the body inline; the first step is only posted.
    TaskHandle handle = spawn(loop, sleepTwice(&trace, 1s));
    EXPECT_TRUE(trace.steps.empty());
    EXPECT_FALSE(handle.isFinished());
    // The posted first step is the only queued work, so the turn runs exactly one item.
    EXPECT_EQ(loop.runOneTurn(), 1);
    EXPECT_EQ(trace.steps, std::vector<std::string>{"start"});

    // Two separate advances are needed: the second timer is armed only after the first sleep
    // resumes.
    loop.advance(1s);
    loop.advance(1s);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"start", "woke", "woke", "end"}));
    EXPECT_TRUE(handle.isFinished());
    EXPECT_FALSE(handle.isCancelled());
    // Zero live timers shows that each fired timer was removed.
    EXPECT_EQ(loop.liveTimerCount(), 0);
}

// Each step after a yield comes in a later turn, after what was posted before it; a task cancelled
// while it waits for its turn resumes once, told so, and goes no further.
TEST_F(TaskTest, AYieldGoesOnInALaterTurnAfterWhatWaitsThere)
{
    // Runs the same script once uncancelled and once cancelled; `<< cancelled` tags failures with
    // the pass.
    for (const bool cancelled : {false, true}) {
        Trace trace;
        TaskHandle handle = spawn(loop, yieldTwice(&trace));
        EXPECT_EQ(loop.runOneTurn(), 1);
        EXPECT_EQ(trace.steps, std::vector<std::string>{"start"});
        // Posted after the yield already queued its resumption, so uncancelled: "turn" runs,
        // yields again behind "posted", then "turn", "end"; cancelled: the resumption reports
        // "cancelled" ahead of "posted" and the body returns.
        loop.post([&] { trace.note("posted"); });
        if (cancelled)
            handle.cancel();
        loop.runUntilIdle();
        const std::vector<std::string> expected = cancelled
            ? std::vector<std::string>{"start", "cancelled", "posted"}
            : std::vector<std::string>{"start", "turn", "posted", "turn", "end"};
        EXPECT_EQ(trace.steps, expected) << cancelled;
        EXPECT_TRUE(handle.isFinished()) << cancelled;
        // Nothing is left queued by either the yield or the cancellation.
        EXPECT_EQ(loop.pendingPostCount(), 0) << cancelled;
    }
}

// Cancellation at each moment of a task's life: only the first request counts, the rest of the
// body never runs past the suspension, the sleep resumes exactly once, and no timer is left.
TEST_F(TaskTest, CancellationAtEveryMoment)
{
    enum class When { beforeFirstStep, whileSleeping, fromAnotherThread, twiceFromTwoThreads, afterTheEnd };
    struct Case {
        const char* name;
        When when;
        std::vector<std::string> steps;
    };
    // beforeFirstStep expects no steps because the body never starts; afterTheEnd expects the full
    // run because cancelling a finished task changes nothing.
    const std::vector<Case> cases = {
        {"before the first step", When::beforeFirstStep, {}},
        {"while sleeping", When::whileSleeping, {"start", "cancelled"}},
        {"from another thread", When::fromAnotherThread, {"start", "cancelled"}},
        {"twice from two threads", When::twiceFromTwoThreads, {"start", "cancelled"}},
        {"after the end", When::afterTheEnd, {"start", "woke", "woke", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        TaskHandle handle = spawn(loop, sleepTwice(&trace, 5s));
        switch (c.when) {
        case When::beforeFirstStep:
            handle.cancel();
            // A repeated cancel must have no further effect.
            handle.cancel();
            break;
        case When::whileSleeping:
            loop.runUntilIdle();
            // One live timer shows the body is parked in its first sleep.
            ASSERT_EQ(loop.liveTimerCount(), 1);
            handle.cancel();
            // The stop callback only posts: nothing ran yet.
            EXPECT_EQ(trace.steps.size(), 1u);
            break;
        case When::fromAnotherThread:
            loop.runUntilIdle();
            // The lambda captures a copy of the handle; join makes the cancel complete before the
            // checks.
            std::thread([handle] { handle.cancel(); }).join();
            EXPECT_EQ(trace.steps.size(), 1u);
            break;
        case When::twiceFromTwoThreads: {
            loop.runUntilIdle();
            std::thread first([handle] { handle.cancel(); });
            // Two threads race to cancel; only one request may take effect, so the steps match a
            // single cancel.
            std::thread second([handle] { handle.cancel(); });
            first.join();
            second.join();
            break;
        }
        case When::afterTheEnd:
            // 10s covers both 5s sleeps.
            loop.advance(10s);
            ASSERT_TRUE(handle.isFinished());
            handle.cancel();
            break;
        }
        // runUntilIdle drains posted cancellations; advancing a minute then fires any timer that
        // survived, so a resumption past the cancellation would show in the steps.
        loop.runUntilIdle();
        loop.advance(1min);
        EXPECT_EQ(trace.steps, c.steps);
        // Even when cancel came from another thread, every step ran on the main thread.
        EXPECT_FALSE(trace.offMainThread);
        EXPECT_TRUE(handle.isFinished());
        EXPECT_EQ(loop.liveTimerCount(), 0);
        EXPECT_EQ(loop.pendingPostCount(), 0);
    }
}

// A sleep whose timer fires in the same turn as the cancellation arrives still resumes once.
TEST_F(TaskTest, TimerAndCancellationInTheSameTurnResumeOnce)
{
    Trace trace;
    // A zero delay makes the timer due at once, in the same turn the cancellation is posted for.
    TaskHandle handle = spawn(loop, sleepTwice(&trace, 0s));
    loop.runOneTurn(); // started, sleeping on a zero timer
    handle.cancel();   // posts the cancellation behind the due timer
    loop.runUntilIdle();
    ASSERT_FALSE(trace.sleepResults.empty());
    // Ties the count of results to whether the last one was true; with the next line it requires
    // exactly one false result, so the cancelled resumption happens once.
    EXPECT_EQ(trace.sleepResults.size(), trace.sleepResults.back() ? 2u : 1u);
    EXPECT_EQ(std::count(trace.sleepResults.begin(), trace.sleepResults.end(), false), 1);
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(loop.liveTimerCount(), 0);
}

// A QObject so QPointer can see its deletion; took counts calls and keeps the last value.
class Owner : public QObject {
public:
    explicit Owner(int* calls)
        : calls_(calls)
    {
    }
    void took(int value)
    {
        ++*calls_;
        last = value;
    }
    int last = 0;

private:
    int* calls_;
};

Task<void> ownerAfterSleep(QPointer<Owner> owner, Trace* trace)
{
    co_await sleepFor(1s);
    trace->note("resumed");
    // QPointer goes null once the owner is deleted, so the resumed body checks it before calling.
    if (!owner)
        co_return;
    owner->took(1);
}

Task<void> ownerAfterBackground(QPointer<Owner> owner, BackgroundRunner* runner, Trace* trace)
{
    // The job runs on the runner; its value comes back to the task through the loop.
    const int value = co_await inBackground(*runner, [](std::stop_token) { return 42; });
    trace->note("resumed");
    if (!owner)
        co_return;
    owner->took(value);
}

TEST_F(TaskTest, OwnerDestroyedWhileWaitingGetsNoCallback)
{
    enum class Wait { sleep, background };
    for (Wait wait : {Wait::sleep, Wait::background}) {
        SCOPED_TRACE(wait == Wait::sleep ? "sleep" : "background");
        // DeferredRunner holds jobs until runAll, so the test decides when the background job
        // runs.
        DeferredRunner runner(loop);
        Trace trace;
        int calls = 0;
        auto* owner = new Owner(&calls);
        TaskHandle handle = spawn(loop,
            wait == Wait::sleep ? ownerAfterSleep(QPointer<Owner>(owner), &trace)
                                : ownerAfterBackground(QPointer<Owner>(owner), &runner, &trace));
        loop.runUntilIdle();
        // The owner is deleted while the task is suspended; runAll then finishes the job and
        // advance(2s) fires the 1s sleep.
        delete owner;
        runner.runAll();
        loop.advance(2s);
        // The body still resumes once, but finds the owner gone and calls nothing.
        EXPECT_EQ(trace.steps, std::vector<std::string>{"resumed"});
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(handle.isFinished());
    }
}

TEST_F(TaskTest, BackgroundJobSeesTheTaskTokenAndItsResultArrivesOnMain)
{
    DeferredRunner runner(loop);
    auto seenStop = std::make_shared<bool>(false);
    Trace trace;
    int result = 0;
    auto body = [](BackgroundRunner* r, std::shared_ptr<bool> seen, Trace* t, int* out) -> Task<void> {
        // Named: g++ 12 destroys a capturing lambda written inside a co_await expression twice.
        auto job = [seen](std::stop_token token) {
            *seen = token.stop_requested();
            return 7;
        };
        *out = co_await inBackground(*r, job);
        t->note("resumed");
    };
    TaskHandle handle = spawn(loop, body(&runner, seenStop, &trace, &result));
    loop.runUntilIdle();
    ASSERT_EQ(runner.pendingCount(), 1);
    // Cancelled while the job is pending: the job still runs and its result is still delivered.
    handle.cancel();
    // The pending job's stop_token carries the task's cancellation.
    EXPECT_TRUE(runner.nextToken().stop_requested());
    runner.runAll();
    EXPECT_TRUE(trace.steps.empty()); // delivered through the loop, not inline
    loop.runUntilIdle();
    EXPECT_TRUE(*seenStop);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(trace.steps, std::vector<std::string>{"resumed"});
    EXPECT_TRUE(handle.isFinished());
}

TEST_F(TaskTest, BackgroundExceptionIsRethrownInTheTask)
{
    DeferredRunner runner(loop);
    std::string caught;
    auto body = [](BackgroundRunner* r, std::string* out) -> Task<void> {
        try {
            // Thrown on the runner, stored, and rethrown at this co_await once the task resumes on
            // the loop.
            co_await inBackground(*r, [](std::stop_token) -> int { throw std::runtime_error("unreadable"); });
        } catch (const std::runtime_error& error) {
            *out = error.what();
        }
    };
    TaskHandle handle = spawn(loop, body(&runner, &caught));
    loop.runUntilIdle();
    runner.runAll();
    loop.runUntilIdle();
    EXPECT_EQ(caught, "unreadable");
    EXPECT_TRUE(handle.isFinished());
}

// Turns a cancelled sleep into an exception, so the parent learns of the failure through its
// co_await.
Task<int> childSleepingThenAnswering(Trace* trace, int answer)
{
    const bool slept = co_await sleepFor(3s);
    trace->note(slept ? "child woke" : "child cancelled");
    if (!slept)
        throw std::runtime_error("cancelled");
    co_return answer;
}

Task<void> parentAwaitingChild(Trace* trace, int* result)
{
    trace->note("parent start");
    try {
        *result = co_await childSleepingThenAnswering(trace, 41) + 1;
        trace->note("parent got it");
    } catch (const std::runtime_error&) {
        trace->note("parent saw the failure");
    }
    // The parent reads its own token after the child ends; it reports cancelled only when
    // handle.cancel reached the shared token.
    const std::stop_token token = co_await currentStopToken();
    trace->note(token.stop_requested() ? "parent cancelled" : "parent end");
}

TEST_F(TaskTest, AwaitedChildGivesItsResultAndSharesCancellation)
{
    struct Case {
        const char* name;
        bool cancel;
        int result;
        std::vector<std::string> steps;
    };
    // Completing gives 41 + 1 = 42; cancelling leaves result at 0 because the throw skips the
    // assignment.
    const std::vector<Case> cases = {
        {"completes", false, 42, {"parent start", "child woke", "parent got it", "parent end"}},
        {"cancelled", true, 0, {"parent start", "child cancelled", "parent saw the failure", "parent cancelled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        int result = 0;
        TaskHandle handle = spawn(loop, parentAwaitingChild(&trace, &result));
        loop.runUntilIdle();
        if (c.cancel)
            handle.cancel();
        // 3s fires the child's sleep when uncancelled; when cancelled, the posted cancellation
        // resumes it first.
        loop.advance(3s);
        EXPECT_EQ(trace.steps, c.steps);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(handle.isFinished());
        EXPECT_EQ(loop.liveTimerCount(), 0);
    }
}

// The probe lives in this frame; an hour's sleep means the body never resumes during the test.
Task<void> holdProbeWhileSleeping(FrameProbe probe, Trace* trace)
{
    (void)probe;
    co_await sleepFor(1h);
    trace->note("resumed");
}

Task<void> holdProbeInChild(FrameProbe probe, Trace* trace)
{
    (void)probe;
    // The child gets a null probe, so only the outer frame reports; destroyed becoming true shows
    // that destroying the loop tore down the whole chain.
    co_await holdProbeWhileSleeping(FrameProbe(nullptr), trace);
    trace->note("parent resumed");
}

// A loop or runner that goes away drops what waits in it: the frames go with it, the task
// counts as finished and cancelled, and nothing of it runs.
TEST(TaskShutdownTest, DroppedWaitsDestroyTheirFrames)
{
    enum class Wait { sleep, childSleep, background };
    for (Wait wait : {Wait::sleep, Wait::childSleep, Wait::background}) {
        SCOPED_TRACE(static_cast<int>(wait));
        ManualClock clock;
        // Loop and runner are on the heap so the test can destroy them while the task is
        // suspended.
        auto loop = std::make_unique<ManualMainLoop>(clock);
        auto runner = std::make_unique<DeferredRunner>(*loop);
        Trace trace;
        bool destroyed = false;
        TaskHandle handle;
        switch (wait) {
        case Wait::sleep:
            handle = spawn(*loop, holdProbeWhileSleeping(FrameProbe(&destroyed), &trace));
            break;
        case Wait::childSleep:
            handle = spawn(*loop, holdProbeInChild(FrameProbe(&destroyed), &trace));
            break;
        case Wait::background: {
            auto body = [](FrameProbe probe, BackgroundRunner* r, Trace* t) -> Task<void> {
                (void)probe;
                co_await inBackground(*r, [](std::stop_token) {});
                t->note("resumed");
            };
            handle = spawn(*loop, body(FrameProbe(&destroyed), runner.get(), &trace));
            break;
        }
        }
        loop->runUntilIdle();
        ASSERT_FALSE(destroyed);
        // The runner goes first, the reverse of construction, since it was built on the loop.
        runner.reset();
        loop.reset();
        EXPECT_TRUE(destroyed);
        EXPECT_TRUE(handle.isFinished());
        // A task dropped with its loop counts as cancelled as well as finished.
        EXPECT_TRUE(handle.isCancelled());
        EXPECT_TRUE(trace.steps.empty());
    }
}

TEST(TaskHandleTest, DefaultHandleWatchesNothing)
{
    // A default handle watches no task: cancel does nothing, it counts as finished, and its token
    // can never be stopped.
    TaskHandle handle;
    handle.cancel();
    EXPECT_TRUE(handle.isFinished());
    EXPECT_FALSE(handle.isValid());
    EXPECT_FALSE(handle.stopToken().stop_possible());
}

} // namespace
} // namespace quillfern
