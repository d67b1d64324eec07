#pragma once

#include <QString>

class QDBusConnection;
class QDBusMessage;

namespace quillfern {

// True when `message` is a signal sent by the current owner of the well-known name `service` on
// `connection`. The bus routes by owner already when the match names the service; asking again
// keeps a stray sender out whatever the match rules did. Blocks for one short call to the bus.
bool isSignalFromServiceOwner(const QDBusConnection& connection, const QDBusMessage& message, const QString& service);

} // namespace quillfern
