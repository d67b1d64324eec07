#pragma once

#include "platform/Clock.h"

#include <functional>
#include <memory>

namespace quillfern {

// Cancels one scheduled timer. Copies share the timer; cancel() is idempotent and a
// default-constructed handle cancels nothing.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancelAction)
        : state_(std::make_shared<State>(State{std::move(cancelAction)}))
    {
    }

    void cancel()
    {
        if (state_ && state_->cancelAction) {
            auto action = std::move(state_->cancelAction);
            state_->cancelAction = nullptr;
            action();
        }
    }

private:
    struct State {
        std::function<void()> cancelAction;
    };
    std::shared_ptr<State> state_;
};

// The main thread's event loop as the program sees it.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Any thread: runs `fn` on the main thread on a later turn, in the order posted.
    virtual void post(std::function<void()> fn) = 0;

    // Main thread only: runs `fn` once after `delay` (clamped to [0, INT_MAX ms]) on the
    // monotonic clock, unless the handle is cancelled first.
    virtual TimerHandle after(Duration delay, std::function<void()> fn) = 0;
};

} // namespace quillfern
