/*
 * Tests SoftwareUpdater, which links a SoftwareUpdateModel to an update component made through a
 * factory and, where one is given, a main loop. The model's actions reach the component, and the
 * component's notices come back into the model and the activation policy. Notices sent from
 * another thread are posted to the manual loop and take effect only when the test turns it;
 * notices sent on the main thread take effect at once. UpdaterFixture wires a fake component, a
 * manual clock and loop, and a recording activation, so each test can check the order of posted
 * work, policy changes and component calls.
 */
#include "app/SoftwareUpdateModel.h"
#include "app/SoftwareUpdater.h"
#include "support/FakeSoftwareUpdateComponent.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/RecordingActivation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace quillfern {
namespace {

// An updater over a fake component on the manual loop, with the application's activation recorded.
struct UpdaterFixture {
    ManualClock clock;
    ManualMainLoop loop{clock};
    RecordingActivation activation;
    SoftwareUpdateModel model;
    FakeSoftwareUpdateComponentFactory components;
    // Declared last, so it is built after the model, loop and factory it is given and, by C++
    // member order, destroyed before them; tests that reset it early rely on the others still
    // being alive.
    std::unique_ptr<SoftwareUpdater> updater =
        std::make_unique<SoftwareUpdater>(model, loop, components.factory());

