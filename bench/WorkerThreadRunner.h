#pragma once

// A runner whose jobs run on a thread of their own, as on the program's runner, so that only the
// window's thread is timed (CPU time is the calling thread's); each completion comes back through
// the given loop.

#include "platform/BackgroundRunner.h"
#include "platform/MainLoop.h"

#include <thread>

namespace quillfern {

class WorkerThreadRunner final : public BackgroundRunner {
public:
    explicit WorkerThreadRunner(MainLoop& loop)
        : loop_(loop)
    {
    }
    void submit(Work work, std::stop_token token) override
    {
        std::thread([this, work = std::move(work), token]() mutable { loop_.post(work(token)); }).join();
    }

private:
    MainLoop& loop_;
};

} // namespace quillfern
