/*
 * Turns desktop D-Bus signals and Qt's application state into SystemEvents' signals. The
 * constructor watches the screen saver on the session bus and logind's shutdown signal on the
 * system bus, then starts an asynchronous session lookup: GetSessionByPID, then GetSession with
 * XDG_SESSION_ID if that fails, and on success the session's Lock, Unlock and PropertiesChanged.
 * Each match that connects is recorded in matches_ so the destructor disconnects exactly those.
 * Each slot checks the signature, the path where one is named, and that the sender owns the
 * service name before emitting. sessionLookupFinished follows once the lookup chain ends, with or
 * without a session.
 */
#include "platform/SystemEvents.h"

#include "platform/DBusSignalSender.h"
#include "platform/LogindNames.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

#include <unistd.h>

namespace quillfern {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString freedesktopScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString gnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString activeChanged = QStringLiteral("ActiveChanged");

// The process-wide instance made by shared() and deleted by the post routine below.
SystemEvents* sharedEvents = nullptr;

void destroySharedEvents()
{
    delete sharedEvents;
    sharedEvents = nullptr;
}

// A connection by a name that is never opened, so isConnected() is false and no match or lookup is
// attempted.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("quillfern-no-bus"));
}

// The Boolean under `key` of a PropertiesChanged dictionary, none when absent or of another type.
std::optional<bool> booleanProperty(const QVariantMap& changed, const QString& key)
{
    const auto it = changed.constFind(key);
    // A value of any other type yields none instead of being coerced by toBool().
    if (it == changed.cend() || it->metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}
} // namespace

SystemEvents::SystemEvents(QObject* parent)
    : SystemEvents(noBus(), noBus(), parent)
{
}

SystemEvents::SystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent)
    , systemBus_(std::move(systemBus))
    , sessionBus_(std::move(sessionBus))
{
    assertMainThread();
    watchApplicationState();
    // Both names are watched: some desktops offer only one, GNOME both (with the same meaning).
    // No path is named, since desktops publish the interface under different paths.
    for (const QString& service : {freedesktopScreenSaver, gnomeScreenSaver})
        listen({false, service, QString(), service, activeChanged, SLOT(screenSaverActiveChanged(QDBusMessage))});
    listen({true, logind::service, logind::managerPath, logind::managerInterface, QStringLiteral("PrepareForShutdown"),
            SLOT(prepareForShutdown(QDBusMessage))});
    // Started last, after the fixed matches are in place.
    lookUpSession();
}

SystemEvents::~SystemEvents()
{
    // Only matches that connected were recorded, and each is taken down with the same arguments
    // and slot it was made with.
    for (const Match& match : std::as_const(matches_)) {
        QDBusConnection& bus = match.onSystemBus ? systemBus_ : sessionBus_;
        bus.disconnect(match.service, match.path, match.interface, match.name, this, match.slot);
    }
}

SystemEvents& SystemEvents::shared()
{
    assertMainThread();
    if (!sharedEvents) {
        sharedEvents = new SystemEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        // Deletes the instance when the QCoreApplication is destroyed.
        qAddPostRoutine(destroySharedEvents);
    }
    return *sharedEvents;
}

void SystemEvents::watchApplicationState()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication, applicationDidBecomeActive is never emitted.
    if (!application)
        return;
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            emit applicationDidBecomeActive();
    });
}

void SystemEvents::listen(const Match& match)
{
    QDBusConnection& bus = match.onSystemBus ? systemBus_ : sessionBus_;
    // Recorded only when the connection succeeded, so the destructor never disconnects a match
    // that was not made.
    if (bus.isConnected() && bus.connect(match.service, match.path, match.interface, match.name, this, match.slot))
        matches_.append(match);
}

void SystemEvents::lookUpSession()
{
    if (!systemBus_.isConnected()) {
        // With no system bus this runs inside the constructor, before any caller could have
        // connected to sessionLookupFinished.
        finishLookup();
        return;
    }
    // Cast so the pid is sent as an unsigned 32-bit D-Bus value.
    askLogind(QStringLiteral("GetSessionByPID"), QVariant::fromValue(static_cast<quint32>(getpid())),
              &SystemEvents::lookUpSessionFromEnvironment);
}

void SystemEvents::lookUpSessionFromEnvironment()
{
    // A process started outside a login session (a service, a terminal multiplexer) can still know
    // the session it belongs to from its environment.
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (sessionId.isEmpty()) {
        finishLookup();
        return;
    }
    askLogind(QStringLiteral("GetSession"), sessionId, &SystemEvents::finishLookup);
}

