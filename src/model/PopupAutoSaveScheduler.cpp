#include "model/PopupAutoSaveScheduler.h"

#include "platform/MainThread.h"

#include <QList>

#include <algorithm>

namespace quillfern {

PopupAutoSaveScheduler::PopupAutoSaveScheduler(MainLoop& loop, const Clock& clock)
    : loop_(loop)
    , clock_(clock)
    , self_(std::make_shared<PopupAutoSaveScheduler*>(this))
{
    assertMainThread();
}

PopupAutoSaveScheduler::~PopupAutoSaveScheduler()
{
    assertMainThread();
    task_.cancel();
    // A tick may be running (this is the timeout handler's doing) and holds the anchor: it must
    // see that the scheduler is gone.
    *self_ = nullptr;
}

void PopupAutoSaveScheduler::configure(std::function<bool(const QUuid&)> isPaused,
                                       std::function<void(const QUuid&)> onTimeout)
{
    assertMainThread();
    isPaused_ = std::move(isPaused);
    onTimeout_ = std::move(onTimeout);
    // A task running with the old handlers must not call them again.
    stopTask();
    start();
}

void PopupAutoSaveScheduler::cancelAll()
{
    assertMainThread();
    countdowns_.clear();
    stopTask();
}

void PopupAutoSaveScheduler::start()
{
    assertMainThread();
    if (task_.isValid() || systemPaused_ || countdowns_.isEmpty() || !isPaused_ || !onTimeout_)
        return;
    task_ = spawn(loop_, run(self_, isPaused_, onTimeout_));
}

void PopupAutoSaveScheduler::setSystemPaused(bool paused)
{
    assertMainThread();
    if (paused == systemPaused_)
        return;
    systemPaused_ = paused;
    if (paused) {
        stopTask();
        return;
    }
    // The paused time is dropped, not counted at the next tick.
    const Date now = clock_.now();
    for (Countdown& countdown : countdowns_)
        countdown.lastTick = now;
    start();
}

void PopupAutoSaveScheduler::schedule(const QUuid& id, double seconds)
{
    assertMainThread();
    countdowns_.insert(id, Countdown{seconds, clock_.now()});
    start();
}

void PopupAutoSaveScheduler::cancel(const QUuid& id)
{
    assertMainThread();
    countdowns_.remove(id);
    if (countdowns_.isEmpty())
        stopTask();
}

bool PopupAutoSaveScheduler::hasTask() const
{
    assertMainThread();
    return task_.isValid();
}

std::optional<double> PopupAutoSaveScheduler::remaining(const QUuid& id) const
{
    assertMainThread();
    const auto it = countdowns_.constFind(id);
    if (it == countdowns_.cend())
        return std::nullopt;
    return it->remaining;
}

void PopupAutoSaveScheduler::stopTask()
{
    task_.cancel();
    task_ = TaskHandle();
}

Task<void> PopupAutoSaveScheduler::run(std::weak_ptr<PopupAutoSaveScheduler*> weakSelf, PauseTest isPaused,
                                       TimeoutHandler onTimeout)
{
    const std::stop_token token = co_await currentStopToken();
    while (!token.stop_requested()) {
        if (!co_await sleepFor(secondsToDuration(tickSeconds)))
            co_return;
        const Anchor anchor = weakSelf.lock();
        if (!anchor || !*anchor || token.stop_requested())
            co_return;
        PopupAutoSaveScheduler* self = *anchor;
        if (!self->tick(self->clock_.now(), isPaused, onTimeout))
            co_return;
        if (self->countdowns_.isEmpty() && !token.stop_requested()) {
            self->task_ = TaskHandle();
            co_return;
        }
    }
}

bool PopupAutoSaveScheduler::tick(Date now, const PauseTest& isPaused, const TimeoutHandler& onTimeout)
{
    const Anchor alive = self_;
    const QList<QUuid> ids = countdowns_.keys();
    for (const QUuid& id : ids) {
        // An earlier timeout of this pass may have removed it.
        if (!countdowns_.contains(id))
            continue;
        const bool counts = !systemPaused_ && !isPaused(id);
        // Looked up after the pause test, which is the model's code.
        const auto it = countdowns_.find(id);
        if (it == countdowns_.end())
            continue;
        if (counts) {
            // A clock set back counts nothing; a late tick (a blocked main thread, a clock set
            // forward) counts at most half a second.
            const double since = now.secondsSince(it->lastTick);
            it->remaining -= since > 0 ? std::min(since, maximumTickSeconds) : 0.0;
        }
        it->lastTick = now;
        if (it->remaining <= 0) {
            countdowns_.erase(it);
            onTimeout(id);
            if (!*alive)
                return false;
        }
    }
    return true;
}

} // namespace quillfern
