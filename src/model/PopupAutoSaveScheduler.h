#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/Task.h"

#include <QHash>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillfern {

// The popup's auto-dismiss timer: one countdown per screenshot id, counted down four times a second
// on the main thread. A countdown holds while the model's pause test says so, every countdown holds
// while the system pause is on, and a run-out id is removed before the model hears of it. Main
// thread only.
class PopupAutoSaveScheduler final {
public:
    using PauseTest = std::function<bool(const QUuid&)>;
    using TimeoutHandler = std::function<void(const QUuid&)>;

    PopupAutoSaveScheduler(MainLoop& loop, const Clock& clock);
    ~PopupAutoSaveScheduler();
    PopupAutoSaveScheduler(const PopupAutoSaveScheduler&) = delete;
    PopupAutoSaveScheduler& operator=(const PopupAutoSaveScheduler&) = delete;

    // Stores the model's pause test and timeout handler, restarts ticking with them.
    void configure(std::function<bool(const QUuid&)> isPaused, std::function<void(const QUuid&)> onTimeout);
    // Drops every countdown and stops ticking.
    void cancelAll();
    // Starts ticking when nothing ticks yet, the system pause is off, countdowns exist and both
    // handlers are set; otherwise nothing.
    void start();

    bool isSystemPaused() const { return systemPaused_; }
    // Pausing stops ticking; resuming forgets the paused time and ticks again. The same value again
    // does nothing.
    void setSystemPaused(bool paused);

    // Arms (or re-arms with the full time) the countdown of `id`.
    void schedule(const QUuid& id, double seconds);
    // Removes the countdown of `id`; ticking stops when none is left.
    void cancel(const QUuid& id);

    bool hasTask() const;
    // Seconds left for `id`, none when it has no countdown.
    std::optional<double> remaining(const QUuid& id) const;

    // Longest stretch one tick may count, however late it comes.
    static constexpr double maximumTickSeconds = 0.5;
    static constexpr double tickSeconds = 0.25;

private:
    struct Countdown {
        double remaining = 0;
        Date lastTick;
    };
    using Anchor = std::shared_ptr<PopupAutoSaveScheduler*>;

    // The ticking task, with the handlers as they were when it started.
    static Task<void> run(std::weak_ptr<PopupAutoSaveScheduler*> weakSelf, PauseTest isPaused, TimeoutHandler onTimeout);
    void stopTask();
    // Counts the time since each countdown's last tick; false when the scheduler went away in a
    // timeout handler.
    bool tick(Date now, const PauseTest& isPaused, const TimeoutHandler& onTimeout);

    MainLoop& loop_;
    const Clock& clock_;
    QHash<QUuid, Countdown> countdowns_;
    TaskHandle task_;
    PauseTest isPaused_;
    TimeoutHandler onTimeout_;
    bool systemPaused_ = false;
    // Points at this scheduler until it is destroyed, then at nothing. The running task holds it
    // weakly, so that a task outliving the scheduler ends quietly.
    Anchor self_;
};

} // namespace quillfern
