#include "model/AppModel.h"

#include "platform/LogindNames.h"
#include "platform/SystemEvents.h"
#include "platform/SystemWakeSource.h"
#include "support/LoginManagerStandIn.h"
#include "support/ModelHarness.h"
#include "support/PrivateBusPeers.h"
#include "support/RecordBuilder.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_7");
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage busSignal(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    return message;
}

QDBusMessage screenSaverActive(bool active)
{
    return busSignal(QStringLiteral("/ScreenSaver"), screenSaver, QStringLiteral("ActiveChanged"), {active});
}

// The model on live system events and a live wake source, both listening on a private bus where
// the test plays logind and the screen saver.
class AppModelLiveEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(peers.start(&error)) << error.toStdString();
        login = &peers.connect(QStringLiteral("quillfern-test-login"));
        stranger = &peers.connect(QStringLiteral("quillfern-test-stranger"));
        receiver = &peers.connect(QStringLiteral("quillfern-test-receiver"));
        ASSERT_TRUE(login->registerService(logind::service));
        ASSERT_TRUE(login->registerService(screenSaver));
        manager.byPid = sessionPath;
        ASSERT_TRUE(login->registerObject(logind::managerPath, &manager, QDBusConnection::ExportAllSlots));

        events = std::make_unique<SystemEvents>(*receiver, *receiver);
        bool found = false;
        QObject::connect(events.get(), &SystemEvents::sessionLookupFinished, [&found] { found = true; });
        ASSERT_TRUE(waitUntil([&found] { return found; }));
        ASSERT_EQ(events->sessionPath(), sessionPath);
        wake = std::make_unique<SystemWakeSource>(*receiver);

        h.systemEvents = events.get();
        h.wakeSource = wake.get();
        h.records.writeRecords({RecordBuilder().id(id)});
        h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
        model = &h.start();
        ASSERT_TRUE(model->popupAutoSaveScheduler().remaining(id));
    }

    bool send(QDBusConnection& from, const QDBusMessage& message) { return peers.deliver(from, message, *receiver); }
    bool paused() { return model->popupAutoSaveScheduler().isSystemPaused(); }

    PrivateBusPeers peers;
    LoginManagerStandIn manager;
    QDBusConnection* login = nullptr;
    QDBusConnection* stranger = nullptr;
    QDBusConnection* receiver = nullptr;
    std::unique_ptr<SystemEvents> events;
    std::unique_ptr<SystemWakeSource> wake;
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    AppModel* model = nullptr;
};

TEST_F(AppModelLiveEventsTest, TheScreenSaverPausesTheCountdownAndOnlyItsOwnerCounts)
{
    ASSERT_TRUE(send(*stranger, screenSaverActive(true)));
    EXPECT_FALSE(paused());

    ASSERT_TRUE(send(*login, screenSaverActive(true)));
    EXPECT_TRUE(paused());
    EXPECT_TRUE(model->screensAsleep());

    ASSERT_TRUE(send(*stranger, screenSaverActive(false)));
    EXPECT_TRUE(paused());
    ASSERT_TRUE(send(*login, screenSaverActive(false)));
    EXPECT_FALSE(paused());
}

TEST_F(AppModelLiveEventsTest, TheSessionsLockPausesTheCountdown)
{
    ASSERT_TRUE(send(*login, busSignal(sessionPath, logind::sessionInterface, QStringLiteral("Lock"), {})));
    EXPECT_TRUE(model->sessionLocked());
    EXPECT_TRUE(paused());
    ASSERT_TRUE(send(*login, busSignal(sessionPath, logind::sessionInterface, QStringLiteral("Unlock"), {})));
    EXPECT_FALSE(paused());
}

TEST_F(AppModelLiveEventsTest, TheEndOfSleepRequestsAReconciliation)
{
    ASSERT_FALSE(model->reconcileTask());
    ASSERT_TRUE(send(*login, busSignal(logind::managerPath, logind::managerInterface, QStringLiteral("PrepareForSleep"),
                                       {false})));
    EXPECT_TRUE(model->reconcileTask());
    h.loop.runUntilIdle();
    EXPECT_FALSE(model->reconcileTask());
}

} // namespace
} // namespace quillfern
