// The expiry timer's cost per look at its dates: a reschedule plus a firing pass over every
// pending date. It must grow linearly with the number of dates and keep one timer whatever the
// count, so 10,000 dates may cost at most 12 times what 1,000 do, measured in one run.

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/SystemWakeSource.h"
#include "services/ExpirationScheduler.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QUuid>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <functional>

namespace {

using namespace quillfern;

// Keeps what is posted and scheduled, and drops it all at the end of each pass: the dates
// measured here never come due.
class HoldingLoop final : public MainLoop {
public:
    void post(std::function<void()> fn) override { posts_.push_back(std::move(fn)); }
    TimerHandle after(Duration, std::function<void()> fn) override
    {
        timers_.push_back(std::move(fn));
        const size_t index = timers_.size() - 1;
        return TimerHandle([this, index] { timers_[index] = nullptr; });
    }
    // Runs the posts (a spawned task's first step sleeps on a timer), then drops everything.
    void settle()
    {
        while (!posts_.empty()) {
            auto fn = std::move(posts_.front());
            posts_.pop_front();
            fn();
        }
    }
    size_t liveTimers() const
    {
        size_t count = 0;
        for (const auto& fn : timers_)
            count += fn ? 1 : 0;
        return count;
    }

private:
    std::deque<std::function<void()>> posts_;
    std::deque<std::function<void()>> timers_;
};

void reschedulePlusFiringPass(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    LiveClock clock;
    HoldingLoop loop;
    SystemWakeSource wake(QDBusConnection(QStringLiteral("quillfern-bench-no-bus")));
    ExpirationScheduler scheduler(loop, clock, &wake);
    const Date base = clock.now().addingSeconds(3600.0);
    for (int i = 0; i < count; ++i)
        scheduler.expirations.insert(QUuid::createUuid(), base.addingSeconds(i));
    int fired = 0;
    scheduler.start([&fired](const QUuid&) { ++fired; });
    loop.settle();
    for (auto _ : state) {
        scheduler.reschedule();
        // A wake fires what is due (nothing here, after a look at every date) and reschedules.
        emit wake.didWake();
        loop.settle();
    }
    if (fired != 0 || loop.liveTimers() != 1)
        state.SkipWithError("expected no expiry and exactly one live timer");
    state.SetComplexityN(count);
}
BENCHMARK(reschedulePlusFiringPass)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv,
                              {{"reschedulePlusFiringPass/1000", "reschedulePlusFiringPass/10000", 12.0}},
                              RatioReporter::Time::real);
}
