/*
 * Checks that LiveAnnouncer raises an accessibility alert carrying the announced text, by running
 * this same test binary twice. The parent test starts a private session bus and an Xvfb server,
 * then re-runs the binary filtered to the child test, with a marker variable, the xcb platform and
 * accessibility forced on; each test skips itself in the wrong role. In the child, an exported
 * object answers the accessibility bus's address query, and a global update handler copies every
 * accessibility event into a vector. The assertions then read only the Alert events. The vector
 * pointer is set before the handler is installed and cleared after it is removed.
 */
#include "platform/Announcer.h"

#include "support/LastGuard.h"
#include "support/PrivateDBus.h"
#include "support/XvfbServer.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// Speaking needs a platform accessibility bridge, and Qt's only one on Linux is the X11
// platform's AT-SPI bridge. So the live check runs in a child process of this test binary on a
// private X server, with a private session bus on which the test plays the accessibility bus,
// and with accessibility switched on; an update handler stands in for the screen reader.

namespace quillfern {
namespace {

// Name of the environment variable that marks the child run: the parent sets it, and the two tests
// check it with opposite outcomes.
const char childMarker[] = "QUILLFERN_ANNOUNCER_CHILD";

// Answers where the accessibility bus is: the same private bus.
class AccessibilityBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public slots:
    // Hands back the session bus address, so the bridge, asking where the accessibility bus is, is
    // sent to the same private bus.
    QString GetAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }
};

// Copies what an update carried, taken inside the handler so the assertions never depend on the
// event outliving the call.
struct RaisedEvent {
    QAccessible::Event type;
    QString name;
    QAccessible::Role role;
    QObject* object;
};

// Where recordUpdate writes; while it is null, events are dropped, so updates outside the child
// test are ignored.
std::vector<RaisedEvent>* raised = nullptr;

// Update handler for every accessibility event; an event with no accessible interface is still
// kept, with an empty name and NoRole.
void recordUpdate(QAccessibleEvent* event)
{
    if (!raised)
        return;
    QAccessibleInterface* accessible = event->accessibleInterface();
    raised->push_back(RaisedEvent{event->type(), accessible ? accessible->text(QAccessible::Name) : QString(),
        accessible ? accessible->role() : QAccessible::NoRole, event->object()});
}

// Keeps only Alert events, in order, so the counts and back() below ignore focus and other
// updates.
std::vector<RaisedEvent> alertsIn(const std::vector<RaisedEvent>& events)
{
    std::vector<RaisedEvent> result;
    for (const RaisedEvent& event : events) {
        if (event.type == QAccessible::Alert)
            result.push_back(event);
    }
    return result;
}

// Runs in the child only.
TEST(LiveAnnouncerChild, RaisesAlertsNamedByTheText)
{
    if (!qEnvironmentVariableIsSet(childMarker))
        GTEST_SKIP() << "runs inside LiveAnnouncerTest";
    AccessibilityBus bus;
    QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());
    // The path and service name match what the bridge queries for the accessibility bus; without
    // them accessibility never switches on.
    ASSERT_TRUE(session.registerObject(QStringLiteral("/org/a11y/bus"), &bus, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(session.registerService(QStringLiteral("org.a11y.Bus")));
    std::vector<RaisedEvent> events;
    raised = &events;
    QAccessible::installUpdateHandler(recordUpdate);
    // Accessibility comes on asynchronously once the bridge reaches the bus, so the loop polls in
    // 50 ms slices until it is active or the guard runs out.
    QDeadlineTimer deadline(testing::kLastGuardMs);
    while (!QAccessible::isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(QAccessible::isActive()) << "accessibility did not switch on";

    LiveAnnouncer announcer;
    QWidget widget;
    // A plain sentence, a string that looks like markup and must arrive verbatim, and a lone space
    // that must not be dropped.
    const QString texts[] = {QStringLiteral("Screenshot kept."), QStringLiteral("<b>not markup</b>"), QStringLiteral(" ")};
    size_t count = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        announcer.announce(text, AnnouncementPriority::high, &widget);
        const auto alerts = alertsIn(events);
        // count rises by one per text, so each announce adds exactly one alert: after the second
        // text there are 2.
        ASSERT_EQ(alerts.size(), ++count);
        EXPECT_EQ(alerts.back().name, text);
        EXPECT_EQ(alerts.back().role, QAccessible::AlertMessage);
        ASSERT_NE(alerts.back().object, nullptr);
        EXPECT_EQ(alerts.back().object->parent(), &widget);
    }
    // The announcing object is reused rather than piling up.
    EXPECT_EQ(widget.children().size(), 1);

    // A low priority and the application as owner still raise an alert, and its object is parented
    // to qApp.
    announcer.announce(QStringLiteral("Screenshot copied."), AnnouncementPriority::low, qApp);
    const auto alerts = alertsIn(events);
    ASSERT_EQ(alerts.size(), count + 1);
    EXPECT_EQ(alerts.back().name, QStringLiteral("Screenshot copied."));
    EXPECT_EQ(alerts.back().object->parent(), qApp);

    QAccessible::installUpdateHandler(nullptr);
    raised = nullptr;
}

TEST(LiveAnnouncerTest, RaisesAnAlertForAssistiveTechnology)
{
    if (qEnvironmentVariableIsSet(childMarker))
        GTEST_SKIP() << "already the child";
    PrivateDBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();

    XvfbServer xServer;
    ASSERT_TRUE(xServer.isRunning()) << xServer.failure().toStdString();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xServer.display()));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Forces the bridge on without a running screen reader asking for it.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LiveAnnouncerChild.*")});
    ASSERT_TRUE(child.waitForStarted(testing::kLastGuardMs));
    const bool finished = child.waitForFinished(testing::kChildRunGuardMs);
    const QString output = QString::fromUtf8(child.readAll());
    // Stopped right after the child ends, before any assertion can return early.
    xServer.stop();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 alone would also come from a child that skipped, so the output must show one
    // passed test and no skipped one.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
}

} // namespace
} // namespace quillfern

#include "AnnouncerTest.moc"
