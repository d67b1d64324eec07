#pragma once

#include "ManualClock.h"
#include "platform/MainLoop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quillfern {

// A main loop on virtual time. Posts (from any thread) wait for runUntilIdle(), runOneTurn() or
// advance(); timers (main thread) run when advance() reaches them, by due time and then by
// creation order, with the clock moved to each timer's time. Nothing ever sleeps. Destroying
// the loop drops what waits in it, suspended tasks included.
class ManualMainLoop final : public MainLoop {
public:
    explicit ManualMainLoop(ManualClock& clock);
    ~ManualMainLoop() override;
    ManualMainLoop(const ManualMainLoop&) = delete;
    ManualMainLoop& operator=(const ManualMainLoop&) = delete;

    void post(std::function<void()> fn) override;
    TimerHandle after(Duration delay, std::function<void()> fn) override;

    ManualClock& clock() { return clock_; }
    // Jumps the wall clock alone, as a change of the system time does; timers stay put.
    void setWallTime(Date date) { clock_.setWallTime(date); }

    // Runs the posts queued now (not those they post); returns how many ran.
    int runOneTurn();
    // Runs posts and timers already due until none is left; the clock does not move.
    void runUntilIdle();
    // Moves time forward by `by`, running posts and every timer that comes due on the way.
    void advance(Duration by);

    int liveTimerCount() const;
    int pendingPostCount() const;
    // The monotonic time the earliest live timer is due, if any.
    bool nextTimerDue(MonotonicTime* due) const;

private:
    struct State {
        mutable std::mutex mutex;
        std::deque<std::function<void()>> posts;
        bool closed = false;
        // Ordered by due time, then creation order.
        std::map<std::pair<MonotonicTime, std::uint64_t>, std::function<void()>> timers;
        std::uint64_t nextTimerID = 1;
    };

    bool runOneDueTimer(MonotonicTime limit);

    ManualClock& clock_;
    std::shared_ptr<State> state_;
};

} // namespace quillfern
