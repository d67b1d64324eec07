#include "platform/SerialWriter.h"

#include "platform/MainThread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace quillfern {

// One write: whoever claims it first runs it, the worker or finish() on the main thread.
struct SerialWriter::Job {
    enum Phase { waiting, running };

    std::uint64_t request = 0;
    Write write;
    std::atomic<int> phase{waiting};
    // Asked by finish() when a newer state is to be written in this one's place.
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<QString> failure;
    bool abandoned = false;

    bool claim()
    {
        int expected = waiting;
        return phase.compare_exchange_strong(expected, running);
    }

    void run()
    {
        std::optional<QString> result;
        // A write told to stop before it began has nothing to undo.
        const bool stoppedBefore = stop.stop_requested();
        if (!stoppedBefore) {
            try {
                result = write ? write(stop.get_token()) : std::nullopt;
            } catch (const std::exception& error) {
                result = QString::fromLocal8Bit(error.what());
            } catch (...) {
                result = QStringLiteral("unknown error");
            }
        }
        // The state goes with the write: it may be large, and nothing needs it any more.
        write = nullptr;
        const std::lock_guard lock(mutex);
        // A write that did not land once a newer state took its place leaves the file to that one:
        // whatever stopped it, it is no failure to report.
        abandoned = stoppedBefore || (result && stop.stop_requested());
        failure = abandoned ? std::nullopt : std::move(result);
        finished = true;
        done.notify_all();
    }
};

struct SerialWriter::Core : std::enable_shared_from_this<Core> {
    BackgroundRunner& runner;
    Snapshot snapshot;
    OutcomeHandler onOutcome;
    std::shared_ptr<Job> running;
    // The newest request not yet taken by a write.
    std::optional<std::uint64_t> waitingRequest;
    std::uint64_t lastRequest = 0;

    Core(BackgroundRunner& r, Snapshot s, OutcomeHandler h)
        : runner(r)
        , snapshot(std::move(s))
        , onOutcome(std::move(h))
    {
    }

    std::shared_ptr<Job> takeWaiting()
    {
        auto job = std::make_shared<Job>();
        job->request = *std::exchange(waitingRequest, std::nullopt);
        job->write = snapshot();
        return job;
    }

    void startWaiting()
    {
        if (running || !waitingRequest)
            return;
        running = takeWaiting();
        const std::weak_ptr<Core> weak = weak_from_this();
        runner.submit(
            [job = running, weak](std::stop_token) -> BackgroundRunner::Completion {
                if (job->claim())
                    job->run();
                return [job, weak] {
                    if (const auto core = weak.lock())
                        core->completed(job);
                };
            },
            {});
    }

    // On the main thread, once for each write; a write finish() reported already is not reported again.
    void completed(const std::shared_ptr<Job>& job)
    {
        if (job != running)
            return;
        running.reset();
        // The next write starts before the handler runs, so that a request it makes joins the waiting one.
        startWaiting();
        report(*job);
    }

    // A write finish() saw end: one that was not abandoned decides `result` and `lastFailure`; every
    // one is reported.
    void reportFinished(Job& job, Finish& result, std::optional<QString>& lastFailure)
    {
        bool abandoned = false;
        {
            const std::lock_guard lock(job.mutex);
            abandoned = job.abandoned;
            if (!abandoned)
                lastFailure = job.failure;
        }
        if (!abandoned)
            result = lastFailure ? Finish::failed : Finish::written;
        report(job);
    }

    void report(Job& job)
    {
        std::optional<QString> failure;
        bool abandoned = false;
        {
            const std::lock_guard lock(job.mutex);
            failure = job.failure;
            abandoned = job.abandoned;
        }
        if (onOutcome)
            onOutcome(Outcome{job.request, std::move(failure), abandoned});
    }
};

SerialWriter::SerialWriter(BackgroundRunner& runner, Snapshot snapshot, OutcomeHandler onOutcome)
    : core_(std::make_shared<Core>(runner, std::move(snapshot), std::move(onOutcome)))
{
}

SerialWriter::~SerialWriter() = default;

std::uint64_t SerialWriter::request()
{
    assertMainThread();
    const std::uint64_t number = ++core_->lastRequest;
    core_->waitingRequest = number;
    core_->startWaiting();
    return number;
}

bool SerialWriter::isBusy() const
{
    return core_->running || core_->waitingRequest;
}

std::uint64_t SerialWriter::lastRequest() const
{
    return core_->lastRequest;
}

bool SerialWriter::waitForWorker(Job& job, std::chrono::steady_clock::time_point deadline)
{
    waitingForWorker_ = true;
    std::unique_lock lock(job.mutex);
    const bool done = job.done.wait_until(lock, deadline, [&] { return job.finished; });
    waitingForWorker_ = false;
    return done;
}

SerialWriter::Finish SerialWriter::finish(std::chrono::milliseconds bound, std::optional<QString>* failure)
{
    assertMainThread();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::shared_ptr<Core> core = core_;
    Finish result = Finish::idle;
    std::optional<QString> lastFailure;
    auto settle = [&](const std::shared_ptr<Job>& job) {
        if (job->claim()) {
            job->run();
        } else if (!waitForWorker(*job, deadline)) {
            return false;
        }
        core->reportFinished(*job, result, lastFailure);
        return true;
    };
    while (core->running || core->waitingRequest) {
        std::shared_ptr<Job> job = core->running ? std::exchange(core->running, nullptr) : core->takeWaiting();
        // The waiting state is the one that must reach the disk before the process ends: the
        // older one under way gives it its place rather than cost a whole write of its own first.
        if (core->waitingRequest)
            job->stop.request_stop();
        if (!settle(job)) {
            // Still running: its outcome arrives as usual if the program lives on.
            core->running = job;
            result = Finish::timedOut;
            break;
        }
    }
    if (failure)
        *failure = lastFailure;
    return result;
}

bool SerialWriter::stopUnderWay(std::chrono::milliseconds bound)
{
    assertMainThread();
    const std::shared_ptr<Job> job = core_->running;
    if (!job)
        return true;
    job->stop.request_stop();
    // Not taken by a worker yet: settled here, where it ends at once without writing.
    if (job->claim())
        job->run();
    return waitForWorker(*job, std::chrono::steady_clock::now() + bound);
}

SerialWriter::Finish SerialWriter::finishWithin(std::chrono::milliseconds bound, std::optional<QString>* failure)
{
    assertMainThread();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::shared_ptr<Core> core = core_;
    Finish result = Finish::idle;
    std::optional<QString> lastFailure;
    while (core->running || core->waitingRequest) {
        // Handed to the runner as usual, so that a write still running at the bound reports through
        // it, and the writes after it start, if the program lives on.
        if (!core->running)
            core->startWaiting();
        const std::shared_ptr<Job> job = core->running;
        if (core->waitingRequest)
            job->stop.request_stop();
        // The pool may be busy with work that takes long (a text reading): the write does not
        // wait for a worker of its own. The pool's task finds it taken and only reports.
        if (job->phase.load() == Job::waiting) {
            std::thread([job] {
                if (job->claim())
                    job->run();
            }).detach();
        }
        if (!waitForWorker(*job, deadline)) {
            result = Finish::timedOut;
            break;
        }
        core->running.reset();
        core->reportFinished(*job, result, lastFailure);
    }
    if (failure)
        *failure = lastFailure;
    return result;
}

} // namespace quillfern
