/*
 * Test doubles on virtual time. ManualClock holds a wall date and a monotonic time that move
 * together only through advance. ManualMainLoop keeps posted work in a queue and timers in a map
 * ordered by due time, and runs nothing until the test calls advance, runPosted or runUntilIdle.
 * DeferredRunner holds each job until runNext or runAll, then posts the job's completion, if any,
 * to the loop, so the completion runs only on the loop's next turn. FakeFolderEventSource counts
 * each open, can fail it with a chosen error code, and hands events to the most recent watch for
 * as long as that watch object lives.
 */
#pragma once

// Doubles for the folder watcher's tests: a manual clock and main loop on virtual time, a runner
// whose jobs wait for the test, and a folder event source the test drives.

#include "platform/BackgroundRunner.h"
#include "platform/Clock.h"
#include "platform/FolderEventSource.h"
#include "platform/MainLoop.h"

#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace quillfern::watchertest {

class ManualClock final : public Clock {
public:
    explicit ManualClock(Date wallStart = Date{700000000.0})
        : wall_(wallStart)
    {
    }
    Date now() const override { return wall_; }
    MonotonicTime monotonicNow() const override { return monotonic_; }

    void setWallTime(Date date) { wall_ = date; }
    void advance(Duration d)
    {
        monotonic_ += d;
        // The wall date moves by the same span as the monotonic time, in seconds as a double:
        // advancing 1500 ms adds 1.5 seconds to the date.
        wall_ = wall_.addingSeconds(std::chrono::duration<double>(d).count());
    }

private:
    Date wall_;
    // Monotonic time starts at one hour and changes only through advance.
    MonotonicTime monotonic_{std::chrono::hours(1)};
};

class ManualMainLoop final : public MainLoop {
public:
    explicit ManualMainLoop(ManualClock& clock)
        : clock_(clock)
    {
    }

    void post(std::function<void()> fn) override { posted_.push_back(std::move(fn)); }

    TimerHandle after(Duration delay, std::function<void()> fn) override
    {
        // A negative delay counts as zero, so the timer is due now and runs on the next advance,
        // even advance(0ms).
        if (delay < Duration::zero())
            delay = Duration::zero();
        // The sequence number makes each key unique, so timers due at the same moment all fit in
        // the map and fire in the order they were scheduled.
        const auto key = std::make_pair(clock_.monotonicNow() + delay, nextSequence_++);
        timers_.emplace(key, std::move(fn));
        // Cancelling erases by key; a timer that has already fired or been cancelled is no longer
        // in the map, and the erase does nothing. The handle refers to this loop, so the loop must
        // outlive it.
        return TimerHandle([this, key] { timers_.erase(key); });
    }

    // Runs posted work, then every timer due within `d`, in due order, moving the clock to each.
    void advance(Duration d)
    {
        // The target is fixed before anything runs, so timers that callbacks schedule inside the
        // window also run in this call: at t=0, advance(10ms) runs a timer due at 5 ms, and one it
        // schedules 3 ms later, due at 8 ms, runs too.
        const MonotonicTime target = clock_.monotonicNow() + d;
        runPosted();
        while (!timers_.empty() && timers_.begin()->first.first <= target) {
            auto first = timers_.begin();
            const MonotonicTime due = first->first.first;
            // The callback is moved out and its entry erased before it runs, so it can schedule or
            // cancel timers without invalidating this iterator.
            auto fn = std::move(first->second);
            timers_.erase(first);
            // The clock never moves backward: a timer that is already due runs at the current
            // time.
            if (due > clock_.monotonicNow())
                clock_.advance(due - clock_.monotonicNow());
            fn();
            // Work posted by each timer runs before the next timer fires.
            runPosted();
        }
        if (target > clock_.monotonicNow())
            clock_.advance(target - clock_.monotonicNow());
    }

    void runUntilIdle() { runPosted(); }
    void runPosted()
    {
        while (!posted_.empty()) {
            auto fn = std::move(posted_.front());
            posted_.pop_front();
            fn();
        }
    }

    int liveTimerCount() const { return int(timers_.size()); }
    std::optional<MonotonicTime> nextDue() const
    {
        if (timers_.empty())
            return std::nullopt;
        return timers_.begin()->first.first;
    }

private:
    ManualClock& clock_;
    std::deque<std::function<void()>> posted_;
    std::map<std::pair<MonotonicTime, std::uint64_t>, std::function<void()>> timers_;
    std::uint64_t nextSequence_ = 0;
};

// Jobs wait until the test runs them; the completion is then posted to the loop.
class DeferredRunner final : public BackgroundRunner {
public:
    explicit DeferredRunner(MainLoop& loop)
        : loop_(loop)
    {
    }
    // Nothing runs here; the job waits in the queue, with its stop token, until runNext.
    void submit(Work work, std::stop_token token) override { jobs_.push_back({std::move(work), std::move(token)}); }

    int pendingCount() const { return int(jobs_.size()); }
    bool runNext()
    {
        if (jobs_.empty())
            return false;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // The job runs on the calling thread; a non-empty completion goes to the loop's queue and
        // waits there until the loop runs its posted work.
        if (auto completion = job.work(job.token))
            loop_.post(std::move(completion));
        return true;
    }
    int runAll()
    {
        int count = 0;
        // Jobs submitted during the call are run as well. Jobs that only completions would submit
        // need the loop to run between calls, as WatcherHarness::run does.
        while (runNext())
            ++count;
        return count;
    }

private:
    struct Job {
        Work work;
        std::stop_token token;
    };
    MainLoop& loop_;
    std::deque<Job> jobs_;
};

// A folder event source the test drives: it records each open and delivers events on demand.
class FakeFolderEventSource final : public FolderEventSource {
public:
    OpenResult open(const QString& folderPath, Handler handler) override
    {
        ++openCount;
        openedPaths.push_back(folderPath);
        // A failing open still counts in openCount and openedPaths, but returns no watch and
        // leaves any earlier watch current.
        if (failWith != 0)
            return OpenResult{nullptr, failWith};
        auto state = std::make_shared<State>();
        state->handler = std::move(handler);
        // Only a weak reference is kept: the returned watch owns the state, so once the caller
        // destroys it, isOpen is false and deliver does nothing.
        current_ = state;
        return OpenResult{std::make_unique<Watch>(state), 0};
    }

    bool isOpen() const { return current_.lock() != nullptr; }

    // Delivers to the open watch, if any.
    void deliver(FolderEvents events)
    {
        // The locked pointer keeps the state alive for the whole call, even if the handler
        // destroys its watch.
        if (auto state = current_.lock()) {
            const Handler handler = state->handler;
            handler(events);
        }
    }
    void deliverChange() { deliver(FolderEvents{true, false, false, false}); }

    int failWith = 0;
    int openCount = 0;
    std::vector<QString> openedPaths;

private:
    struct State {
        Handler handler;
    };
    struct Watch final : FolderWatch {
        explicit Watch(std::shared_ptr<State> s)
            : state(std::move(s))
        {
        }
        std::shared_ptr<State> state;
    };
    std::weak_ptr<State> current_;
};

} // namespace quillfern::watchertest
