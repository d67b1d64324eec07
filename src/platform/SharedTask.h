#pragma once

#include "platform/Task.h"

#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One piece of work whose result several tasks wait for.
//
//   SharedTask<Text> reading = SharedTask<Text>::start(loop, readText(url));
//   ...
//   // in any number of tasks:
//   auto waiting = reading.result();
//   std::optional<Text> text = co_await waiting;   // none: this task was cancelled first
//
// A Task has one parent that awaits it, and a TaskHandle carries no result; this is the form for
// work that others join while it runs. The work is spawned on the loop like any task and runs
// once, whoever waits. Its result is handed to every waiter through the loop, on a later turn,
// each getting its own copy; a waiter that comes after the end gets it at once. A waiter whose own
// task is cancelled stops waiting and gets none, and the work goes on for the others. Cancelling
// the work itself (cancel()) is up to its owner: the body sees the stop and returns what it has,
// which is handed out as usual. Work that ends without a result (cancelled before its first step,
// or dropped with its loop) hands none to every waiter.
//
// Main thread only, except cancel(). The body must not throw: as with spawn(), an exception that
// escapes it ends the program. Copies of a SharedTask share the work; a default one has none, and
// waiting on it gives none at once.

namespace quillfern {

template <class T>
class SharedTask {
public:
    SharedTask() = default;

    // Spawns `body` on a later turn of `loop`.
    static SharedTask start(MainLoop& loop, Task<T> body)
    {
        SharedTask shared;
        shared.state_ = std::make_shared<State>();
        shared.state_->handle = spawn(loop, run(Delivery(shared.state_), std::move(body)));
        return shared;
    }

    bool isValid() const { return static_cast<bool>(state_); }
    // The work has handed out its result (or ended without one); also true for a default one.
    bool isFinished() const { return !state_ || state_->done; }
    // Any thread: asks the work to stop; see above.
    void cancel() const
    {
        if (state_)
            state_->handle.cancel();
    }
    int waiterCount() const { return state_ ? static_cast<int>(state_->waiters.size()) : 0; }

    class Result;
    // co_await inside a task: a copy of the work's result, or none (see above).
    Result result() const { return Result(state_); }

    // The same work.
    friend bool operator==(const SharedTask& a, const SharedTask& b) { return a.state_ == b.state_; }

private:
    struct Waiter {
        std::uint64_t id;
        std::shared_ptr<detail::Suspension> suspension;
        std::optional<T>* out;
    };
    struct State {
        bool done = false;
        std::optional<T> value;
        std::uint64_t nextWaiterID = 1;
        std::vector<Waiter> waiters;
        TaskHandle handle;
    };

    static void deliver(State& state, std::optional<T> value)
    {
        if (state.done)
            return;
        state.done = true;
        state.value = std::move(value);
        std::vector<Waiter> waiters;
        waiters.swap(state.waiters);
        auto shared = std::make_shared<const std::optional<T>>(state.value);
        for (Waiter& waiter : waiters) {
            MainLoop& loop = waiter.suspension->loop();
            loop.post([waiter, shared] { waiter.suspension->finish([&] { *waiter.out = *shared; }); });
        }
    }

    // Owned by the running work's frame: hands out the result when the body returns, or none when
    // the frame goes away first (the body never started, or its loop went away).
    class Delivery {
    public:
        explicit Delivery(std::shared_ptr<State> state)
            : state_(std::move(state))
        {
        }
        Delivery(Delivery&& other) noexcept
            : state_(std::move(other.state_))
        {
        }
        Delivery& operator=(Delivery&&) = delete;
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
        ~Delivery()
        {
            if (state_)
                deliver(*state_, std::nullopt);
        }

        void operator()(T value)
        {
            if (const auto state = std::exchange(state_, nullptr))
                deliver(*state, std::move(value));
        }

    private:
        std::shared_ptr<State> state_;
    };

    static Task<void> run(Delivery delivery, Task<T> body)
    {
        T value = co_await body;
        delivery(std::move(value));
    }

    std::shared_ptr<State> state_;

public:
    class Result {
    public:
        explicit Result(std::shared_ptr<State> state)
            : state_(std::move(state))
        {
        }
        bool await_ready()
        {
            if (state_ && !state_->done)
                return false;
            if (state_)
                result_ = state_->value;
            return true;
        }
        template <class Promise>
        bool await_suspend(std::coroutine_handle<Promise> handle)
        {
            return suspend(detail::frameOf(handle), handle);
        }
        std::optional<T> await_resume() { return std::move(result_); }

    private:
        bool suspend(detail::TaskFrame& frame, std::coroutine_handle<> handle)
        {
            if (frame.shared->stop.stop_requested())
                return false;
            const std::uint64_t id = state_->nextWaiterID++;
            state_->waiters.push_back(Waiter{id, detail::Suspension::of(frame, handle), &result_});
            std::weak_ptr<State> weakState = state_;
            // Runs on the cancelling thread; it only posts the removal, which the main thread does.
            stopped_.emplace(frame, [weakState, id] { dropWaiter(weakState, id); });
            // Held weakly while waiting: the waiter list holds this task's frame, which holds this.
            state_.reset();
            return true;
        }

        static void dropWaiter(const std::weak_ptr<State>& weakState, std::uint64_t id)
        {
            const auto state = weakState.lock();
            if (!state)
                return;
            auto& waiters = state->waiters;
            const auto found =
                std::find_if(waiters.begin(), waiters.end(), [id](const Waiter& waiter) { return waiter.id == id; });
            if (found == waiters.end())
                return; // handed the result already
            Waiter waiter = std::move(*found);
            waiters.erase(found);
            waiter.suspension->finish();
        }

        std::shared_ptr<State> state_;
        std::optional<T> result_;
        std::optional<detail::PostOnStop> stopped_;
    };
};

} // namespace quillfern
