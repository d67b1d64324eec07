/*
 * Tests SystemEvents, which turns session-bus signals from screen savers and logind into Qt
 * signals. The SystemEventsBus fixture supplies a fake login manager, peers that deliver a message
 * as if sent by the login owner or by a stranger, and listen(), which gives a SystemEvents on that
 * bus. Each test counts the emitted signals by name with countSignals. The cases cover which
 * messages produce which signals, how the session path is found by process id or by
 * XDG_SESSION_ID, what happens with no bus, and the application-active signal.
 */
#include "platform/SystemEvents.h"

#include "support/SystemEventsBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillfern {
namespace {

// The session path the fake manager answers with in the first test; messages on any other path
// must be ignored.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// The argument's type is left to the caller, so a case can send a bool or a string.
QDBusMessage saverActive(const QString& path, const QString& interface, const QVariant& active)
{
    return busSignal(path, interface, QStringLiteral("ActiveChanged"), {active});
}

// The arguments are the interface name, the changed properties and an empty list of invalidated
// ones, as the D-Bus Properties interface sends them.
QDBusMessage sessionProperties(const QString& interface, const QVariantMap& changed)
{
    return busSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                  {interface, changed, QStringList()});
}

// true means a shutdown is starting, false that it was called off.
QDBusMessage shutdown(bool starting)
{
    return busSignal(logind::managerPath, logind::managerInterface, QStringLiteral("PrepareForShutdown"), {starting});
}

// How often each signal of a SystemEvents was emitted, by name.
QMap<QString, int>* countSignals(SystemEvents& events)
{
    // The map is deleted when events is destroyed, so the returned pointer is usable only while
    // events lives.
    auto* counts = new QMap<QString, int>;
    QObject::connect(&events, &QObject::destroyed, [counts] { delete counts; });
    // A name gets an entry only once its signal fires, so an empty map means nothing fired, and
    // comparing with an expected map also catches extra signals.
    const auto count = [&events, counts](auto signal, const char* name) {
        QObject::connect(&events, signal, [counts, name] { ++(*counts)[QString::fromLatin1(name)]; });
    };
    count(&SystemEvents::applicationDidBecomeActive, "applicationDidBecomeActive");
    count(&SystemEvents::screensDidSleep, "screensDidSleep");
    count(&SystemEvents::screensDidWake, "screensDidWake");
    count(&SystemEvents::sessionDidResignActive, "sessionDidResignActive");
    count(&SystemEvents::sessionDidBecomeActive, "sessionDidBecomeActive");
    count(&SystemEvents::screenIsLocked, "screenIsLocked");
    count(&SystemEvents::screenIsUnlocked, "screenIsUnlocked");
    count(&SystemEvents::systemWillPowerOff, "systemWillPowerOff");
    return counts;
}

using SystemEventsBusTest = SystemEventsBus;

TEST_F(SystemEventsBusTest, EachSignalOfTheOwnersArrivesOnceAndNothingElseCounts)
{
    struct Case {
        const char* name;
        bool fromOwner;
        QDBusMessage message;
        QMap<QString, int> emitted;
    };
    const QString freedesktopPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    // The owner's well-formed signals come first, then messages that must emit nothing: from a
    // stranger, with a wrong argument type or count, for another session or for another interface.
    const Case cases[] = {
        {"screen saver on", true, saverActive(freedesktopPath, freedesktopSaver, true), {{"screensDidSleep", 1}}},
        {"screen saver off", true, saverActive(QStringLiteral("/ScreenSaver"), freedesktopSaver, false),
         {{"screensDidWake", 1}}},
        {"GNOME's screen saver on", true, saverActive(QStringLiteral("/org/gnome/ScreenSaver"), gnomeSaver, true),
         {{"screensDidSleep", 1}}},
        {"GNOME's screen saver off", true, saverActive(QStringLiteral("/org/gnome/ScreenSaver"), gnomeSaver, false),
         {{"screensDidWake", 1}}},
        {"lock", true, busSignal(sessionPath, sessionInterface, QStringLiteral("Lock"), {}), {{"screenIsLocked", 1}}},
        {"unlock", true, busSignal(sessionPath, sessionInterface, QStringLiteral("Unlock"), {}), {{"screenIsUnlocked", 1}}},
        {"session inactive", true, sessionProperties(sessionInterface, {{"Active", false}}),
         {{"sessionDidResignActive", 1}}},
        {"session active", true, sessionProperties(sessionInterface, {{"Active", true}}),
         {{"sessionDidBecomeActive", 1}}},
        {"locked hint", true, sessionProperties(sessionInterface, {{"LockedHint", true}}), {{"screenIsLocked", 1}}},
        {"unlocked hint", true, sessionProperties(sessionInterface, {{"LockedHint", false}}), {{"screenIsUnlocked", 1}}},
        {"both at once", true, sessionProperties(sessionInterface, {{"Active", false}, {"LockedHint", true}}),
         {{"sessionDidResignActive", 1}, {"screenIsLocked", 1}}},
        {"other properties", true, sessionProperties(sessionInterface, {{"IdleHint", true}}), {}},
        {"shutdown", true, shutdown(true), {{"systemWillPowerOff", 1}}},
        {"shutdown called off", true, shutdown(false), {}},

        {"screen saver from another sender", false, saverActive(freedesktopPath, freedesktopSaver, true), {}},
        {"GNOME's from another sender", false, saverActive(QStringLiteral("/org/gnome/ScreenSaver"), gnomeSaver, true),
         {}},
        {"shutdown from another sender", false, shutdown(true), {}},
        {"shutdown as text", true, busSignal(logind::managerPath, logind::managerInterface,
                                              QStringLiteral("PrepareForShutdown"), {QStringLiteral("true")}), {}},
        {"lock from another sender", false, busSignal(sessionPath, sessionInterface, QStringLiteral("Lock"), {}), {}},
        {"properties from another sender", false, sessionProperties(sessionInterface, {{"LockedHint", true}}), {}},
        {"screen saver as text", true, saverActive(freedesktopPath, freedesktopSaver, QStringLiteral("true")), {}},
        {"screen saver without argument", true,
         busSignal(freedesktopPath, freedesktopSaver, QStringLiteral("ActiveChanged"), {}), {}},
        {"lock with an argument", true, busSignal(sessionPath, sessionInterface, QStringLiteral("Lock"), {true}), {}},
        {"lock of another session", true,
         busSignal(QStringLiteral("/org/freedesktop/login1/session/c9"), sessionInterface, QStringLiteral("Lock"), {}), {}},
        {"properties of another interface", true,
         sessionProperties(QStringLiteral("org.freedesktop.login1.Seat"), {{"Active", false}}), {}},
        {"active as text", true, sessionProperties(sessionInterface, {{"Active", QStringLiteral("false")}}), {}},
        {"properties without their lists", true,
         busSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                {sessionInterface}),
         {}},
    };
    // The manager answers the lookup by process id with sessionPath, and it must be asked exactly
    // once, with this process's id.
    manager.byPid = sessionPath;
    const auto events = listen();
    EXPECT_EQ(events->sessionPath(), sessionPath);
    ASSERT_EQ(manager.askedPids.size(), 1);
    EXPECT_EQ(manager.askedPids.front(), static_cast<quint32>(QCoreApplication::applicationPid()));
    QMap<QString, int>* counts = countSignals(*events);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the map holds only that case's emissions.
        counts->clear();
        ASSERT_TRUE(peers.deliver(c.fromOwner ? *login : *stranger, c.message, *receiver));
        EXPECT_EQ(*counts, c.emitted);
    }
}

