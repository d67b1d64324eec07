#pragma once

#include "platform/Task.h"

#include <coroutine>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace quillfern {

// Bounds how many pieces of one kind of work run at once. Waiters are served oldest first; a
// waiter whose task is cancelled leaves the queue and gets false. State belongs to the main thread.
//
//   if (!co_await gate.acquire())
//       co_return;          // cancelled while waiting: holds nothing
//   ... work ...
//   gate.release();         // exactly once, also when the work failed
class AsyncGate {
public:
    explicit AsyncGate(int limit);
    // Waiters still queued are resumed with false on a later turn.
    ~AsyncGate();
    AsyncGate(const AsyncGate&) = delete;
    AsyncGate& operator=(const AsyncGate&) = delete;

    int limit() const { return state_->limit; }
    int running() const { return state_->running; }
    int waiterCount() const { return static_cast<int>(state_->waiters.size()); }

    class Acquire;
    // co_await inside a task: true with a slot held, false when cancelled before one came.
    // A free slot is taken at once even by a cancelled task.
    Acquire acquire();

    // Main thread: hands one slot back; the oldest waiter gets it (resumed with true on a later
    // turn, `running` unchanged), otherwise `running` drops by one, never below zero.
    void release();

private:
    struct Waiter {
        std::uint64_t id;
        std::shared_ptr<detail::Suspension> suspension;
        bool* result;
    };
    struct State {
        int limit = 0;
        int running = 0;
        std::uint64_t nextWaiterID = 1;
        std::deque<Waiter> waiters;
    };

    static void dropWaiter(const std::weak_ptr<State>& weakState, std::uint64_t id);
    static void resumeLater(Waiter waiter, bool result);

    std::shared_ptr<State> state_;

public:
    class Acquire {
    public:
        explicit Acquire(std::shared_ptr<State> state)
            : state_(std::move(state))
        {
        }
        bool await_ready();
        template <class Promise>
        bool await_suspend(std::coroutine_handle<Promise> handle)
        {
            return suspend(detail::frameOf(handle), handle);
        }
        bool await_resume() const noexcept { return result_; }

    private:
        bool suspend(detail::TaskFrame& frame, std::coroutine_handle<> handle);

        std::shared_ptr<State> state_;
        bool result_ = false;
        std::optional<detail::PostOnStop> stopped_;
    };
};

} // namespace quillfern
