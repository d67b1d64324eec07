#pragma once

#include "platform/BackgroundRunner.h"

namespace quillfern {

// Runs work and then its completion at once on the calling thread, before submit returns: work
// handed to a worker behaves as if it were done in place.
class SynchronousRunner final : public BackgroundRunner {
public:
    void submit(Work work, std::stop_token token) override
    {
        if (Completion completion = work(token))
            completion();
    }
};

} // namespace quillfern
