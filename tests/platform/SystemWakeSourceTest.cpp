#include "platform/SystemWakeSource.h"

#include "support/PrivateBusPeers.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <memory>

namespace quillfern {
namespace {

QDBusMessage sleepSignal(const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    message.setArguments(arguments);
    return message;
}

// logind's part played on a bus of the test's own; each case sends one signal and counts the wakes
// once it has been handled.
TEST(SystemWakeSourceTest, OnlyTheLoginOwnersEndOfSleepWakes)
{
    struct Case {
        const char* name;
        bool fromOwner;
        QVariantList arguments;
        int wakes;
    };
    const Case cases[] = {
        {"owner, end of sleep", true, {false}, 1},
        {"owner, going to sleep", true, {true}, 0},
        {"another sender", false, {false}, 0},
        {"wrong signature", true, {QStringLiteral("false")}, 0},
        {"extra argument", true, {false, false}, 0},
        {"no argument", true, {}, 0},
    };
    PrivateBusPeers peers;
    QString error;
    ASSERT_TRUE(peers.start(&error)) << error.toStdString();
    QDBusConnection& login = peers.connect(QStringLiteral("quillfern-test-login"));
    QDBusConnection& stranger = peers.connect(QStringLiteral("quillfern-test-stranger"));
    QDBusConnection& receiver = peers.connect(QStringLiteral("quillfern-test-receiver"));
    ASSERT_TRUE(login.registerService(QStringLiteral("org.freedesktop.login1")));

    const auto source = std::make_unique<SystemWakeSource>(receiver);
    ASSERT_TRUE(source->isListening());
    int wakes = 0;
    QObject::connect(source.get(), &SystemWakeSource::didWake, [&wakes] { ++wakes; });
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(peers.deliver(c.fromOwner ? login : stranger, sleepSignal(c.arguments), receiver));
        expected += c.wakes;
        EXPECT_EQ(wakes, expected);
    }
}

TEST(SystemWakeSourceTest, WithoutABusItStaysSilent)
{
    SystemWakeSource source(QDBusConnection(QStringLiteral("quillfern-test-never-connected")));
    EXPECT_FALSE(source.isListening());
}

} // namespace
} // namespace quillfern
