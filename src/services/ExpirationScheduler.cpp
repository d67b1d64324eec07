/*
 * Turns the dates in `expirations` into calls to the owner. start or startInBatches wraps the
 * owner's callback into one Delivery, and reschedule spawns a single timer task that sleeps until
 * the earliest date, capped by waitUntil. When the timer ends or the system wakes, fireDue
 * collects every id due at the clock's current time and hands them to the Delivery under a
 * Deferral, so the dates the callbacks change cause one reschedule, and then a reschedule arms the
 * next timer. The QPointer passed along lets each step stop when a callback destroyed the
 * scheduler.
 */
#include "services/ExpirationScheduler.h"

#include "platform/MainThread.h"
#include "platform/SystemWakeSource.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillfern {

ExpirationScheduler::ExpirationScheduler(MainLoop& loop, const Clock& clock, SystemWakeSource* wakeSource, QObject* parent)
    : QObject(parent)
    , loop_(loop)
    , clock_(clock)
    , wakeSource_(wakeSource)
{
    assertMainThread();
}

ExpirationScheduler::~ExpirationScheduler()
{
    assertMainThread();
    timerTask_.cancel();
    if (wakeConnection_)
        disconnect(wakeConnection_);
}

ExpirationScheduler::Deferral::Deferral(ExpirationScheduler& scheduler)
    : scheduler_(&scheduler)
{
    ++scheduler.deferrals_;
}

ExpirationScheduler::Deferral::~Deferral()
{
    // Only the last deferral to end acts, and only when a reschedule was asked for meanwhile; a
    // deferral outliving its scheduler does nothing.
    if (!scheduler_ || --scheduler_->deferrals_ > 0)
        return;
    if (std::exchange(scheduler_->rescheduleDeferred_, false))
        scheduler_->reschedule();
}

void ExpirationScheduler::start(Callback onExpiration)
{
    // Each id's date is removed just before its callback, and the loop stops once a callback
    // destroyed the scheduler, so the later ids are not delivered.
    startDelivering([callback = std::move(onExpiration)](const QPointer<ExpirationScheduler>& self, const QList<QUuid>& due) {
        for (const QUuid& id : due) {
            if (!self)
                return;
            self->expirations.remove(id);
            callback(id);
        }
    });
}

void ExpirationScheduler::startInBatches(BatchCallback onExpirations)
{
    startDelivering([callback = std::move(onExpirations)](const QPointer<ExpirationScheduler>& self, const QList<QUuid>& due) {
        for (const QUuid& id : due)
            self->expirations.remove(id);
        callback(due);
    });
}

void ExpirationScheduler::startDelivering(Delivery delivery)
{
    assertMainThread();
    delivery_ = std::move(delivery);
    // Connected only once, however often start is called; without a wake source only the timer
    // delivers.
    if (!wakeConnection_ && wakeSource_)
        wakeConnection_ = connect(wakeSource_, &SystemWakeSource::didWake, this, &ExpirationScheduler::handleWake);
    reschedule();
}

void ExpirationScheduler::removeExpiration(const QUuid& id)
{
    assertMainThread();
    if (expirations.remove(id) > 0)
        reschedule();
}

Duration ExpirationScheduler::waitUntil(Date earliest, Date now)
{
    // Clamped as seconds before it becomes a duration, so far dates cannot overflow; NaN waits 0.
    const double seconds = earliest.secondsSince(now);
    // For example, an earliest date 95 s away waits 30 s, and one 2 s in the past waits 0.
    const double clamped = seconds > 0.0 ? std::min(seconds, maximumWaitSeconds) : 0.0;
    return secondsToDuration(clamped);
}

void ExpirationScheduler::reschedule()
{
    assertMainThread();
    if (deferrals_ > 0) {
        rescheduleDeferred_ = true;
        return;
    }
    // The old timer is cancelled first so there is at most one; with no delivery or no dates none
    // is spawned.
    timerTask_.cancel();
    timerTask_ = TaskHandle();
    if (!delivery_ || expirations.isEmpty())
        return;
    // A full scan for the minimum, since the table keeps its entries in no order.
    Date earliest = expirations.cbegin()->second;
    for (const auto& [id, date] : expirations)
        earliest = std::min(earliest, date);
    const Duration wait = waitUntil(earliest, clock_.now());
    timerTask_ = spawn(loop_, timer(QPointer<ExpirationScheduler>(this), wait, delivery_));
}

Task<void> ExpirationScheduler::timer(QPointer<ExpirationScheduler> self, Duration wait, Delivery delivery)
{
    if (!co_await sleepFor(wait))
        co_return;
    if (!self)
        co_return;
    const std::stop_token token = co_await currentStopToken();
    if (token.stop_requested())
        co_return;
    // Cleared before delivering so that the reschedule a callback triggers cancels an empty handle
    // rather than this running task.
    self->timerTask_ = TaskHandle();
    if (!fireDue(self, self->clock_.now(), delivery))
        co_return;
    // Rescheduled even when nothing was due, as after a 30 s capped sleep, so the dates keep being
    // watched.
    self->reschedule();
}

bool ExpirationScheduler::fireDue(QPointer<ExpirationScheduler> self, Date date, const Delivery& delivery)
{
    QList<QUuid> due;
    for (const auto& [id, expiry] : self->expirations) {
        if (expiry <= date)
            due.append(id);
    }
    if (due.isEmpty())
        return true;
    {
        // The dates the callbacks set are looked at once, when they are all set.
        const Deferral deferral(*self);
        delivery(self, due);
    }
    return static_cast<bool>(self);
}

void ExpirationScheduler::handleWake()
{
    assertMainThread();
    if (!delivery_)
        return;
    QPointer<ExpirationScheduler> self(this);
    // A copy, so a callback that calls start again does not replace the function while it runs.
    const Delivery delivery = delivery_;
    if (!fireDue(self, clock_.now(), delivery))
        return;
    reschedule();
}

} // namespace quillfern
