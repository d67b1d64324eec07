#pragma once

#include "support/LastGuard.h"
#include "support/PrivateDBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QDBusMessage;

namespace quillfern {

// Runs the event loop until `done` holds, for at most `milliseconds`; false when time ran out, so
// a lost message fails a test instead of hanging it.
bool waitUntil(const std::function<bool()>& done, int milliseconds = testing::kLastGuardMs);

// Returns once the bus has handled every request `connection` made before, match rules included: a
// bus handles one connection's messages in order, and this waits for the answer to one sent after.
bool settleMatchRules(QDBusConnection& connection);

// Counts the marker signals a connection has received.
class BusMarkerSink : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    void mark() { ++count; }
};

// Named connections of one test to a private bus, playing the services and the listener, and a
// way to know that a listener has handled what a peer sent.
class PrivateBusPeers {
public:
    PrivateBusPeers() = default;
    ~PrivateBusPeers();
    PrivateBusPeers(const PrivateBusPeers&) = delete;
    PrivateBusPeers& operator=(const PrivateBusPeers&) = delete;

    // Starts the bus; on failure returns false with a reason in `error`.
    bool start(QString* error);
    // A new connection to the bus under `name`, alive until this object goes.
    QDBusConnection& connect(const QString& name);

    // Sends `message` from `from`, then a marker, and returns once `to` has received the marker:
    // a bus delivers one sender's messages in order, so `to` has handled `message` by then. The
    // match rules of `to` (its listeners' and the marker's) are in place on the bus before either is
    // sent, or the bus would drop them. False when sending failed or the marker never arrived.
    bool deliver(QDBusConnection& from, const QDBusMessage& message, QDBusConnection& to);

private:
    PrivateDBus bus_;
    std::vector<std::unique_ptr<QDBusConnection>> connections_;
    QStringList names_;
    std::vector<std::pair<QString, std::unique_ptr<BusMarkerSink>>> sinks_;
};

} // namespace quillfern
