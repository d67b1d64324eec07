#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/MainThreadWaker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillfern {

// A fixed pool of worker threads. Work is taken in the order submitted; each result crosses to
// the main thread in the runner's own mutex-guarded queue, and the worker wakes the main thread
// with a wake that carries no data. Create and destroy it on the main thread; the
// destructor waits for work already running and drops work not started
// and results not yet delivered.
class LiveBackgroundRunner final : public BackgroundRunner {
public:
    explicit LiveBackgroundRunner(int workerCount = defaultWorkerCount());
    ~LiveBackgroundRunner() override;
    LiveBackgroundRunner(const LiveBackgroundRunner&) = delete;
    LiveBackgroundRunner& operator=(const LiveBackgroundRunner&) = delete;

    // The process's runner, made on first use (main thread) and destroyed with the application object.
    static LiveBackgroundRunner& shared();
    static int defaultWorkerCount();

    void submit(Work work, std::stop_token token) override;

    // For the end of the process: the workers take no more work, and this waits at most `bound`
    // for the work they are doing. True when every worker has ended; false when one still works
    // (a text recognition in a step its cancellation cannot reach), which the caller then abandons
    // by ending the process without destroying the runner. Main thread; submit nothing afterwards.
    bool finishForExit(std::chrono::milliseconds bound);

    int workerCount() const { return static_cast<int>(workers_.size()); }

private:
    struct Job {
        Work work;
        std::stop_token token;
    };

    void workLoop(std::stop_token poolStop);
    void deliver();

    std::mutex jobMutex_;
    std::condition_variable_any jobReady_;
    std::deque<Job> jobs_;

    std::mutex resultMutex_;
    std::deque<Completion> results_;
    bool wakePosted_ = false;

    std::mutex endedMutex_;
    std::condition_variable endedChanged_;
    int endedWorkers_ = 0;

    std::unique_ptr<MainThreadWaker> waker_;
    std::vector<std::jthread> workers_;
};

} // namespace quillfern
