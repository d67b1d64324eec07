#include "services/ExpirationScheduler.h"

#include "platform/MainThread.h"
#include "platform/SystemWakeSource.h"

#include <QList>

#include <algorithm>
#include <cmath>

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

void ExpirationScheduler::start(Callback onExpiration)
{
    assertMainThread();
    onExpiration_ = std::move(onExpiration);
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
    const double clamped = seconds > 0.0 ? std::min(seconds, maximumWaitSeconds) : 0.0;
    return secondsToDuration(clamped);
}

void ExpirationScheduler::reschedule()
{
    assertMainThread();
    timerTask_.cancel();
    timerTask_ = TaskHandle();
    if (!onExpiration_ || expirations.isEmpty())
        return;
    Date earliest = expirations.cbegin()->second;
    for (const auto& [id, date] : expirations)
        earliest = std::min(earliest, date);
    const Duration wait = waitUntil(earliest, clock_.now());
    timerTask_ = spawn(loop_, timer(QPointer<ExpirationScheduler>(this), wait, onExpiration_));
}

Task<void> ExpirationScheduler::timer(QPointer<ExpirationScheduler> self, Duration wait, Callback callback)
{
    if (!co_await sleepFor(wait))
        co_return;
    if (!self)
        co_return;
    const std::stop_token token = co_await currentStopToken();
    if (token.stop_requested())
        co_return;
    self->timerTask_ = TaskHandle();
    if (!fireDue(self, self->clock_.now(), callback))
        co_return;
    self->reschedule();
}

bool ExpirationScheduler::fireDue(QPointer<ExpirationScheduler> self, Date date, const Callback& callback)
{
    QList<QUuid> due;
    for (const auto& [id, expiry] : self->expirations) {
        if (expiry <= date)
            due.append(id);
    }
    for (const QUuid& id : due) {
        if (!self)
            return false;
        self->expirations.remove(id);
        callback(id);
    }
    return static_cast<bool>(self);
}

void ExpirationScheduler::handleWake()
{
    assertMainThread();
    if (!onExpiration_)
        return;
    QPointer<ExpirationScheduler> self(this);
    const Callback callback = onExpiration_;
    if (!fireDue(self, clock_.now(), callback))
        return;
    reschedule();
}

} // namespace quillfern
