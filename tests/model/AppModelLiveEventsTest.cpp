/*
 * Drives the started model with signals delivered over a private bus, checking how the popup's
 * auto-save countdown and the model's flags react. SetUp runs the bus fixture first and makes the
 * manager's by-pid lookup answer with the session path. It then builds the SystemEvents listener
 * and a SystemWakeSource on the receiving connection and hands both to the harness. Only after
 * that does it start the model with one pending record and popup auto-save on, so a countdown is
 * armed before any test runs. Each test sends signals from either the login connection or the
 * stranger connection and reads the results back through the model.
 */
#include "model/AppModel.h"

#include "platform/LogindNames.h"
#include "platform/SystemEvents.h"
#include "platform/SystemWakeSource.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/SystemEventsBus.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

// The session path the fake manager hands out; Lock and Unlock signals only reach the listener
// when sent on this path.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_7");

QDBusMessage screenSaverActive(bool active)
{
    return busSignal(QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                     QStringLiteral("ActiveChanged"), {active});
}

// The model on live system events and a live wake source, both listening on a private bus where
// the test plays logind and the screen saver.
class AppModelLiveEventsTest : public SystemEventsBus {
protected:
    void SetUp() override
    {
        SystemEventsBus::SetUp();
        // The bus, the manager and the receiver come from the base fixture, so nothing below can
        // run once its setup has failed.
        if (HasFatalFailure())
            return;
        manager.byPid = sessionPath;
        events = listen();
        ASSERT_EQ(events->sessionPath(), sessionPath);
        wake = std::make_unique<SystemWakeSource>(*receiver);

        h.systemEvents = events.get();
        h.wakeSource = wake.get();
        h.records.writeRecords({RecordBuilder().id(id)});
        h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
        model = &h.start();
        // Precondition for every test: a countdown must exist for the record, or a paused state
        // would prove nothing.
        ASSERT_TRUE(model->popupAutoSaveScheduler().remaining(id));
    }

    // Returns whether the message reached the receiving connection; each test asserts this so that
    // a lost signal isn't mistaken for an ignored one.
    bool send(QDBusConnection& from, const QDBusMessage& message) { return peers.deliver(from, message, *receiver); }
    bool paused() { return model->popupAutoSaveScheduler().isSystemPaused(); }

    std::unique_ptr<SystemEvents> events;
    std::unique_ptr<SystemWakeSource> wake;
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    AppModel* model = nullptr;
};

TEST_F(AppModelLiveEventsTest, TheScreenSaverPausesTheCountdownAndOnlyItsOwnerCounts)
{
    // The same ActiveChanged signal from a connection other than the screen saver's owner is
    // ignored.
    ASSERT_TRUE(send(*stranger, screenSaverActive(true)));
    EXPECT_FALSE(paused());

    ASSERT_TRUE(send(*login, screenSaverActive(true)));
    EXPECT_TRUE(paused());
    EXPECT_TRUE(model->screensAsleep());

    // The stranger's false cannot end the pause either; only the owner's own false lifts it.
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
    // PrepareForSleep with false is the end of sleep; it schedules a reconciliation task rather
    // than running one in place.
    ASSERT_TRUE(send(*login, busSignal(logind::managerPath, logind::managerInterface, QStringLiteral("PrepareForSleep"),
                                       {false})));
    EXPECT_TRUE(model->reconcileTask());
    // Settling runs the reconciliation to its end, after which the model clears the task.
    h.settle();
    EXPECT_FALSE(model->reconcileTask());
}

} // namespace
} // namespace quillfern
