#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/MainLoop.h"

#include <QString>

#include <deque>
#include <vector>

namespace quillfern {

// Background work that waits until the test runs it. runNext() runs the oldest job on the
// calling thread and posts its completion to the loop, as a worker's result would arrive.
class DeferredRunner final : public BackgroundRunner {
public:
    explicit DeferredRunner(MainLoop& loop)
        : loop_(loop)
    {
    }

    void submit(Work work, std::stop_token token) override { jobs_.push_back(Job{std::move(work), std::move(token)}); }
    // Its own line for every volume; it notes each path whose line work was asked to go in.
    BackgroundRunner& forVolumeOf(const QString& path) override
    {
        linesAsked_.push_back(path);
        return *this;
    }
    const std::vector<QString>& linesAsked() const { return linesAsked_; }

    int pendingCount() const { return static_cast<int>(jobs_.size()); }
    // The token the oldest waiting job will get.
    std::stop_token nextToken() const { return jobs_.empty() ? std::stop_token() : jobs_.front().token; }

    bool runNext()
    {
        if (jobs_.empty())
            return false;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        Completion completion = job.work(job.token);
        if (completion)
            loop_.post(std::move(completion));
        return true;
    }
    // Runs every waiting job, also those submitted meanwhile; returns how many ran.
    int runAll()
    {
        int count = 0;
        while (runNext())
            ++count;
        return count;
    }
    // Takes the oldest job out, as a worker stuck in the kernel holds it: calling what this gives
    // runs it then, posting its completion as runNext() would. Empty when none waits.
    std::function<void()> holdNext()
    {
        if (jobs_.empty())
            return {};
        auto job = std::make_shared<Job>(std::move(jobs_.front()));
        jobs_.pop_front();
        return [this, job] {
            if (Completion completion = job->work(job->token))
                loop_.post(std::move(completion));
        };
    }
    // Drops the oldest job unrun, as a runner going away would.
    bool dropNext()
    {
        if (jobs_.empty())
            return false;
        jobs_.pop_front();
        return true;
    }

private:
    struct Job {
        Work work;
        std::stop_token token;
    };

    MainLoop& loop_;
    std::deque<Job> jobs_;
    std::vector<QString> linesAsked_;
};

} // namespace quillfern
