#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <map>

namespace quillfern::testing {

// Posts run on the Qt event loop (so real sockets make progress), timers only when the test
// advances the clock.
class QtLoopWithManualTimers final : public MainLoop, public Clock {
public:
    void post(std::function<void()> fn) override
    {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    }

    TimerHandle after(Duration delay, std::function<void()> fn) override
    {
        const auto id = nextId_++;
        timers_.emplace(id, Timer{monotonic_ + std::max(delay, Duration::zero()), std::move(fn)});
        return TimerHandle([this, id] { timers_.erase(id); });
    }

    Date now() const override { return wall_; }
    MonotonicTime monotonicNow() const override { return monotonic_; }

    void advance(Duration by)
    {
        monotonic_ += by;
        wall_ = wall_.addingSeconds(std::chrono::duration<double>(by).count());
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->second.due <= monotonic_) {
                auto fn = std::move(it->second.fn);
                it = timers_.erase(it);
                fn();
            } else {
                ++it;
            }
        }
    }

    std::size_t pendingTimers() const { return timers_.size(); }

    Date wall_ = Date{800000000.0};

private:
    struct Timer {
        MonotonicTime due;
        std::function<void()> fn;
    };
    MonotonicTime monotonic_{};
    std::map<int, Timer> timers_;
    int nextId_ = 0;
};

// Runs work at once on the calling thread; its completion is posted like the live runner's.
class ImmediateRunner final : public BackgroundRunner {
public:
    explicit ImmediateRunner(MainLoop& loop)
        : loop_(loop)
    {
    }
    void submit(Work work, std::stop_token token) override { loop_.post(work(token)); }

private:
    MainLoop& loop_;
};

// Processes Qt events until `done` holds. The time bound only keeps a broken test from hanging;
// nothing in the tests waits on it.
template <typename Predicate>
bool processEventsUntil(Predicate done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace quillfern::testing
