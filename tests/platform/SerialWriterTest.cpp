#include "platform/SerialWriter.h"

#include "support/DeferredRunner.h"
#include "support/ImagingThreadRunner.h"
#include "support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

// A file whose state is a number: each write appends the state it took; a failure is given per
// state.
struct Scene {
    ManualClock clock;
    ManualMainLoop loop{clock};
    DeferredRunner runner{loop};
    int state = 0;
    std::vector<int> written;
    std::optional<QString> failure;
    std::vector<SerialWriter::Outcome> outcomes;
    SerialWriter writer{runner,
                        [this]() -> SerialWriter::Write {
                            return [this, value = state, fails = failure](std::stop_token) -> std::optional<QString> {
                                written.push_back(value);
                                return fails;
                            };
                        },
                        [this](const SerialWriter::Outcome& outcome) { outcomes.push_back(outcome); }};

    void request(int value)
    {
        state = value;
        writer.request();
    }
    void settle()
    {
        do
            loop.runUntilIdle();
        while (runner.runAll() > 0);
    }
    std::vector<std::uint64_t> reportedRequests() const
    {
        std::vector<std::uint64_t> requests;
        for (const SerialWriter::Outcome& outcome : outcomes)
            requests.push_back(outcome.request);
        return requests;
    }
    std::vector<bool> abandoned() const
    {
        std::vector<bool> flags;
        for (const SerialWriter::Outcome& outcome : outcomes)
            flags.push_back(outcome.abandoned);
        return flags;
    }
};

TEST(SerialWriter, ABurstCostsTwoWritesInOrderAndTheLastStateLandsLast)
{
    Scene s;
    for (int value = 1; value <= 5; ++value)
        s.request(value);
    // One write is under way; the rest wait as one.
    EXPECT_EQ(s.runner.pendingCount(), 1);
    EXPECT_TRUE(s.writer.isBusy());

    s.settle();
    EXPECT_EQ(s.written, (std::vector<int>{1, 5}));
    EXPECT_EQ(s.reportedRequests(), (std::vector<std::uint64_t>{1, 5}));
    EXPECT_FALSE(s.writer.isBusy());

    // An idle writer starts the next request at once, with the state as it is then.
    s.request(6);
    s.settle();
    EXPECT_EQ(s.written, (std::vector<int>{1, 5, 6}));
}

