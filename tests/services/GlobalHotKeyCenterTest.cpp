/*
 * Tests GlobalHotKeyCenter over a FakeHotKeyService whose shared State records grab requests,
 * active grabs, releases and handler installs, and can be set to refuse or hold chords. The
 * fixture keeps that State after handing the service to the center, so tests can both arrange
 * failures and inspect their effects. Registrations take ids from nextID, starting at 1, and
 * handle dispatches a signature and id to the matching action. Shortcut names come from the
 * built-in US layout.
 */
#include "services/GlobalHotKeyCenter.h"

#include "support/FakeHotKeyService.h"
#include "support/ScopedDisplayVariable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillfern;

namespace {

// Service-side modifier masks, as grab requests carry them; HotKeyShortcut uses its own key flags,
// which the center translates.
constexpr std::uint16_t kShift = HotKeyService::shiftMask;
constexpr std::uint16_t kCtrl = HotKeyService::controlMask;
constexpr std::uint16_t kSuper = HotKeyService::superMask;
constexpr std::uint16_t kAlt = HotKeyService::altMask;

const HotKeyShortcut kDefault = HotKeyShortcut::defaultShortcut();
// The default shortcut's chord as the fake sees it: key 11 with Super, Shift and Ctrl, named
// Super+Ctrl+Shift+B.
const FakeHotKeyService::Chord kDefaultChord{11, kSuper | kShift | kCtrl};
// Ctrl+Alt+K: allowed, and different from the default.
const HotKeyShortcut kOther{40, HotKeyShortcut::altKey | HotKeyShortcut::ctrlKey};
const FakeHotKeyService::Chord kOtherChord{40, kAlt | kCtrl};

class GlobalHotKeyCenterTest : public ::testing::Test {
protected:
    GlobalHotKeyCenterTest()
    {
        // The center takes ownership of the service, so its State pointer is copied out first.
        auto service = std::make_unique<FakeHotKeyService>();
        system = service->state;
        center = std::make_unique<GlobalHotKeyCenter>(std::move(service));
    }

    // The action captures count by reference, so the int must outlive the registration.
    std::function<void()> counting(int& count)
    {
        return [&count] { ++count; };
    }

    template <class Call>
    static GlobalHotKeyError thrown(Call call)
    {
        try {
            call();
        } catch (const GlobalHotKeyError& error) {
            return error;
        }
        ADD_FAILURE() << "no GlobalHotKeyError thrown";
        return {};
    }

