/*
 * Helpers for tests on a private D-Bus. waitUntil turns the event loop until a condition holds or
 * a deadline passes. settleMatchRules makes a blocking round trip to the bus, so the bus has
 * handled everything the connection sent before it. PrivateBusPeers owns the bus, its named
 * connections and one marker sink per receiving connection. deliver uses all of these to wait
 * until a receiver has handled a message.
 */
#include "support/PrivateBusPeers.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace quillfern {

namespace {
const QString markerPath = QStringLiteral("/org/quillfern/Test/marker");
const QString markerInterface = QStringLiteral("org.quillfern.Test");
const QString markerName = QStringLiteral("Marker");
} // namespace

bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    // The 50 ms tick wakes the blocking processEvents call, so `done` and the deadline are checked
    // again even when no other event arrives.
    tick.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool settleMatchRules(QDBusConnection& connection)
{
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetId")), QDBus::Block, testing::kLastGuardMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

PrivateBusPeers::~PrivateBusPeers()
{
    sinks_.clear();
    connections_.clear();
    for (const QString& name : std::as_const(names_))
        QDBusConnection::disconnectFromBus(name);
}

bool PrivateBusPeers::start(QString* error)
{
    return bus_.start(error);
}

QDBusConnection& PrivateBusPeers::connect(const QString& name)
{
    names_.append(name);
    connections_.push_back(std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), name)));
    return *connections_.back();
}

bool PrivateBusPeers::deliver(QDBusConnection& from, const QDBusMessage& message, QDBusConnection& to)
{
    BusMarkerSink* sink = nullptr;
    // Sinks are found by connection name, so the marker slot is connected only on the first
    // delivery to a given connection.
    for (const auto& [name, existing] : sinks_) {
        if (name == to.name())
            sink = existing.get();
    }
    if (!sink) {
        sinks_.emplace_back(to.name(), std::make_unique<BusMarkerSink>());
        sink = sinks_.back().second.get();
        if (!to.connect(QString(), markerPath, markerInterface, markerName, sink, SLOT(mark())))
            return false;
    }
    if (!settleMatchRules(to))
        return false;
    // The target is taken before sending, so an earlier marker cannot end the wait. For example, a
    // count of 2 waits for 3.
    const int expected = sink->count + 1;
    if (!from.send(message) || !from.send(QDBusMessage::createSignal(markerPath, markerInterface, markerName)))
        return false;
    return waitUntil([sink, expected] { return sink->count >= expected; });
}

} // namespace quillfern