// Asked without waiting: start-up goes on while logind answers, and a slow or missing logind only
// means that session and lock events never arrive.
void SystemEvents::askLogind(const QString& method, const QVariant& argument, void (SystemEvents::*onFailure)())
{
    QDBusMessage call = QDBusMessage::createMethodCall(logind::service, logind::managerPath, logind::managerInterface, method);
    call.setArguments({argument});
    // Parented to this, and the lambda's context is this, so no reply is handled after the object
    // is gone.
    auto* watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, onFailure](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // An empty path counts as failure. A failed GetSessionByPID falls through to the
        // environment; a failed GetSession ends the lookup with sessionPath_ still empty.
        if (reply.isError() || reply.value().path().isEmpty()) {
            (this->*onFailure)();
            return;
        }
        listenToSession(reply.value().path());
        finishLookup();
    });
}

void SystemEvents::listenToSession(const QString& path)
{
    // Stored first because the session slots accept only signals whose path equals it.
    sessionPath_ = path;
    listen({true, logind::service, path, logind::sessionInterface, QStringLiteral("Lock"), SLOT(sessionLock(QDBusMessage))});
    listen({true, logind::service, path, logind::sessionInterface, QStringLiteral("Unlock"), SLOT(sessionUnlock(QDBusMessage))});
    listen({true, logind::service, path, propertiesInterface, QStringLiteral("PropertiesChanged"),
            SLOT(sessionPropertiesChanged(QDBusMessage))});
}

void SystemEvents::finishLookup()
{
    emit sessionLookupFinished();
}

bool SystemEvents::isFromOwner(const QDBusMessage& message, bool onSystemBus, const QString& service) const
{
    return isSignalFromServiceOwner(onSystemBus ? systemBus_ : sessionBus_, message, service);
}

void SystemEvents::screenSaverActiveChanged(const QDBusMessage& message)
{
    // ActiveChanged carries exactly one Boolean; anything else is dropped.
    if (message.signature() != QLatin1String("b") || message.arguments().size() != 1)
        return;
    // The match names no path, so the interface tells which name must own the sender.
    const QString service = message.interface();
    if (service != freedesktopScreenSaver && service != gnomeScreenSaver)
        return;
    if (!isFromOwner(message, false, service))
        return;
    if (message.arguments().front().toBool())
        emit screensDidSleep();
    else
        emit screensDidWake();
}

void SystemEvents::sessionLock(const QDBusMessage& message)
{
    // Lock and Unlock carry no arguments, hence the empty signature.
    if (message.signature().isEmpty() && message.path() == sessionPath_ && isFromOwner(message, true, logind::service))
        emit screenIsLocked();
}

void SystemEvents::sessionUnlock(const QDBusMessage& message)
{
    if (message.signature().isEmpty() && message.path() == sessionPath_ && isFromOwner(message, true, logind::service))
        emit screenIsUnlocked();
}

void SystemEvents::sessionPropertiesChanged(const QDBusMessage& message)
{
    // Interface name, changed properties, invalidated names; only changes to the session
    // interface's own properties count.
    if (message.signature() != QLatin1String("sa{sv}as") || message.path() != sessionPath_)
        return;
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != logind::sessionInterface)
        return;
    if (!isFromOwner(message, true, logind::service))
        return;
    // The dictionary arrives as a QDBusArgument and must be demarshalled.
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    // Active and LockedHint can arrive in one message; each emits on its own, Active first.
    if (const auto active = booleanProperty(changed, QStringLiteral("Active"))) {
        if (*active)
            emit sessionDidBecomeActive();
        else
            emit sessionDidResignActive();
    }
    if (const auto locked = booleanProperty(changed, QStringLiteral("LockedHint"))) {
        if (*locked)
            emit screenIsLocked();
        else
            emit screenIsUnlocked();
    }
}

void SystemEvents::prepareForShutdown(const QDBusMessage& message)
{
    // logind sends false when a shutdown that was announced is called off; nothing to do then.
    if (message.signature() != QLatin1String("b") || message.path() != logind::managerPath)
        return;
    // The sender is checked before the argument is read.
    if (!isFromOwner(message, true, logind::service) || !message.arguments().front().toBool())
        return;
    emit systemWillPowerOff();
}

} // namespace quillfern
