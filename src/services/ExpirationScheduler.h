#pragma once

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Task.h"
#include "services/ExpiryTable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

namespace quillfern {

class SystemWakeSource;

// The timer behind Temporary screenshots: keeps an expiry date per screenshot id and calls its
// owner for the ids whose date has come, once for each or once for all that came due together.
// One timer task at a time, sleeping at most 30 s on the monotonic clock, and a look at the dates
// after every system wake, so an expiry is delivered at most about 30 s late even when the wall
// clock jumps or the computer slept through it. Everything runs on the main thread.
class ExpirationScheduler final : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QUuid&)>;
    using BatchCallback = std::function<void(const QList<QUuid>&)>;

    // Holds the reschedules back while many dates change in one go (thousands of screenshots
    // decided or expired together): those asked for meanwhile become one when the last deferral
    // ends, instead of a look at every date and a new timer for each.
    class Deferral {
    public:
        explicit Deferral(ExpirationScheduler& scheduler);
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;

    private:
        QPointer<ExpirationScheduler> scheduler_;
    };

    static constexpr double maximumWaitSeconds = 30.0;

    // `clock` is the model's own clock, the one its expiry dates are set and checked by.
    ExpirationScheduler(MainLoop& loop, const Clock& clock, SystemWakeSource* wakeSource, QObject* parent = nullptr);
    // Cancels the timer task and stops listening for wake; pending dates are dropped.
    ~ExpirationScheduler() override;

    // The pending expiry date of each id. The owner writes it directly and then calls reschedule().
    ExpiryTable expirations;

    // Stores the callback (replacing an earlier one), listens for wake the first time, reschedules.
    // It is called once for each due id, right after that id's date was removed.
    void start(Callback onExpiration);
    // The same, with a callback called once for all the ids that came due together, after every
    // one of their dates was removed.
    void startInBatches(BatchCallback onExpirations);
    // Removes the id's date; reschedules only when one was stored.
    void removeExpiration(const QUuid& id);
    // Replaces the single timer by one that wakes at the earliest date, at most 30 s from now.
    void reschedule();

    bool hasTimerTask() const { return timerTask_.isValid(); }
    bool isStarted() const { return static_cast<bool>(delivery_); }

    // The wait before the timer looks again: `earliest - now` in seconds, clamped to [0, 30].
    static Duration waitUntil(Date earliest, Date now);

private:
    // Hands the owner the ids due, removing their dates as its callback expects.
    using Delivery = std::function<void(const QPointer<ExpirationScheduler>&, const QList<QUuid>&)>;
    void startDelivering(Delivery delivery);
    static Task<void> timer(QPointer<ExpirationScheduler> self, Duration wait, Delivery delivery);
    // Delivers every id due at `date`; the list is fixed first. Returns false when the scheduler
    // went away during a callback.
    static bool fireDue(QPointer<ExpirationScheduler> self, Date date, const Delivery& delivery);
    void handleWake();

    MainLoop& loop_;
    const Clock& clock_;
    QPointer<SystemWakeSource> wakeSource_;
    Delivery delivery_;
    int deferrals_ = 0;
    bool rescheduleDeferred_ = false;
    TaskHandle timerTask_;
    QMetaObject::Connection wakeConnection_;
};

} // namespace quillfern
