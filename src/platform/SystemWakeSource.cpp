/*
 * Emits didWake when logind's PrepareForSleep(false) reports that the system has resumed, ignoring
 * the going-to-sleep call and any message not from the current owner of logind's name. The
 * constructor subscribes only on a connected bus and records success in listening_, which the
 * destructor checks before disconnecting. shared() builds one instance on the system bus, on the
 * main thread, deleted by a post routine.
 */
#include "platform/SystemWakeSource.h"

#include "platform/DBusSignalSender.h"
#include "platform/LogindNames.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDBusMessage>

namespace quillfern {

namespace {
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
        listening_ = connection_.connect(logind::service, logind::managerPath, logind::managerInterface, sleepSignal, this,
            SLOT(prepareForSleep(QDBusMessage)));
}

SystemWakeSource::~SystemWakeSource()
{
    if (listening_)
        connection_.disconnect(logind::service, logind::managerPath, logind::managerInterface, sleepSignal, this,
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
    if (message.signature() != QLatin1String("b"))
        return;
    const QVariantList arguments = message.arguments();
    // True announces sleep, which is not reported; only the resume goes on.
    if (arguments.size() != 1 || arguments.front().toBool())
        return;
    if (!isSignalFromServiceOwner(connection_, message, logind::service))
        return;
    emit didWake();
}

} // namespace quillfern
