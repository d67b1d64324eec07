/*
 * Waits for the runner and then the listing pool to finish, sharing one time bound between them.
 */
#include "platform/WorkersAtExit.h"

#include "platform/LiveBackgroundRunner.h"

#include <QThreadPool>

#include <algorithm>

namespace quillfern {

bool workersEndedForExit(LiveBackgroundRunner& runner, QThreadPool& listings, std::chrono::milliseconds bound)
{
    const auto start = std::chrono::steady_clock::now();
    const bool runnerEnded = runner.finishForExit(bound);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // With a 500 ms bound and 700 ms spent, the pool gets 0 rather than a negative wait.
    const auto left = std::max(std::chrono::milliseconds(0), bound - spent);
    const bool poolEnded = listings.waitForDone(static_cast<int>(left.count()));
    return runnerEnded && poolEnded;
}

} // namespace quillfern
