#include "platform/SystemWakeSource.h"

#include "support/PrivateDBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillfern {
namespace {

const QString loginName = QStringLiteral("org.freedesktop.login1");
const QString markerInterface = QStringLiteral("org.quillfern.Test");

// Counts marker signals: once the marker sent after a signal has arrived, that signal has been
// handled too, since a connection hands its messages on in order.
class MarkerSink : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    void mark() { ++count; }
};

// logind's part played on a bus of the test's own.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(bus.start(&error)) << error.toStdString();
        address = bus.address();
        login = connect(QStringLiteral("quillfern-test-login"));
        stranger = connect(QStringLiteral("quillfern-test-stranger"));
        receiver = connect(QStringLiteral("quillfern-test-receiver"));
        ASSERT_TRUE(login->registerService(loginName));
    }

    void TearDown() override
    {
        source.reset();
        for (const QString& name : connectionNames)
            QDBusConnection::disconnectFromBus(name);
    }

    std::unique_ptr<QDBusConnection> connect(const QString& name)
    {
        connectionNames.append(name);
        auto connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
        EXPECT_TRUE(connection->isConnected()) << name.toStdString();
        return connection;
    }

    static QDBusMessage sleepSignal(const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        message.setArguments(arguments);
        return message;
    }

    // Sends on `from` and waits until the bus has routed it: a call on the same connection is
    // answered only after the bus has handled what was sent before it.
    static void sendAndSettle(QDBusConnection& from, const QDBusMessage& message)
    {
        ASSERT_TRUE(from.send(message));
        ASSERT_TRUE(from.interface()->isServiceRegistered(loginName).isValid());
    }

    PrivateDBus bus;
    QString address;
    QStringList connectionNames;
    std::unique_ptr<QDBusConnection> login;
    std::unique_ptr<QDBusConnection> stranger;
    std::unique_ptr<QDBusConnection> receiver;
    std::unique_ptr<SystemWakeSource> source;
};

// Waits for the bus, bounded so a lost message fails the test instead of hanging it.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Each case sends one signal, then a marker; when the marker arrives the wakes are counted.
TEST_F(PrivateBusTest, OnlyTheLoginOwnersEndOfSleepWakes)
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
    source = std::make_unique<SystemWakeSource>(*receiver);
    ASSERT_TRUE(source->isListening());
    int wakes = 0;
    QObject::connect(source.get(), &SystemWakeSource::didWake, [&wakes] { ++wakes; });
    MarkerSink sink;
    ASSERT_TRUE(receiver->connect(QString(), QStringLiteral("/marker"), markerInterface, QStringLiteral("Marker"),
        &sink, SLOT(mark())));
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendAndSettle(c.fromOwner ? *login : *stranger, sleepSignal(c.arguments));
        expected += c.wakes;
        ASSERT_TRUE(login->send(QDBusMessage::createSignal(QStringLiteral("/marker"), markerInterface, QStringLiteral("Marker"))));
        const int marked = sink.count + 1;
        ASSERT_TRUE(waitUntil([&] { return sink.count >= marked; })) << "the marker did not arrive";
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

#include "SystemWakeSourceTest.moc"
