#include "platform/SerialWriter.h"

#include "support/DeferredRunner.h"
#include "support/ImagingThreadRunner.h"
#include "support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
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
                            return [this, value = state, fails = failure]() -> std::optional<QString> {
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
        // The worker has not started the first write: both are done here, with no wait.
        EXPECT_EQ(s.writer.finish(0ms, &failure), c.finish);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(s.written, (std::vector<int>{1, 2}));
        EXPECT_EQ(s.reportedRequests(), (std::vector<std::uint64_t>{1, 2}));

        // The worker's turn comes later and finds its write done.
        s.settle();
        EXPECT_EQ(s.written, (std::vector<int>{1, 2}));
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
        return [this]() -> std::optional<QString> {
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

} // namespace
} // namespace quillfern
