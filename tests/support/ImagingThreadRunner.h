#pragma once

#include "platform/BackgroundRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

namespace quillfern::testing {

// Runs each job on a thread of its own and its completion on the main thread through the event
// loop; remembers whether any job ran on the main thread. Tests wait with processEvents.
class ImagingThreadRunner final : public BackgroundRunner {
public:
    ~ImagingThreadRunner() override
    {
        for (std::thread& thread : threads_)
            thread.join();
    }

    void submit(Work work, std::stop_token token) override
    {
        ++pending_;
        QThread* mainThread = QCoreApplication::instance()->thread();
        threads_.emplace_back([this, work = std::move(work), token, mainThread]() mutable {
            if (QThread::currentThread() == mainThread)
                ranOnMainThread_ = true;
            Completion completion = work(token);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, completion = std::move(completion)] {
                    if (completion)
                        completion();
                    --pending_;
                },
                Qt::QueuedConnection);
        });
    }

    // Processes events until every submitted job has completed on the main thread.
    void waitUntilIdle()
    {
        while (pending_ > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }

    bool ranOnMainThread() const { return ranOnMainThread_; }

private:
    std::atomic<int> pending_{0};
    std::atomic<bool> ranOnMainThread_{false};
    std::vector<std::thread> threads_;
};

// Keeps submitted jobs until the test runs them, so it can change the world in between.
class ImagingQueueRunner final : public BackgroundRunner {
public:
    void submit(Work work, std::stop_token token) override { jobs_.push_back({std::move(work), token}); }

    std::size_t pendingCount() const { return jobs_.size(); }

    // Runs the oldest job and then its completion, both on the calling thread.
    void runNext()
    {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        if (Completion completion = job.work(job.token))
            completion();
    }

    void runAll()
    {
        while (!jobs_.empty())
            runNext();
    }

private:
    struct Job {
        Work work;
        std::stop_token token;
    };
    std::deque<Job> jobs_;
};

} // namespace quillfern::testing
