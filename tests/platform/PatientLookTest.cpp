// A look at a share that answers every request, slowly, is slow and not silent: the patience
// runs out only when none of the look's requests has answered for all of it. The look runs on a
// thread of its own, one request at a time as the test lets it; time is the manual loop's.

#include "platform/PatientLook.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"

#include <QObject>

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore>
#include <thread>

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// Runs each look on a thread of its own; its answer reaches the main thread when the test
// delivers it, as a worker's result would.
class ThreadRunner final : public BackgroundRunner {
public:
    void submit(Work work, std::stop_token token) override
    {
        thread_ = std::jthread([this, work = std::move(work), token] {
            Completion completion = work(token);
            const std::lock_guard lock(mutex_);
            done_ = std::move(completion);
        });
    }
    void deliver()
    {
        thread_.join();
        const std::lock_guard lock(mutex_);
        if (done_)
            std::exchange(done_, {})();
    }

private:
    std::jthread thread_;
    std::mutex mutex_;
    Completion done_;
};

// A look of `requests` requests, each answering when the test says.
struct SteppedLook {
    std::counting_semaphore<16> answer{0};
    std::binary_semaphore answered{0};
    // Lets the next request answer, and waits until the look has counted it.
    void step()
    {
        answer.release();
        answered.acquire();
    }
    std::function<int()> look(int requests)
    {
        return [this, requests] {
            for (int i = 0; i < requests; ++i) {
                answer.acquire();
                LookProgress::note();
                answered.release();
            }
            return requests;
        };
    }
};

TEST(PatientLookTest, ALookWhoseRequestsAnswerSlowlyIsNeverSilentAndOneWhoseRequestsStopIs)
{
    struct Case {
        const char* name;
        // How long each of the look's four requests takes to answer.
        Duration perRequest;
        // How many requests answer before the server stops; 4: it never stops.
        int answeredBeforeStop;
        // When the look counts as silent, from its start; none: never.
        std::optional<Duration> silentAfter;
    };
    const Case cases[] = {
        {"a share that answers each request in a second", 1s, 4, std::nullopt},
        {"a share that answers each request in 2.9 s", 2900ms, 4, std::nullopt},
        {"a server that has stopped", 1s, 0, 3s},
        // Noticed within two patiences: the first finds an answer in it.
        {"a server that stopped after the first request", 1s, 1, 6s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ManualMainLoop loop{clock};
        ThreadRunner runner;
        QObject owner;
        SteppedLook stepped;
        PatientLook<int> patient(loop, runner, &owner, 3s);
        int silences = 0;
        std::optional<int> answer;

        patient.ask(stepped.look(4), [&](int given) { answer = given; }, [&] { ++silences; });
        Duration elapsed = 0s;
        for (int request = 0; request < c.answeredBeforeStop; ++request) {
            if (request > 0) {
                loop.advance(c.perRequest);
                elapsed += c.perRequest;
            }
            stepped.step();
        }
        if (c.silentAfter) {
            loop.advance(*c.silentAfter - elapsed - 1ms);
            EXPECT_EQ(silences, 0) << "silent too early";
            loop.advance(1ms);
        }
        EXPECT_EQ(silences, c.silentAfter ? 1 : 0);
        EXPECT_EQ(patient.isSilent(), c.silentAfter.has_value());
        // The server answers at last: the answer is used either way.
        for (int left = 4 - c.answeredBeforeStop; left > 0; --left)
            stepped.step();
        runner.deliver();
        loop.runUntilIdle();
        EXPECT_EQ(answer, 4);
        EXPECT_FALSE(patient.isLooking());
    }
}

} // namespace
} // namespace quillfern
