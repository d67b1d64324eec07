#pragma once

#include "platform/MainLoop.h"
#include "platform/MainThreadTurn.h"
#include "platform/MainThreadWaker.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillfern {

// The main loop on Qt's event loop. Posted work crosses threads in this loop's own
// mutex-guarded queue; the poster wakes the main thread with a wake that carries no data.
// Timers are precise single-shot QTimers. Posted work runs in turns of `kMainThreadTurn`, in the
// order posted. Create and destroy it on the main thread, after the application object and
// before it goes. `now` times the turns.
class LiveMainLoop final : public MainLoop {
public:
    explicit LiveMainLoop(SteadyNow now = &std::chrono::steady_clock::now);
    ~LiveMainLoop() override;
    LiveMainLoop(const LiveMainLoop&) = delete;
    LiveMainLoop& operator=(const LiveMainLoop&) = delete;

    // The process's loop, made on first use (main thread) and destroyed with the application object.
    static LiveMainLoop& shared();

    void post(std::function<void()> fn) override;
    TimerHandle after(Duration delay, std::function<void()> fn) override;

    // Delays as the timer takes them: whole milliseconds, rounded up, within [0, INT_MAX].
    static int timerMilliseconds(Duration delay);

private:
    struct Queue {
        std::mutex mutex;
        std::deque<std::function<void()>> pending;
        bool wakePosted = false;
        bool closed = false;
    };

    void drain();

    SteadyNow now_;
    std::shared_ptr<Queue> queue_;
    QObject* context_;
    std::unique_ptr<MainThreadWaker> waker_;
};

} // namespace quillfern
