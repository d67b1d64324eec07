#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/MainThreadTurn.h"
#include "platform/MainThreadWaker.h"

#include <QString>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillfern {

// A fixed pool of worker threads. Work is taken in the order submitted; each result crosses to
// the main thread in the runner's own mutex-guarded queue, and the worker wakes the main thread
// with a wake that carries no data. Work that reads a volume may go through that volume's line
// (forVolumeOf), which holds at most `perVolume` workers at once. Create and destroy it on the
// main thread; the destructor waits for work already running and drops work not started
// and results not yet delivered. Results are delivered in turns of `kMainThreadTurn` (timed by
// `now`), in the order the work finished.
class LiveBackgroundRunner final : public BackgroundRunner {
public:
    // Work that must never wait behind work on another volume, each on runners of its own:
    // - writer: the record file and the preference file, one write at a time, in order;
    // - folderLooks: the looks at the watched folder, its stored reference, a folder chosen, the
    //   screenshot tool's folder and the records' bookmarks;
    // - watcher: the watched folder's looks and scans, in the line of its volume;
    // - journal: the record journal's batches, which never wait behind a whole write.
    enum class Lane { writer, folderLooks, watcher, journal };

    explicit LiveBackgroundRunner(int workerCount = defaultWorkerCount(), int perVolume = kWorkersPerVolume,
                                  SteadyNow now = &std::chrono::steady_clock::now);
    ~LiveBackgroundRunner() override;
    LiveBackgroundRunner(const LiveBackgroundRunner&) = delete;
    LiveBackgroundRunner& operator=(const LiveBackgroundRunner&) = delete;

    // The process's runner, made on first use (main thread) and destroyed with the application object.
    static LiveBackgroundRunner& shared();
    static int defaultWorkerCount();
    // How many of the pool's workers the work on one volume may hold: a share that stops answering
    // leaves the others to the rest of the program.
    static constexpr int kWorkersPerVolume = 3;

    void submit(Work work, std::stop_token token) override;
    // The line of the volume `path` lies on, by the mount table alone: nothing is asked of the
    // disk. This runner itself for a path that is not absolute.
    BackgroundRunner& forVolumeOf(const QString& path) override;

    // The runner of its own for `lane`, made on first use (main thread); it lives as long as this
    // one, and ends with it at exit (finishForExit).
    LiveBackgroundRunner& lane(Lane lane);

    // For the end of the process: the workers (and those of the lanes) take no more work, and
    // this waits at most `bound` for the work they are doing. True when every worker has ended;
    // false when one still works (a text recognition in a step its cancellation cannot reach, or
    // a look stuck on a stopped server), which the caller then abandons by ending the process
    // without destroying the runner. Main thread; submit nothing afterwards.
    bool finishForExit(std::chrono::milliseconds bound);

    int workerCount() const { return static_cast<int>(workers_.size()); }

private:
    struct Job {
        Work work;
        std::stop_token token;
    };
    class VolumeLine;

    void stopWorkers();
    bool waitForWorkers(std::chrono::steady_clock::time_point deadline);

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

    int perVolume_;
    SteadyNow now_;
    std::mutex linesMutex_;
    // Never removed: a line lives as long as the pool, as do the jobs that refer to it.
    std::map<QString, std::unique_ptr<VolumeLine>> lines_;
    std::array<std::unique_ptr<LiveBackgroundRunner>, 4> lanes_;

    std::unique_ptr<MainThreadWaker> waker_;
    // Last: joined first, while everything their work reaches still exists.
    std::vector<std::jthread> workers_;
};

} // namespace quillfern
