#pragma once

#include "platform/Task.h"

#include <exception>
#include <optional>

namespace quillfern::testing {

// Spawns `task` on `loop` as a caller of the model would, and keeps what it gives in `result` once
// it ends. `result` must outlive the task.
template <class T>
TaskHandle spawnInto(MainLoop& loop, Task<T> task, std::optional<T>* result)
{
    struct Body {
        static Task<void> run(Task<T> inner, std::optional<T>* out)
        {
            T value = co_await inner;
            *out = std::move(value);
        }
    };
    return spawn(loop, Body::run(std::move(task), result));
}

// How a spawned Task<void> ended: `ended` once it did, with its exception if it threw one.
struct TaskOutcome {
    bool ended = false;
    std::exception_ptr failure;
};

// Spawns `task` on `loop`, keeping how it ends in `outcome`, which must outlive it.
inline TaskHandle spawnOutcome(MainLoop& loop, Task<void> task, TaskOutcome* outcome)
{
    struct Body {
        static Task<void> run(Task<void> inner, TaskOutcome* out)
        {
            try {
                co_await inner;
            } catch (...) {
                out->failure = std::current_exception();
            }
            out->ended = true;
        }
    };
    return spawn(loop, Body::run(std::move(task), outcome));
}

} // namespace quillfern::testing