// A process outside any login session finds its session through XDG_SESSION_ID; with neither,
// session and lock events never arrive and the lookup still finishes.
TEST_F(SystemEventsBusTest, SessionFallsBackToTheEnvironmentAndMayBeMissing)
{
    // Saved so the variable can be restored at the end for the tests after this one.
    const QByteArray savedId = qgetenv("XDG_SESSION_ID");
    const bool hadId = qEnvironmentVariableIsSet("XDG_SESSION_ID");
    const QString fallbackPath = QStringLiteral("/org/freedesktop/login1/session/c7");
    // Only the id c7 is known to the manager, so c8 and an unset variable both leave the session
    // path empty.
    manager.byId.insert(QStringLiteral("c7"), fallbackPath);
    struct Case {
        const char* name;
        const char* sessionId;
        QString path;
    };
    const Case cases[] = {
        {"from the environment", "c7", fallbackPath},
        {"unknown session id", "c8", QString()},
        {"no session id", nullptr, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sessionId)
            qputenv("XDG_SESSION_ID", c.sessionId);
        else
            qunsetenv("XDG_SESSION_ID");
        // A new SystemEvents for each case, so each one looks up its session with that case's
        // environment.
        const auto events = listen();
        EXPECT_EQ(events->sessionPath(), c.path);
        QMap<QString, int>* counts = countSignals(*events);
        ASSERT_TRUE(peers.deliver(*login, busSignal(fallbackPath, sessionInterface, QStringLiteral("Lock"), {}), *receiver));
        // A lock on the fallback path counts only when that path was found.
        EXPECT_EQ(counts->value("screenIsLocked"), c.path.isEmpty() ? 0 : 1);
    }
    // Put back as it was, set or unset.
    if (hadId)
        qputenv("XDG_SESSION_ID", savedId);
    else
        qunsetenv("XDG_SESSION_ID");
}

TEST(SystemEventsTest, WithoutABusNothingArrivesAndNothingFails)
{
    // A connection under a name that was never opened, so it is not connected; a SystemEvents made
    // on it and a default-made one must both end up with an empty session path and no signals.
    const QDBusConnection never(QStringLiteral("quillfern-test-never-connected"));
    std::unique_ptr<SystemEvents> made[] = {std::make_unique<SystemEvents>(),
                                            std::make_unique<SystemEvents>(never, never)};
    for (const auto& events : made) {
        EXPECT_TRUE(events->sessionPath().isEmpty());
        QMap<QString, int>* counts = countSignals(*events);
        // Queued events get a chance to arrive before the counts are read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(counts->isEmpty());
    }
}

// The application coming to the front is the application's own state turning active. The state is
// announced by hand: the offscreen platform does not change it when windows come and go.
TEST(SystemEventsTest, ApplicationBecomingActiveIsAnnounced)
{
    // The state changes are emitted by hand, and only the change to ApplicationActive may count.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(application);
    SystemEvents events;
    QMap<QString, int>* counts = countSignals(events);
    for (const Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationActive})
        emit application->applicationStateChanged(state);
    EXPECT_EQ(*counts, (QMap<QString, int>{{"applicationDidBecomeActive", 1}}));
}

} // namespace
} // namespace quillfern