TEST(SerialWriter, FinishWritesWhatWaitsHereAndReportsEachOutcomeOnce)
{
    struct Case {
        const char* name;
        std::optional<QString> failure;
        SerialWriter::Finish finish;
    };
    const Case cases[] = {
        {"written", std::nullopt, SerialWriter::Finish::written},
        {"failed", QStringLiteral("No space left on device"), SerialWriter::Finish::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        EXPECT_EQ(s.writer.finish(0ms), SerialWriter::Finish::idle);
        s.failure = c.failure;
        s.request(1);
        s.request(2);

        std::optional<QString> failure;
        // The worker has not started the first write: the newer state takes its place, and is
        // written here, with no wait; the older one is reported as given up, not failed.
        EXPECT_EQ(s.writer.finish(0ms, &failure), c.finish);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(s.written, (std::vector<int>{2}));
        EXPECT_EQ(s.reportedRequests(), (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(s.abandoned(), (std::vector<bool>{true, false}));
        EXPECT_FALSE(s.outcomes.front().failure);

        // The worker's turn comes later and finds its write done.
        s.settle();
        EXPECT_EQ(s.written, (std::vector<int>{2}));
        EXPECT_EQ(s.outcomes.size(), 2u);
        EXPECT_FALSE(s.writer.isBusy());
    }
}

// A write that runs on a worker until the test lets it end.
struct HeldWrite {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    std::atomic<int> writes{0};

    SerialWriter::Write write()
    {
        return [this](std::stop_token) -> std::optional<QString> {
            started = true;
            released.wait();
            ++writes;
            return std::nullopt;
        };
    }
    void waitUntilStarted() const
    {
        while (!started)
            std::this_thread::yield();
    }
};

TEST(SerialWriter, FinishWaitsForAWriteUnderWayOnAWorker)
{
    HeldWrite held;
    std::vector<SerialWriter::Outcome> outcomes;
    testing::ImagingThreadRunner runner;
    SerialWriter writer(runner, [&held] { return held.write(); },
                        [&outcomes](const SerialWriter::Outcome& outcome) { outcomes.push_back(outcome); });
    writer.request();
    held.waitUntilStarted();

    // Released only once finish() is waiting for it.
    std::thread releaser([&] {
        while (!writer.isWaitingForWorker())
            std::this_thread::yield();
        held.release.set_value();
    });
    EXPECT_EQ(writer.finish(std::chrono::hours(1)), SerialWriter::Finish::written);
    releaser.join();
    EXPECT_EQ(held.writes, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front().request, 1u);

    runner.waitUntilIdle();
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST(SerialWriter, FinishGivesUpOnAWorkerAtItsBoundAndTheOutcomeComesLater)
{
    HeldWrite held;
    std::vector<SerialWriter::Outcome> outcomes;
    testing::ImagingThreadRunner runner;
    SerialWriter writer(runner, [&held] { return held.write(); },
                        [&outcomes](const SerialWriter::Outcome& outcome) { outcomes.push_back(outcome); });
    writer.request();
    held.waitUntilStarted();

    EXPECT_EQ(writer.finish(0ms), SerialWriter::Finish::timedOut);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(writer.isBusy());

    held.release.set_value();
    runner.waitUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes.front().failure);
    EXPECT_FALSE(writer.isBusy());
}

// The bounded finish of a quit whose program lives on (a session checkpoint): the newer state's
// write, started by the finish itself, is still running at the bound; it reports once it ends, and
// the writer takes later requests as before.
TEST(SerialWriter, FinishWithinLeavesAWriteStillRunningToReportAndTheNextWritesFollow)
{
    HeldWrite held;
    Scene scene;
    int writes = 0;
    SerialWriter writer(scene.runner,
                        [&]() -> SerialWriter::Write {
                            // The first gives its place to the second; the second is held; the rest land.
                            if (++writes == 2)
                                return held.write();
                            return [](std::stop_token) -> std::optional<QString> { return std::nullopt; };
                        },
                        [&](const SerialWriter::Outcome& outcome) { scene.outcomes.push_back(outcome); });
    writer.request();
    writer.request();
    EXPECT_EQ(writer.finishWithin(100ms), SerialWriter::Finish::timedOut);

    held.release.set_value();
    while (held.writes == 0)
        std::this_thread::yield();
    scene.settle();
    EXPECT_FALSE(writer.isBusy());
    const std::uint64_t third = writer.request();
    scene.settle();
    EXPECT_FALSE(writer.isBusy());
    ASSERT_FALSE(scene.outcomes.empty());
    EXPECT_EQ(scene.outcomes.back().request, third);
    EXPECT_FALSE(scene.outcomes.back().failure);
}

// A write under way on a worker that stops when told to, as the record file's write does between
// its steps, and one that cannot stop and lands.
TEST(SerialWriter, FinishStopsAWriteUnderWayWhenANewerStateWaitsAndWritesOnlyTheNewer)
{
    struct Case {
        const char* name;
        bool stops;
        std::vector<int> written;
        bool firstAbandoned;
    };
    const Case cases[] = {
        {"stops", true, {2}, true},
        {"cannot stop", false, {1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable_any wake;
        bool let = false;
        std::vector<int> written;
        std::atomic<bool> started{false};
        const auto letGo = [&] {
            {
                const std::lock_guard lock(mutex);
                let = true;
            }
            wake.notify_all();
        };
        int state = 1;
        std::vector<SerialWriter::Outcome> outcomes;
        testing::ImagingThreadRunner runner;
        SerialWriter writer(
            runner,
            [&]() -> SerialWriter::Write {
                return [&, value = state](std::stop_token stop) -> std::optional<QString> {
                    std::unique_lock lock(mutex);
                    if (value == 1) {
                        started = true;
                        // Held until told to stop (if it can), or until the test lets it go.
                        if (c.stops) {
                            if (!wake.wait(lock, stop, [&] { return let; }))
                                return QStringLiteral("stopped");
                        } else {
                            wake.wait(lock, [&] { return let; });
                        }
                    }
                    written.push_back(value);
                    return std::nullopt;
                };
            },
            [&outcomes](const SerialWriter::Outcome& outcome) { outcomes.push_back(outcome); });
        writer.request();
        while (!started)
            std::this_thread::yield();
        state = 2;
        writer.request();

        std::thread releaser;
        if (!c.stops) {
            releaser = std::thread([&] {
                while (!writer.isWaitingForWorker())
                    std::this_thread::yield();
                letGo();
            });
        }
        // The bound only ends a write that never stops; the stopping one ends at once.
        EXPECT_EQ(writer.finish(std::chrono::minutes(1)), SerialWriter::Finish::written);
        if (releaser.joinable())
            releaser.join();
        {
            const std::lock_guard lock(mutex);
            EXPECT_EQ(written, c.written);
        }
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_EQ(outcomes[0].request, 1u);
        EXPECT_EQ(outcomes[0].abandoned, c.firstAbandoned);
        EXPECT_FALSE(outcomes[0].failure);
        EXPECT_EQ(outcomes[1].request, 2u);
        EXPECT_FALSE(outcomes[1].abandoned);
        EXPECT_FALSE(writer.isBusy());
        runner.waitUntilIdle();
        EXPECT_EQ(outcomes.size(), 2u);
    }
}

} // namespace
} // namespace quillfern
