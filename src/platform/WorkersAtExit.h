#pragma once

#include <chrono>

class QThreadPool;

namespace quillfern {

class LiveBackgroundRunner;

// For the end of the process: the program's workers and the pool where the file dialog lists a
// folder take no more work, and this waits at most `bound` in all for the work they are doing.
// True when both are idle; false when a thread still works (a text recognition, or a call stuck
// in the kernel on a share whose server has stopped), which the caller abandons by ending the
// process without destroying what that thread uses. Main thread; submit nothing to either
// afterwards.
bool workersEndedForExit(LiveBackgroundRunner& runner, QThreadPool& listings, std::chrono::milliseconds bound);

} // namespace quillfern
