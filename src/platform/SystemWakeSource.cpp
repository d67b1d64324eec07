#include "platform/SystemWakeSource.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace quillfern {

namespace {
const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sleepSignal = QStringLiteral("PrepareForSleep");

SystemWakeSource* sharedSource = nullptr;

void destroySharedSource()
{
    delete sharedSource;
    sharedSource = nullptr;
}
} // namespace

SystemWakeSource::SystemWakeSource(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection))
{
    assertMainThread();
    if (connection_.isConnected())
        listening_ = connection_.connect(loginService, loginPath, loginInterface, sleepSignal, this,
            SLOT(prepareForSleep(QDBusMessage)));
}

SystemWakeSource::~SystemWakeSource()
{
    if (listening_)
        connection_.disconnect(loginService, loginPath, loginInterface, sleepSignal, this,
            SLOT(prepareForSleep(QDBusMessage)));
}

SystemWakeSource& SystemWakeSource::shared()
{
    assertMainThread();
    if (!sharedSource) {
        sharedSource = new SystemWakeSource(QDBusConnection::systemBus());
        qAddPostRoutine(destroySharedSource);
    }
    return *sharedSource;
}

void SystemWakeSource::prepareForSleep(const QDBusMessage& message)
{
    if (message.type() != QDBusMessage::SignalMessage || message.signature() != QLatin1String("b"))
        return;
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 1 || arguments.front().toBool())
        return;
    // The bus already routes by the name's owner; checking again keeps a stray sender out
    // whatever the match rules did.
    QDBusConnectionInterface* bus = connection_.interface();
    if (!bus)
        return;
    const QDBusReply<QString> owner = bus->serviceOwner(loginService);
    if (!owner.isValid() || owner.value() != message.service())
        return;
    emit didWake();
}

} // namespace quillfern
