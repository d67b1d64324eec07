#pragma once

// A runner whose jobs run on a lasting thread of their own, as on the program's pool or its record
// writer, each completion coming back through the given loop. In benchmarks only the window's thread
// is timed (CPU time is the calling thread's): a thread made and joined per job would time its
// making there, which the program's pool never pays.
//
// By default a job is handed over and waited for: its completion is posted before submit returns,
// so a benchmark's next turns see it. Handed over with `Handover::queues`, submit returns at once,
// as the program's does, and settle() waits for the jobs outside the time measured; the window's
// thread then does not sleep through a long job in the middle of what is timed.

#include "platform/BackgroundRunner.h"
#include "platform/MainLoop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillfern {

class WorkerThreadRunner final : public BackgroundRunner {
public:
    enum class Handover { waits, queues };

    explicit WorkerThreadRunner(MainLoop& loop, Handover handover = Handover::waits)
        : loop_(loop)
        , handover_(handover)
        , thread_([this](std::stop_token stop) { serve(stop); })
    {
    }
    ~WorkerThreadRunner() override
    {
        {
            const std::lock_guard lock(mutex_);
            thread_.request_stop();
        }
        changed_.notify_all();
    }

    void submit(Work work, std::stop_token token) override
    {
        std::unique_lock lock(mutex_);
        jobs_.push_back(Job{std::move(work), std::move(token)});
        changed_.notify_all();
        if (handover_ == Handover::waits)
            changed_.wait(lock, [this] { return jobs_.empty() && !running_; });
    }

    // Until every job handed over has run and posted its completion.
    void settle()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return jobs_.empty() && !running_; });
    }
    // Whether a job is running now.
    bool running() const
    {
        const std::lock_guard lock(mutex_);
        return running_;
    }

private:
    struct Job {
        Work work;
        std::stop_token token;
    };

    void serve(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return !jobs_.empty() || stop.stop_requested(); });
            if (jobs_.empty())
                return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
            lock.unlock();
            loop_.post(job.work(job.token));
            // What the job held goes on this thread, as on the program's workers.
            job = {};
            lock.lock();
            running_ = false;
            changed_.notify_all();
        }
    }

    MainLoop& loop_;
    const Handover handover_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool running_ = false;
    std::jthread thread_;
};

} // namespace quillfern