    // Shortcut names come from the built-in US layout, not from whatever display the machine has.
    ScopedDisplayVariable noDisplay{std::nullopt};
    std::shared_ptr<FakeHotKeyService::State> system;
    std::unique_ptr<GlobalHotKeyCenter> center;
};

TEST_F(GlobalHotKeyCenterTest, RegisteredShortcutRunsItsActionOncePerPress)
{
    int presses = 0;
    // The first successful registration takes id 1, moves nextID to 2 and makes one grab request.
    const auto token = center->registerShortcut(kDefault, counting(presses));
    EXPECT_EQ(token.id, 1u);
    EXPECT_EQ(center->nextID(), 2u);
    ASSERT_EQ(system->grabRequests.size(), 1u);
    EXPECT_EQ(system->grabRequests[0], kDefaultChord);

    // Pressing the grabbed chord runs the action once and reports noError.
    EXPECT_EQ(system->press(kDefaultChord), HotKeyService::noError);
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyCenterTest, StrayModifierBitsAreDroppedBeforeTheGrabAndTheDuplicateCheck)
{
    // The extra bits in this mask are dropped, so the grab matches the default chord and a later
    // kDefault counts as the same shortcut.
    const HotKeyShortcut withCapsLock{11, 0x160000 | 0x10000};
    center->registerShortcut(withCapsLock, [] {});
    ASSERT_EQ(system->grabRequests.size(), 1u);
    EXPECT_EQ(system->grabRequests[0], kDefaultChord);

    EXPECT_EQ(thrown([&] { center->registerShortcut(kDefault, [] {}); }),
        GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B")));
}

TEST_F(GlobalHotKeyCenterTest, DuplicateIsUnavailableAndTheFirstStaysActive)
{
    int presses = 0;
    center->registerShortcut(kDefault, counting(presses));
    // The second registration is refused, and the first one's grab and action stay in place.
    const auto error = thrown([&] { center->registerShortcut(kDefault, [] {}); });
    EXPECT_EQ(error, GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B")));
    EXPECT_EQ(error.errorDescription(), QStringLiteral("Super+Ctrl+Shift+B is already in use. Choose a different shortcut."));

    EXPECT_EQ(center->registrations().size(), 1u);
    EXPECT_EQ(system->grabs.size(), 1u);
    system->press(kDefaultChord);
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyCenterTest, RefusedRegistrationChangesNothingAndUsesUpNoID)
{
    struct Case {
        const char* name;
        std::function<void(FakeHotKeyService::State&)> arrange;
        GlobalHotKeyError expected;
    };
    const QString display = QStringLiteral("Super+Ctrl+Shift+B");
    // Each case makes the fake fail the grab a different way. Held elsewhere becomes unavailable;
    // status 11 becomes registrationFailed with 11; unknownKeyStatus becomes -1; a grant without a
    // reference becomes 0.
    const Case cases[] = {
        {"held by another program", [](auto& s) { s.heldElsewhere.insert(kDefaultChord); },
            GlobalHotKeyError::unavailable(display)},
        {"another protocol error", [](auto& s) { s.refusals[kDefaultChord] = 11; },
            GlobalHotKeyError::registrationFailed(display, 11)},
        {"a key the server can't name", [](auto& s) { s.refusals[kDefaultChord] = HotKeyService::unknownKeyStatus; },
            GlobalHotKeyError::registrationFailed(display, -1)},
        {"granted without a reference", [](auto& s) { s.grantedWithoutReference.insert(kDefaultChord); },
            GlobalHotKeyError::registrationFailed(display, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = std::make_unique<FakeHotKeyService>();
        auto state = service->state;
        c.arrange(*state);
        // A fresh center per case, so each arranged State starts clean and nextID starts at 1.
        GlobalHotKeyCenter fresh(std::move(service));

        EXPECT_EQ(thrown([&] { fresh.registerShortcut(kDefault, [] {}); }), c.expected);
        EXPECT_EQ(fresh.nextID(), 1u);
        EXPECT_TRUE(fresh.registrations().empty());
        EXPECT_TRUE(state->grabs.empty());

        // The next registration gets the id the refused one would have had.
        EXPECT_EQ(fresh.registerShortcut(kOther, [] {}).id, 1u);
    }
}

TEST_F(GlobalHotKeyCenterTest, InvalidShortcutIsRefusedBeforeAnythingIsInstalled)
{
    const HotKeyShortcut shiftB{11, HotKeyShortcut::shiftKey};
    // Shift alone fails validation with needsModifier before any handler is installed or id used.
    EXPECT_EQ(thrown([&] { center->registerShortcut(shiftB, [] {}); }),
        GlobalHotKeyError::invalidShortcut(HotKeyShortcut::Issue::needsModifier));
    EXPECT_EQ(system->installCalls, 0);
    EXPECT_EQ(center->nextID(), 1u);
}

TEST_F(GlobalHotKeyCenterTest, FailedInstallationIsReportedAndTriedAgainAtTheNextRegistration)
{
    // The first install attempt returns status 7; the error carries it, no grab is tried and the
    // id stays unused.
    system->installStatuses = {7};
    EXPECT_EQ(thrown([&] { center->registerShortcut(kDefault, [] {}); }), GlobalHotKeyError::handlerInstallationFailed(7));
    EXPECT_FALSE(center->hasEventHandler());
    EXPECT_EQ(center->nextID(), 1u);
    EXPECT_TRUE(system->grabRequests.empty());

    int presses = 0;
    // The retry makes the second install call, which succeeds.
    EXPECT_EQ(center->registerShortcut(kDefault, counting(presses)).id, 1u);
    EXPECT_EQ(system->installCalls, 2);
    EXPECT_TRUE(center->hasEventHandler());
    system->press(kDefaultChord);
    EXPECT_EQ(presses, 1);

    // Installed once; later registrations reuse it.
    center->registerShortcut(kOther, [] {});
    EXPECT_EQ(system->installCalls, 2);
}

TEST_F(GlobalHotKeyCenterTest, SuspendingTwiceReleasesOnceAndPressesPassOn)
{
    int presses = 0;
    const auto token = center->registerShortcut(kDefault, counting(presses));
    // Suspending releases the active grab once; the second call, already suspended, does nothing,
    // and the registration stays.
    center->setSuspended(true);
    center->setSuspended(true);
    EXPECT_EQ(system->releaseCalls, 1);
    EXPECT_TRUE(system->grabs.empty());
    EXPECT_EQ(center->registrations().size(), 1u);
    // While suspended, handle passes the event on without running the action.
    EXPECT_EQ(center->handle({GlobalHotKeyCenter::signature, token.id}), HotKeyService::eventNotHandledStatus);
    EXPECT_EQ(presses, 0);
}

TEST_F(GlobalHotKeyCenterTest, RegisteringWhileSuspendedIsDormantUntilResumed)
{
    center->setSuspended(true);
    int presses = 0;
    // Registering while suspended takes an id but makes no grab until the center resumes.
    const auto token = center->registerShortcut(kDefault, counting(presses));
    EXPECT_EQ(token.id, 1u);
    EXPECT_TRUE(system->grabRequests.empty());
    EXPECT_EQ(center->handle({GlobalHotKeyCenter::signature, token.id}), HotKeyService::eventNotHandledStatus);

    center->setSuspended(false);
    EXPECT_TRUE(system->isGrabbed(kDefaultChord));
    system->press(kDefaultChord);
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyCenterTest, ResumingWithOneChordTakenActivatesTheOtherAndThrowsForTheTaken)
{
    int firstPresses = 0;
    int secondPresses = 0;
    const auto first = center->registerShortcut(kDefault, counting(firstPresses));
    const auto second = center->registerShortcut(kOther, counting(secondPresses));
    center->setSuspended(true);
    // Another program takes the default chord during the suspension; resuming grabs what it can,
    // then throws for the taken chord.
    system->heldElsewhere.insert(kDefaultChord);

    EXPECT_EQ(thrown([&] { center->setSuspended(false); }),
        GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B")));
    // The center still leaves suspension: the taken registration has no reference, and the other
    // is live.
    EXPECT_FALSE(center->isSuspended());
    EXPECT_FALSE(center->registrations().at(first.id).reference);
    EXPECT_TRUE(center->registrations().at(second.id).reference);
    system->press(kOtherChord);
    EXPECT_EQ(secondPresses, 1);
    EXPECT_EQ(firstPresses, 0);
}

TEST_F(GlobalHotKeyCenterTest, ResumeReportsOnlyTheFirstFailureInIdOrder)
{
    center->registerShortcut(kOther, [] {});
    center->registerShortcut(kDefault, [] {});
    center->setSuspended(true);
    system->refusals[kOtherChord] = 11;
    system->heldElsewhere.insert(kDefaultChord);
    // Both chords fail on resume, and the error reported is the one for the lower id, kOther. That
    // makes 2 grab requests at registration plus 2 at resume, 4 in all.
    EXPECT_EQ(thrown([&] { center->setSuspended(false); }),
        GlobalHotKeyError::registrationFailed(QStringLiteral("Ctrl+Alt+K"), 11));
    EXPECT_EQ(system->grabRequests.size(), 4u); // both registered, both retried
}

TEST_F(GlobalHotKeyCenterTest, UnregisteringTwiceReleasesOnce)
{
    int presses = 0;
    const auto token = center->registerShortcut(kDefault, counting(presses));
    // A second unregister of the same token does nothing, so only one release happens.
    center->unregister(token);
    center->unregister(token);
    EXPECT_EQ(system->releaseCalls, 1);
    EXPECT_TRUE(center->registrations().empty());
    EXPECT_EQ(system->press(kDefaultChord), HotKeyService::eventNotHandledStatus);
    // The handler stays installed after the last registration is gone.
    EXPECT_TRUE(center->hasEventHandler());
    // Ids are not reused.
    EXPECT_EQ(center->registerShortcut(kDefault, [] {}).id, 2u);
}

TEST_F(GlobalHotKeyCenterTest, PressesNotForAnActiveRegistrationPassOn)
{
    int presses = 0;
    const auto token = center->registerShortcut(kDefault, counting(presses));
    struct Case {
        const char* name;
        HotKeyID id;
        bool suspend;
    };
    const Case cases[] = {
        {"another signature", {0x41424344, token.id}, false},
        {"an unknown id", {GlobalHotKeyCenter::signature, token.id + 1}, false},
        {"a suspended registration", {GlobalHotKeyCenter::signature, token.id}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // false in the first two cases keeps the registration active, so only the signature or id
        // differs.
        center->setSuspended(c.suspend);
        EXPECT_EQ(center->handle(c.id), HotKeyService::eventNotHandledStatus);
    }
    EXPECT_EQ(presses, 0);
}

TEST_F(GlobalHotKeyCenterTest, ActionMayUnregisterItself)
{
    GlobalHotKeyCenter::Token token;
    int presses = 0;
    // token is assigned after registerShortcut returns; the action reads it by reference at press
    // time, so it sees the real id.
    token = center->registerShortcut(kDefault, [&] {
        ++presses;
        center->unregister(token);
    });
    EXPECT_EQ(system->press(kDefaultChord), HotKeyService::noError);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(system->grabs.empty());
}

TEST_F(GlobalHotKeyCenterTest, TeardownReleasesEveryGrabAndTheHandler)
{
    center->registerShortcut(kDefault, [] {});
    center->registerShortcut(kOther, [] {});
    ASSERT_EQ(system->grabs.size(), 2u);
    // Destroying the center releases both grabs and uninstalls the handler once.
    center.reset();
    EXPECT_TRUE(system->grabs.empty());
    EXPECT_EQ(system->uninstallCalls, 1);
    EXPECT_FALSE(system->handler);
}

TEST_F(GlobalHotKeyCenterTest, IdleCentreInstallsNothingAndTearsDownNothing)
{
    // A center that never registered anything never installed a handler, so it has nothing to
    // uninstall.
    center.reset();
    EXPECT_EQ(system->installCalls, 0);
    EXPECT_EQ(system->uninstallCalls, 0);
}

} // namespace
