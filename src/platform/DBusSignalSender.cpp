/*
 * Checks a signal's sender by asking the bus, synchronously, who owns the well-known name now and
 * comparing that with the message's unique sender name.
 */
#include "platform/DBusSignalSender.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace quillfern {

bool isSignalFromServiceOwner(const QDBusConnection& connection, const QDBusMessage& message, const QString& service)
{
    if (message.type() != QDBusMessage::SignalMessage)
        return false;
    QDBusConnectionInterface* bus = connection.interface();
    if (!bus)
        return false;
    const QDBusReply<QString> owner = bus->serviceOwner(service);
    return owner.isValid() && owner.value() == message.service();
}

} // namespace quillfern