    // Dereferences whatever the factory last made; every test here calls it only after start() has
    // run.
    FakeSoftwareUpdateComponent& component() const { return *components.made; }
};

// Runs `fn` on a thread of its own and waits for it.
void onAnotherThread(const std::function<void()>& fn)
{
    // Joining before returning keeps the references captured by fn alive for the whole call;
    // anything the thread posts is still waiting on the manual loop afterwards.
    std::thread thread(fn);
    thread.join();
}

TEST(SoftwareUpdater, StartsOnceAndDeliversTheCurrentValues)
{
    UpdaterFixture f;
    f.components.canCheck = true;
    f.components.automatic = false;
    QSignalSpy automaticChanged(&f.model, &SoftwareUpdateModel::checksForUpdatesAutomaticallyChanged);

    f.updater->start();
    // A second start must not make a second component, as the count of 1 below checks.
    f.updater->start();

    EXPECT_EQ(f.components.count, 1);
    EXPECT_EQ(f.updater->observationCount(), 2);
    EXPECT_TRUE(f.model.canCheckForUpdates());
    EXPECT_FALSE(f.model.checksForUpdatesAutomatically());
    // The component reports false, and the spy counts no change, so the model already held false
    // and rewrote nothing.
    EXPECT_EQ(automaticChanged.count(), 0) << "an equal value writes nothing";
    EXPECT_TRUE(f.model.checkForUpdatesAction());
    EXPECT_TRUE(f.model.setChecksForUpdatesAutomaticallyAction());
}

TEST(SoftwareUpdater, WithoutAComponentItStartsAndNothingCanBeChecked)
{
    SoftwareUpdateModel model;
    SoftwareUpdater updater(model);
    updater.start();
    EXPECT_TRUE(updater.hasStarted());
    EXPECT_EQ(updater.controller(), nullptr);
    EXPECT_FALSE(model.canCheckForUpdates());
    EXPECT_FALSE(model.checkForUpdatesAction());
}

TEST(SoftwareUpdater, TheToggleReachesTheComponentAndItsOwnChangeComesBack)
{
    UpdaterFixture f;
    f.updater->start();
    ASSERT_TRUE(f.model.checksForUpdatesAutomatically());

    // The toggle action returns a callable taking the new value; it reaches the component on the
    // main thread at once, with no turn of the loop.
    f.model.setChecksForUpdatesAutomaticallyAction()(false);
    EXPECT_EQ(f.component().automaticSettings, 1);
    EXPECT_FALSE(f.model.checksForUpdatesAutomatically());

    // The component's own change, from another thread: taken in on the main loop's next turn.
    onAnotherThread([&] { f.component().changeAutomatic(true); });
    // Not yet: the change from the other thread is only posted, so the model keeps false until the
    // loop runs.
    EXPECT_FALSE(f.model.checksForUpdatesAutomatically());
    f.loop.runUntilIdle();
    EXPECT_TRUE(f.model.checksForUpdatesAutomatically());

    onAnotherThread([&] { f.component().changeCanCheck(false); });
    f.loop.runUntilIdle();
    EXPECT_FALSE(f.model.canCheckForUpdates());
}

TEST(SoftwareUpdater, ACheckByHandBorrowsThePolicyUntilTheInteractionEnds)
{
    struct Case {
        const char* name;
        // The component's notices for the check, sent from another thread.
        std::function<void(SoftwareUpdateComponent::Delegate&)> notices;
    };
    const Case cases[] = {
        {"an update shown",
         [](auto& d) {
             d.userInterfaceWillShowUpdate();
             d.userInterfaceWillEndInteraction();
         }},
        {"an alert shown",
         [](auto& d) {
             d.userInterfaceWillShowModalAlert();
             d.updaterDidAbortWithError();
             d.userInterfaceWillEndInteraction();
         }},
        {"nothing could be checked", [](auto& d) { d.userInterfaceWillEndInteraction(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterFixture f;
        f.updater->start();

        // The check is posted rather than run: the policy goes regular straight away, but the
        // component sees nothing until the loop turns.
        f.model.checkForUpdatesAction()();
        EXPECT_EQ(f.activation.calls, QStringList{QStringLiteral("regular")}) << "before the component is asked";
        EXPECT_EQ(f.component().checks, 0);
        // One turn runs the posted check: the component counts one check and the application is
        // activated after it became regular.
        f.loop.runOneTurn();
        EXPECT_EQ(f.component().checks, 1);
        EXPECT_EQ(f.activation.calls, (QStringList{QStringLiteral("regular"), QStringLiteral("activate")}));

        onAnotherThread([&] { c.notices(f.component().delegate); });
        // The notices came from another thread and are only posted, so the borrowed policy is
        // still in force.
        EXPECT_TRUE(f.updater->activationPolicy().raised()) << "nothing before the main loop's turn";
        // Running the posted notices ends the interaction, which gives the policy back, here to
        // accessory.
        f.loop.runUntilIdle();
        EXPECT_FALSE(f.updater->activationPolicy().raised());
        EXPECT_EQ(f.activation.current, ActivationPolicy::accessory);
    }
}

TEST(SoftwareUpdater, AlreadyRegularItBorrowsNothingAndGivesNothingBack)
{
    UpdaterFixture f;
    // Starting as regular, the check has nothing to borrow, so the end of the interaction must not
    // switch to accessory.
    f.activation.current = ActivationPolicy::regular;
    f.updater->start();
    f.model.checkForUpdatesAction()();
    f.loop.runUntilIdle();
    // Called on the main thread, so it takes effect without a turn of the loop.
    f.component().delegate.userInterfaceWillEndInteraction();
    EXPECT_EQ(f.activation.current, ActivationPolicy::regular);
    EXPECT_FALSE(f.activation.calls.contains(QStringLiteral("accessory")));
}

TEST(SoftwareUpdater, TheRelaunchNoticeMarksAnInstallUntilAnAbort)
{
    UpdaterFixture f;
    f.updater->start();
    SoftwareUpdateComponent::Delegate& delegate = f.component().delegate;

    delegate.updaterWillRelaunchApplication();
    EXPECT_TRUE(f.updater->isInstallingUpdate()) << "on the main thread at once";
    // An abort clears the install mark that the relaunch notice set.
    delegate.updaterDidAbortWithError();
    EXPECT_FALSE(f.updater->isInstallingUpdate());

    onAnotherThread([&] { delegate.updaterWillRelaunchApplication(); });
    EXPECT_FALSE(f.updater->isInstallingUpdate());
    f.loop.runUntilIdle();
    EXPECT_TRUE(f.updater->isInstallingUpdate());
}

TEST(SoftwareUpdater, WorkFromAnotherThreadIsDroppedOnceTheUpdaterIsGone)
{
    UpdaterFixture f;
    f.updater->start();
    SoftwareUpdateComponent::Delegate& delegate = f.component().delegate;
    int ran = 0;
    onAnotherThread([&] {
        delegate.updaterWillRelaunchApplication();
        f.updater->performOnMain([&ran] { ++ran; });
    });
    // Two posts wait: the relaunch notice and the performOnMain work.
    EXPECT_EQ(f.loop.pendingPostCount(), 2);
    // The updater goes while both posts are pending; running the loop afterwards must run neither,
    // so ran stays 0 and nothing touches the freed updater.
    f.updater.reset();
    f.loop.runUntilIdle();
    EXPECT_EQ(ran, 0);

    // And a check asked for just before the updater goes asks nothing.
    UpdaterFixture g;
    g.updater->start();
    // The check is posted and the updater is reset before the loop turns: only the immediate
    // switch to regular is recorded, with no activate after it.
    g.model.checkForUpdatesAction()();
    g.updater.reset();
    g.loop.runUntilIdle();
    EXPECT_EQ(g.activation.calls, QStringList{QStringLiteral("regular")});
}

} // namespace
} // namespace quillfern
