/*
 * A hand-driven main loop for tests. Posts from any thread queue under a mutex and run in batches
 * on runOneTurn. Timers sit in a map ordered by due time, then by a rising id. runUntilIdle and
 * advance alternate between draining posts and firing the earliest due timer, moving the
 * ManualClock to that timer's due time first. The shared state is held by shared_ptr, so a timer
 * handle keeps only a weak reference and does nothing once the loop is gone.
 */
#include "ManualMainLoop.h"

#include "platform/MainThread.h"

#include <climits>

namespace quillfern {

ManualMainLoop::ManualMainLoop(ManualClock& clock)
    : clock_(clock)
    , state_(std::make_shared<State>())
{
}

// The functions are swapped out under the lock but destroyed after it is released, at the end of
// the function, so a destructor that posts or schedules can take the lock and finds the loop
// closed.
ManualMainLoop::~ManualMainLoop()
{
    // What is dropped may post or schedule again while it goes; the closed loop drops that too.
    std::deque<std::function<void()>> posts;
    std::map<std::pair<MonotonicTime, std::uint64_t>, std::function<void()>> timers;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        posts.swap(state_->posts);
        timers.swap(state_->timers);
    }
}

void ManualMainLoop::post(std::function<void()> fn)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->closed)
        state_->posts.push_back(std::move(fn));
}

TimerHandle ManualMainLoop::after(Duration delay, std::function<void()> fn)
{
    assertMainThread();
    if (delay < Duration::zero())
        delay = Duration::zero();
    // The delay is kept within zero and INT_MAX milliseconds; a delay of -5 ms becomes zero, so
    // the timer is due at the current time.
    const auto maximum = std::chrono::milliseconds(INT_MAX);
    if (delay > maximum)
        delay = maximum;
    const MonotonicTime due = clock_.monotonicNow() + delay;
    std::pair<MonotonicTime, std::uint64_t> key;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return {};
        // The id orders timers due at the same time by when they were scheduled and keeps each key
        // unique, so a handle erases only its own entry.
        key = {due, state_->nextTimerID++};
        state_->timers.emplace(key, std::move(fn));
    }
    std::weak_ptr<State> weak = state_;
    return TimerHandle([weak, key] {
        auto state = weak.lock();
        if (!state)
            return;
        // The dropped function may hold a task frame; it goes after the lock is released.
        std::function<void()> dropped;
        std::lock_guard lock(state->mutex);
        const auto found = state->timers.find(key);
        if (found != state->timers.end()) {
            dropped = std::move(found->second);
            state->timers.erase(found);
        }
    });
}

int ManualMainLoop::runOneTurn()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(state_->mutex);
        // Only posts queued so far run in this turn; posts these functions make wait for the next
        // turn.
        batch.swap(state_->posts);
    }
    int count = 0;
    while (!batch.empty()) {
        auto fn = std::move(batch.front());
        batch.pop_front();
        fn();
        ++count;
    }
    return count;
}

bool ManualMainLoop::runOneDueTimer(MonotonicTime limit)
{
    std::function<void()> fn;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->timers.empty())
            return false;
        auto first = state_->timers.begin();
        if (first->first.first > limit)
            return false;
        // The clock moves to the timer's due time before it runs, never backwards. The function
        // runs outside the lock, so it can post or schedule.
        clock_.advanceTo(first->first.first);
        fn = std::move(first->second);
        state_->timers.erase(first);
    }
    fn();
    return true;
}

void ManualMainLoop::runUntilIdle()
{
    for (;;) {
        // Posts always drain before the next timer fires.
        if (runOneTurn() > 0)
            continue;
        if (!runOneDueTimer(clock_.monotonicNow()))
            return;
    }
}

void ManualMainLoop::advance(Duration by)
{
    // With timers at +30 ms and +70 ms, advance(100 ms) runs them at +30 and +70, then sets the
    // clock to +100 and runs whatever is due by then.
    const MonotonicTime target = clock_.monotonicNow() + by;
    for (;;) {
        if (runOneTurn() > 0)
            continue;
        if (!runOneDueTimer(target))
            break;
    }
    clock_.advanceTo(target);
    runUntilIdle();
}

int ManualMainLoop::liveTimerCount() const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->timers.size());
}

int ManualMainLoop::pendingPostCount() const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->posts.size());
}

bool ManualMainLoop::nextTimerDue(MonotonicTime* due) const
{
    std::lock_guard lock(state_->mutex);
    if (state_->timers.empty())
        return false;
    if (due)
        *due = state_->timers.begin()->first.first;
    return true;
}

} // namespace quillfern
