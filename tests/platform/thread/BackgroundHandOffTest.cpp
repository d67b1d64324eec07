#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/MainThread.h"
#include "platform/Task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace quillfern {
namespace {

// An owner of results; a result delivered to it after it is gone would touch freed memory.
class Recorder : public QObject {
public:
    explicit Recorder(int position)
        : index(position)
    {
    }
    int index;
    int received = 0;
};

int busyWork(int seed, const std::stop_token& token)
{
    unsigned sum = static_cast<unsigned>(seed);
    for (unsigned k = 0; k < 300; ++k) {
        if (token.stop_requested())
            return -1;
        sum = sum * 31u + k;
    }
    return static_cast<int>(sum & 0x7fffffffu);
}

void processUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Thousands of jobs on the live pool: cancellations race completions from another thread, and
// half of the owners go away mid-flight. Every result that is delivered arrives once, on the
// main thread, and none arrives for an owner that is gone.
TEST(BackgroundHandOffTest, ResultsArriveOnceOnMainAndNeverForAGoneOwner)
{
    constexpr int jobCount = 3000;
    constexpr int ownerCount = 30;
    LiveBackgroundRunner runner(4);
    std::vector<Recorder*> owners;
    std::vector<bool> ownerGone(ownerCount, false);
    for (int i = 0; i < ownerCount; ++i)
        owners.push_back(new Recorder(i));
    std::vector<std::stop_source> sources(jobCount);
    std::vector<int> delivered(jobCount, 0);
    int completionsGone = 0;
    bool offMain = false;

    for (int i = 0; i < jobCount; ++i) {
        Recorder* owner = owners[static_cast<size_t>(i % ownerCount)];
        // Goes when the completion does: counts every completion, delivered or dropped.
        std::shared_ptr<void> completionProbe(nullptr, [&completionsGone, &offMain](void*) {
            offMain = offMain || !isMainThread();
            ++completionsGone;
        });
        runner.run([i](std::stop_token token) { return busyWork(i, token); }, owner,
            [i, owner, completionProbe, &delivered, &ownerGone, &offMain](int) {
                offMain = offMain || !isMainThread();
                EXPECT_FALSE(ownerGone[static_cast<size_t>(owner->index)]);
                ++owner->received;
                ++delivered[static_cast<size_t>(i)];
            },
            sources[static_cast<size_t>(i)].get_token());
    }

    std::thread canceller([&sources] {
        for (size_t i = 0; i < sources.size(); i += 3)
            sources[i].request_stop();
    });
    bool halfDeleted = false;
    processUntil([&] {
        if (!halfDeleted && completionsGone >= jobCount / 4) {
            halfDeleted = true;
            for (int i = 1; i < ownerCount; i += 2) {
                ownerGone[static_cast<size_t>(i)] = true;
                delete owners[static_cast<size_t>(i)];
            }
        }
        return completionsGone == jobCount;
    });
    canceller.join();

    EXPECT_FALSE(offMain);
    for (int i = 0; i < jobCount; ++i) {
        const bool kept = !ownerGone[static_cast<size_t>(i % ownerCount)];
        ASSERT_LE(delivered[static_cast<size_t>(i)], 1) << i;
        if (kept) {
            ASSERT_EQ(delivered[static_cast<size_t>(i)], 1) << i;
        }
    }
    for (int i = 0; i < ownerCount; i += 2) {
        EXPECT_EQ(owners[static_cast<size_t>(i)]->received, jobCount / ownerCount);
        delete owners[static_cast<size_t>(i)];
    }
}

struct TaskRecord {
    bool started = false;
    int resumptions = 0;
    int delivered = 0;
    bool offMain = false;
};

Task<void> backgroundThenOwner(QPointer<Recorder> owner, BackgroundRunner* runner, int seed, TaskRecord* record)
{
    record->started = true;
    auto job = [seed](std::stop_token token) { return busyWork(seed, token); };
    const int value = co_await inBackground(*runner, job);
    ++record->resumptions;
    record->offMain = !isMainThread();
    if (!owner)
        co_return;
    (void)value;
    ++owner->received;
    ++record->delivered;
}

// The same hand-off through tasks on the live loop, cancelled from another thread while their
// jobs run: each started task resumes exactly once, on the main thread, and touches no owner
// that is gone.
TEST(BackgroundHandOffTest, TasksResumeOnceWhateverRacesThem)
{
    constexpr int taskCount = 1000;
    constexpr int ownerCount = 20;
    LiveMainLoop loop;
    LiveBackgroundRunner runner(4);
    std::vector<Recorder*> owners;
    std::vector<bool> ownerGone(ownerCount, false);
    for (int i = 0; i < ownerCount; ++i)
        owners.push_back(new Recorder(i));
    std::vector<TaskRecord> records(taskCount);
    std::vector<TaskHandle> handles;
    for (int i = 0; i < taskCount; ++i) {
        handles.push_back(spawn(loop,
            backgroundThenOwner(QPointer<Recorder>(owners[static_cast<size_t>(i % ownerCount)]), &runner, i,
                &records[static_cast<size_t>(i)])));
    }
    std::thread canceller([&handles] {
        for (size_t i = 0; i < handles.size(); i += 2)
            handles[i].cancel();
    });
    bool halfDeleted = false;
    int finishedSeen = 0;
    processUntil([&] {
        finishedSeen = 0;
        for (const TaskHandle& handle : handles)
            finishedSeen += handle.isFinished() ? 1 : 0;
        if (!halfDeleted && finishedSeen >= taskCount / 4) {
            halfDeleted = true;
            for (int i = 1; i < ownerCount; i += 2) {
                ownerGone[static_cast<size_t>(i)] = true;
                delete owners[static_cast<size_t>(i)];
            }
        }
        return finishedSeen == taskCount;
    });
    canceller.join();

    for (int i = 0; i < taskCount; ++i) {
        const TaskRecord& record = records[static_cast<size_t>(i)];
        ASSERT_FALSE(record.offMain) << i;
        ASSERT_EQ(record.resumptions, record.started ? 1 : 0) << i;
        ASSERT_LE(record.delivered, record.resumptions) << i;
        if (!ownerGone[static_cast<size_t>(i % ownerCount)]) {
            ASSERT_EQ(record.delivered, record.resumptions) << i;
        }
    }
    for (int i = 0; i < ownerCount; i += 2)
        delete owners[static_cast<size_t>(i)];
}

// A large value handed over is freed on a worker, once, whichever thread ends up with the
// job's closure: the window's thread pays a move, not the freeing.
TEST(BackgroundHandOffTest, AValueHandedToAWorkerIsFreedThere)
{
    constexpr int kValues = 200;
    std::latch allFreed(kValues);
    struct Freed {
        std::latch* all = nullptr;
        std::atomic<int> count{0};
        std::atomic<bool> onMain{false};
    };
    // Counts its freeing only while it still owns something: a moved-from one owns nothing.
    struct Large {
        std::shared_ptr<Freed> freed;
        explicit Large(std::shared_ptr<Freed> f) : freed(std::move(f)) {}
        Large(Large&& other) noexcept : freed(std::move(other.freed)) {}
        Large& operator=(Large&&) = delete;
        ~Large()
        {
            if (!freed)
                return;
            if (isMainThread())
                freed->onMain = true;
            if (++freed->count == 1)
                freed->all->count_down();
        }
    };
    LiveBackgroundRunner runner(2);
    std::vector<std::shared_ptr<Freed>> all;
    for (int i = 0; i < kValues; ++i) {
        all.push_back(std::make_shared<Freed>());
        all.back()->all = &allFreed;
        freeOnWorker(runner, Large(all.back()));
    }
    // Nothing comes back to the window's thread: the workers alone finish it.
    allFreed.wait();
    for (const auto& freed : all) {
        EXPECT_EQ(freed->count, 1);
        EXPECT_FALSE(freed->onMain);
    }
}

} // namespace
} // namespace quillfern
