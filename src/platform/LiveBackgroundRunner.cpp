#include "platform/LiveBackgroundRunner.h"

#include "platform/MainThread.h"
#include "platform/MountTable.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <optional>

namespace quillfern {

namespace {
LiveBackgroundRunner* sharedRunner = nullptr;

void destroySharedRunner()
{
    delete sharedRunner;
    sharedRunner = nullptr;
}
} // namespace

// Runs at most `limit` of its jobs on the pool at once, the others waiting in the order given;
// the next one starts on the worker that ended the last, so a line whose jobs are stuck in the
// kernel holds its `limit` workers and no more.
class LiveBackgroundRunner::VolumeLine final : public BackgroundRunner {
public:
    VolumeLine(LiveBackgroundRunner& pool, int limit)
        : pool_(pool)
        , limit_(std::max(1, limit))
    {
    }

    void submit(Work work, std::stop_token token) override
    {
        {
            std::lock_guard lock(mutex_);
            if (running_ >= limit_) {
                waiting_.push_back(Job{std::move(work), std::move(token)});
                return;
            }
            ++running_;
        }
        start(Job{std::move(work), std::move(token)});
    }

private:
    void start(Job job)
    {
        pool_.submit(
            [this, work = std::move(job.work)](std::stop_token token) mutable -> Completion {
                Completion completion = work(token);
                work = Work{};
                startNext();
                return completion;
            },
            std::move(job.token));
    }

    void startNext()
    {
        std::optional<Job> next;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) {
                --running_;
                return;
            }
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        start(std::move(*next));
    }

    LiveBackgroundRunner& pool_;
    const int limit_;
    std::mutex mutex_;
    std::deque<Job> waiting_;
    int running_ = 0;
};

LiveBackgroundRunner::LiveBackgroundRunner(int workerCount, int perVolume, SteadyNow now)
    : perVolume_(perVolume)
    , now_(now)
    , waker_(std::make_unique<MainThreadWaker>([this] { deliver(); }))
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
        // One volume's line holds at most half of the workers, so that a share that stopped
        // answering leaves the others to every other disk, on a two-core machine too.
        const int workers = defaultWorkerCount();
        sharedRunner = new LiveBackgroundRunner(workers, std::min(kWorkersPerVolume, std::max(1, workers / 2)));
        qAddPostRoutine(destroySharedRunner);
    }
    return *sharedRunner;
}

int LiveBackgroundRunner::defaultWorkerCount()
{
    // Four at least: most of this work waits on disks, and a thread held in the kernel by a share
    // that stopped answering uses no processor, while two workers would leave nothing beside it.
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(hardware), 4, 8);
}

void LiveBackgroundRunner::submit(Work work, std::stop_token token)
{
    {
        std::lock_guard lock(jobMutex_);
        jobs_.push_back(Job{std::move(work), std::move(token)});
    }
    jobReady_.notify_one();
}

BackgroundRunner& LiveBackgroundRunner::forVolumeOf(const QString& path)
{
    assertMainThread();
    if (!path.startsWith(QLatin1Char('/')))
        return *this;
    // A path on no listed mount still has a line of its own, beside the others'.
    const QString volume =
        MountTable::shared().snapshot()->mountPointContaining(QDir::cleanPath(path)).value_or(QString());
    std::lock_guard lock(linesMutex_);
    std::unique_ptr<VolumeLine>& line = lines_[volume];
    if (!line)
        line = std::make_unique<VolumeLine>(*this, perVolume_);
    return *line;
}

LiveBackgroundRunner& LiveBackgroundRunner::lane(Lane lane)
{
    assertMainThread();
    std::unique_ptr<LiveBackgroundRunner>& runner = lanes_[static_cast<std::size_t>(lane)];
    if (!runner) {
        switch (lane) {
        case Lane::writer:
            // One write at a time: the records' writes and their backups' removal rely on the order.
            runner = std::make_unique<LiveBackgroundRunner>(1, 1, now_);
            break;
        case Lane::folderLooks:
            // Each kind of look holds one worker at a time; a volume that stops answering holds
            // two, whatever is chosen meanwhile.
            runner = std::make_unique<LiveBackgroundRunner>(8, 2, now_);
            break;
        case Lane::watcher:
            // A look and a scan of the folder left behind, and those of the folder watched now.
            runner = std::make_unique<LiveBackgroundRunner>(4, 2, now_);
            break;
        case Lane::journal:
            // One batch at a time, in order.
            runner = std::make_unique<LiveBackgroundRunner>(1, 1, now_);
            break;
        }
    }
    return *runner;
}

void LiveBackgroundRunner::stopWorkers()
{
    for (auto& worker : workers_)
        worker.request_stop();
    jobReady_.notify_all();
    for (const auto& runner : lanes_) {
        if (runner)
            runner->stopWorkers();
    }
}

bool LiveBackgroundRunner::waitForWorkers(std::chrono::steady_clock::time_point deadline)
{
    bool ended = true;
    {
        std::unique_lock lock(endedMutex_);
        ended = endedChanged_.wait_until(lock, deadline, [this] { return endedWorkers_ == workerCount(); });
    }
    for (const auto& runner : lanes_) {
        if (runner)
            ended = runner->waitForWorkers(deadline) && ended;
    }
    return ended;
}

bool LiveBackgroundRunner::finishForExit(std::chrono::milliseconds bound)
{
    assertMainThread();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    stopWorkers();
    return waitForWorkers(deadline);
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
    runTurn(batch, now_);
    if (batch.empty())
        return;
    std::lock_guard lock(resultMutex_);
    putBackLeft(results_, batch);
    if (!wakePosted_) {
        wakePosted_ = true;
        waker_->wake();
    }
}

} // namespace quillfern
