#pragma once

#include "platform/Task.h"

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

} // namespace quillfern::testing
