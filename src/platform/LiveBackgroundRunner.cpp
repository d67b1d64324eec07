#include "platform/LiveBackgroundRunner.h"

#include "platform/MainThread.h"

#include <QCoreApplication>

#include <algorithm>

namespace quillfern {

namespace {
LiveBackgroundRunner* sharedRunner = nullptr;

void destroySharedRunner()
{
    delete sharedRunner;
    sharedRunner = nullptr;
}
} // namespace

LiveBackgroundRunner::LiveBackgroundRunner(int workerCount)
    : waker_(std::make_unique<MainThreadWaker>([this] { deliver(); }))
{
    assertMainThread();
    const int count = std::max(1, workerCount);
    workers_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        workers_.emplace_back([this](std::stop_token poolStop) { workLoop(poolStop); });
}

LiveBackgroundRunner::~LiveBackgroundRunner()
{
    assertMainThread();
    for (auto& worker : workers_)
        worker.request_stop();
    jobReady_.notify_all();
    workers_.clear(); // joins
    waker_.reset();
    // Work never started and results never delivered go here, on the main thread.
    std::deque<Job> jobs;
    std::deque<Completion> results;
    {
        std::lock_guard lock(jobMutex_);
        jobs.swap(jobs_);
    }
    {
        std::lock_guard lock(resultMutex_);
        results.swap(results_);
    }
}

LiveBackgroundRunner& LiveBackgroundRunner::shared()
{
    assertMainThread();
    if (!sharedRunner) {
        sharedRunner = new LiveBackgroundRunner;
        qAddPostRoutine(destroySharedRunner);
    }
    return *sharedRunner;
}

int LiveBackgroundRunner::defaultWorkerCount()
{
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(hardware), 2, 8);
}

void LiveBackgroundRunner::submit(Work work, std::stop_token token)
{
    {
        std::lock_guard lock(jobMutex_);
        jobs_.push_back(Job{std::move(work), std::move(token)});
    }
    jobReady_.notify_one();
}

bool LiveBackgroundRunner::finishForExit(std::chrono::milliseconds bound)
{
    assertMainThread();
    for (auto& worker : workers_)
        worker.request_stop();
    jobReady_.notify_all();
    std::unique_lock lock(endedMutex_);
    return endedChanged_.wait_for(lock, bound, [this] { return endedWorkers_ == workerCount(); });
}

void LiveBackgroundRunner::workLoop(std::stop_token poolStop)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobMutex_);
            jobReady_.wait(lock, poolStop, [this] { return !jobs_.empty(); });
            if (poolStop.stop_requested()) {
                lock.unlock();
                std::lock_guard ended(endedMutex_);
                ++endedWorkers_;
                endedChanged_.notify_all();
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Completion completion = job.work(job.token);
        job = Job{};
        std::lock_guard lock(resultMutex_);
        results_.push_back(std::move(completion));
        if (!wakePosted_) {
            wakePosted_ = true;
            waker_->wake();
        }
    }
}

void LiveBackgroundRunner::deliver()
{
    std::deque<Completion> batch;
    {
        std::lock_guard lock(resultMutex_);
        batch.swap(results_);
        wakePosted_ = false;
    }
    while (!batch.empty()) {
        Completion completion = std::move(batch.front());
        batch.pop_front();
        if (completion)
            completion();
    }
}

} // namespace quillfern
