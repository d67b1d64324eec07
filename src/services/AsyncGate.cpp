/*
 * Limits how many coroutines may hold a slot at once. acquire() takes a slot immediately while
 * fewer than the limit are running; otherwise the awaiter waits at the back of a queue. release()
 * hands the slot straight to the first waiter, leaving running unchanged, or frees it when none
 * wait. Waiters resume with true when they get a slot, and with false when cancelled or when the
 * gate is destroyed.
 */
#include "services/AsyncGate.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace quillfern {

AsyncGate::AsyncGate(int limit)
    : state_(std::make_shared<State>())
{
    state_->limit = limit;
}

AsyncGate::~AsyncGate()
{
    assertMainThread();
    // No release can come once the gate is gone, so every waiter still queued is resumed with
    // false.
    std::deque<Waiter> waiters;
    waiters.swap(state_->waiters);
    for (auto& waiter : waiters)
        resumeLater(std::move(waiter), false);
}

AsyncGate::Acquire AsyncGate::acquire()
{
    return Acquire(state_);
}

void AsyncGate::release()
{
    assertMainThread();
    State& state = *state_;
    if (!state.waiters.empty()) {
        Waiter first = std::move(state.waiters.front());
        state.waiters.pop_front();
        resumeLater(std::move(first), true);
        return;
    }
    // Clamped at zero, so a release with no slot held cannot make running negative.
    state.running = std::max(0, state.running - 1);
}

void AsyncGate::resumeLater(Waiter waiter, bool result)
{
    MainLoop& loop = waiter.suspension->loop();
    // Posted to the waiter's own loop rather than resumed here, so it runs only after the current
    // caller has returned.
    loop.post([waiter, result] { waiter.suspension->finish([&] { *waiter.result = result; }); });
}

void AsyncGate::dropWaiter(const std::weak_ptr<State>& weakState, std::uint64_t id)
{
    const auto state = weakState.lock();
    if (!state)
        return;
    auto& waiters = state->waiters;
    const auto found = std::find_if(waiters.begin(), waiters.end(), [id](const Waiter& w) { return w.id == id; });
    if (found == waiters.end())
        return; // already handed a slot, or never queued
    Waiter waiter = std::move(*found);
    waiters.erase(found);
    waiter.suspension->finish([&] { *waiter.result = false; });
}

bool AsyncGate::Acquire::await_ready()
{
    assertMainThread();
    if (state_->running < state_->limit) {
        ++state_->running;
        result_ = true;
        return true;
    }
    return false;
}

bool AsyncGate::Acquire::suspend(detail::TaskFrame& frame, std::coroutine_handle<> handle)
{
    // A task that is already stopped does not queue; it goes on at once with false.
    if (frame.shared->stop.stop_requested()) {
        result_ = false;
        return false;
    }
    const std::uint64_t id = state_->nextWaiterID++;
    state_->waiters.push_back(Waiter{id, detail::Suspension::of(frame, handle), &result_});
    std::weak_ptr<State> weakState = state_;
    // Runs on the cancelling thread; it only posts the removal, which the main thread does.
    stopped_.emplace(frame, [weakState, id] { dropWaiter(weakState, id); });
    // The gate is held weakly while waiting: a gate that goes away resumes its waiters itself.
    state_.reset();
    return true;
}

} // namespace quillfern
