/*
 * Checks that LiveHotKeys passes registration, suspension and unregistering straight through to
 * the GlobalHotKeyCenter it owns, including its errors. The fixture hands a FakeHotKeyService to
 * the centre but keeps that service's shared state, so tests can press chords and inspect grabs
 * after ownership has moved.
 */
#include "services/LiveHotKeys.h"

#include "support/FakeHotKeyService.h"
#include "support/ScopedDisplayVariable.h"

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

class LiveHotKeysTest : public ::testing::Test {
protected:
    LiveHotKeysTest()
    {
        auto service = std::make_unique<FakeHotKeyService>();
        // The state pointer is copied before the service is moved into the centre, so it stays
        // reachable from the tests.
        system = service->state;
        hotKeys = std::make_unique<LiveHotKeys>(std::make_unique<GlobalHotKeyCenter>(std::move(service)));
    }

    // Keeps the display variable unset for the fixture's lifetime.
    ScopedDisplayVariable noDisplay{std::nullopt};
    std::shared_ptr<FakeHotKeyService::State> system;
    std::unique_ptr<LiveHotKeys> hotKeys;
};

// This is the chord the default shortcut is expected to grab, as the press and grab checks below
// rely on.
const FakeHotKeyService::Chord kDefaultLiveChord{11, HotKeyService::superMask | HotKeyService::shiftMask | HotKeyService::controlMask};

} // namespace

TEST_F(LiveHotKeysTest, ForwardsToItsCentre)
{
    int presses = 0;
    const HotKeyToken token = hotKeys->registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { ++presses; });
    system->press(kDefaultLiveChord);
    EXPECT_EQ(presses, 1);

    // Suspending releases every grab, and resuming grabs the default chord again.
    hotKeys->setSuspended(true);
    EXPECT_TRUE(hotKeys->center().isSuspended());
    EXPECT_TRUE(system->grabs.empty());
    hotKeys->setSuspended(false);
    EXPECT_TRUE(system->isGrabbed(kDefaultLiveChord));

    hotKeys->unregister(token);
    EXPECT_TRUE(hotKeys->center().registrations().empty());
}

TEST_F(LiveHotKeysTest, TokensOfAnotherKindAreIgnored)
{
    const HotKeyToken token = hotKeys->registerShortcut(HotKeyShortcut::defaultShortcut(), [] {});
    const HotKeyToken foreign[] = {
        {QStringLiteral("FakeHotKeys"), token.value},
        {QString(), token.value},
        {token.issuer, token.value + (std::uint64_t(1) << 32)}, // would wrap onto the same id
    };
    // Each foreign token differs from the real one in issuer or value, so none of them may remove
    // the registration or its grab.
    for (const HotKeyToken& other : foreign)
        hotKeys->unregister(other);
    EXPECT_EQ(hotKeys->center().registrations().size(), 1u);
    EXPECT_TRUE(system->isGrabbed(kDefaultLiveChord));
}

TEST_F(LiveHotKeysTest, ErrorsComeThroughUnchanged)
{
    hotKeys->registerShortcut(HotKeyShortcut::defaultShortcut(), [] {});
    try {
        // A second registration of the same chord fails, and the centre's error reaches the caller
        // as thrown.
        hotKeys->registerShortcut(HotKeyShortcut::defaultShortcut(), [] {});
        ADD_FAILURE() << "registered a duplicate";
    } catch (const GlobalHotKeyError& error) {
        EXPECT_EQ(error, GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B")));
    }
}
