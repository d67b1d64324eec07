#pragma once

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Task.h"
#include "services/ExpiryTable.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

namespace quillfern {

class SystemWakeSource;

// The timer behind Temporary screenshots: keeps an expiry date per screenshot id and calls its
// owner once for each id whose date has come. One timer task at a time, sleeping at most 30 s on
// the monotonic clock, and a look at the dates after every system wake, so an expiry is delivered
// at most about 30 s late even when the wall clock jumps or the computer slept through it.
// Everything runs on the main thread.
class ExpirationScheduler final : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QUuid&)>;

    static constexpr double maximumWaitSeconds = 30.0;

    // `clock` is the model's own clock, the one its expiry dates are set and checked by.
    ExpirationScheduler(MainLoop& loop, const Clock& clock, SystemWakeSource* wakeSource, QObject* parent = nullptr);
    // Cancels the timer task and stops listening for wake; pending dates are dropped.
    ~ExpirationScheduler() override;

    // The pending expiry date of each id. The owner writes it directly and then calls reschedule().
    ExpiryTable expirations;

    // Stores the callback (replacing an earlier one), listens for wake the first time, reschedules.
    void start(Callback onExpiration);
    // Removes the id's date; reschedules only when one was stored.
    void removeExpiration(const QUuid& id);
    // Replaces the single timer by one that wakes at the earliest date, at most 30 s from now.
    void reschedule();

    bool hasTimerTask() const { return timerTask_.isValid(); }
    bool isStarted() const { return static_cast<bool>(onExpiration_); }

    // The wait before the timer looks again: `earliest - now` in seconds, clamped to [0, 30].
    static Duration waitUntil(Date earliest, Date now);

private:
    static Task<void> timer(QPointer<ExpirationScheduler> self, Duration wait, Callback callback);
    // Calls back every id due at `date`; the list is fixed first and each id is removed before
    // its callback. Returns false when the scheduler went away during a callback.
    static bool fireDue(QPointer<ExpirationScheduler> self, Date date, const Callback& callback);
    void handleWake();

    MainLoop& loop_;
    const Clock& clock_;
    QPointer<SystemWakeSource> wakeSource_;
    Callback onExpiration_;
    TaskHandle timerTask_;
    QMetaObject::Connection wakeConnection_;
};

} // namespace quillfern
