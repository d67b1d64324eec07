// The hot-key centre against a real X server: Xvfb of the test's own, driven through XTest.
#include "platform/KeyboardLayout.h"
#include "platform/X11HotKeyService.h"
#include "services/GlobalHotKeyCenter.h"

#include "support/XvfbServer.h"
#include "support/ScopedDisplayVariable.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace quillfern;

namespace {

// Another X client: it types through XTest and can hold grabs of its own.
class TestClient {
public:
    // Connects to the given display and steps the screen iterator `screenNumber` times to reach
    // that screen's root. On a connection error it returns early, leaving `root_` as 0 and
    // `symbols_` null; `isConnected` reports this.
    explicit TestClient(const QByteArray& display)
    {
        int screenNumber = 0;
        connection_ = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        root_ = screens.data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~TestClient()
    {
        // `symbols_` stays null when the connection failed, so it is freed only if it was
        // allocated; the connection is always disconnected.
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    bool isConnected() const { return !xcb_connection_has_error(connection_); }
    xcb_window_t root() const { return root_; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        // Uses the first keycode the keymap gives for the keysym, or 0 if there is none. The
        // returned list is allocated by the library and freed here.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    void press(xcb_keysym_t keysym) { fake(XCB_KEY_PRESS, keysym); }
    void release(xcb_keysym_t keysym) { fake(XCB_KEY_RELEASE, keysym); }
    void tap(xcb_keysym_t keysym)
    {
        press(keysym);
        release(keysym);
    }

    // Presses the modifiers in the order given, taps the key `taps` times without releasing it in
    // between (as auto-repeat does), then lets go of everything.
    void chord(const std::vector<xcb_keysym_t>& modifiers, xcb_keysym_t key, int taps = 1)
    {
        for (const xcb_keysym_t modifier : modifiers)
            press(modifier);
        // Pressing the same key again while it is down has no effect through XTest;
        // HeldChordFiresOnce explains why the repeats are made by hand instead.
        for (int i = 0; i < taps; ++i)
            press(key);
        release(key);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            release(*it);
    }

    // Once the reply is here, the server has handled every request sent before it.
    void roundTrip()
    {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // A grab on the root window, checked; answers the X error code or 0.
    int grab(xcb_keycode_t keycode, std::uint16_t modifiers)
    {
        // The checked request waits for the server's answer, so a grab another client holds (an X
        // error) is known before this returns. The error struct is library-allocated and freed
        // here.
        xcb_generic_error_t* error = xcb_request_check(connection_,
            xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }

private:
    void fake(std::uint8_t type, xcb_keysym_t keysym)
    {
        // Every fake event goes to the root window at the current time; a keysym with no keycode
        // sends keycode 0.
        xcb_test_fake_input(connection_, type, keycode(keysym), XCB_CURRENT_TIME, root_, 0, 0, 0);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

// Xvfb's default keymap puts Super on Mod4 and Num Lock on Mod2.
constexpr std::uint16_t kDefaultChordMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
// An X key grab matches only the exact modifier state, so a chord has to be grabbed once for each
// of these four Caps Lock and Num Lock combinations.
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
const std::vector<xcb_keysym_t> kDefaultModifiers = {XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_Super_L};

// Google Test builds a new fixture for each test, so each test gets its own server member.
// `allowLiveDisplay` lets the server be an existing display, which `ownsServer` reports later.
class GlobalHotKeyLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
        // The display variable is set before the service is made, so the service sees this test's
        // server.
        display = std::make_unique<ScopedDisplayVariable>(server.display());
        client = std::make_unique<TestClient>(server.display());
        ASSERT_TRUE(client->isConnected());
        auto service = std::make_unique<X11HotKeyService>();
        // The raw pointer is kept before the centre takes ownership; it is valid only until
        // `center` is reset.
        x11 = service.get();
        center = std::make_unique<GlobalHotKeyCenter>(std::move(service));
    }

    void TearDown() override
    {
        // The centre goes first so that it releases its grabs while the server and the display
        // variable still exist.
        center.reset();
        client.reset();
        display.reset();
    }

    // Makes sure every event the client's input caused has reached the centre, and handles it.
    void deliver()
    {
        // The client's round trip makes the server handle the faked input first. The service's
        // synchronize then makes the resulting events reach its own connection before they are
        // processed, so the order matters.
        client->roundTrip();
        x11->synchronize();
        x11->processPendingEvents();
    }

    XvfbServer server{{.screen = "320x240x24", .noReset = true, .allowLiveDisplay = true}};
    std::unique_ptr<ScopedDisplayVariable> display;
    std::unique_ptr<TestClient> client;
    X11HotKeyService* x11 = nullptr;
    std::unique_ptr<GlobalHotKeyCenter> center;
};

TEST_F(GlobalHotKeyLiveTest, ChordRunsTheActionOnceWhateverTheLocks)
{
    int presses = 0;
    center->registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { ++presses; });
    struct Case {
        const char* name;
        std::vector<xcb_keysym_t> locks;
    };
    const Case cases[] = {
        {"no lock", {}},
        {"Num Lock", {XKB_KEY_Num_Lock}},
        {"Caps Lock", {XKB_KEY_Caps_Lock}},
        {"both locks", {XKB_KEY_Num_Lock, XKB_KEY_Caps_Lock}},
    };
    // Each case turns its locks on, types the chord once, and must see exactly one action.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presses = 0;
        for (const xcb_keysym_t lock : c.locks)
            client->tap(lock);
        client->chord(kDefaultModifiers, XKB_KEY_b);
        deliver();
        EXPECT_EQ(presses, 1);
        // Tapping each lock again turns it off, and the extra deliver drains those events so that
        // the next case starts with no lock on.
        for (const xcb_keysym_t lock : c.locks)
            client->tap(lock); // lock off again
        deliver();
    }
}

TEST_F(GlobalHotKeyLiveTest, OrderOfTheModifiersDoesNotMatterAndOtherChordsDoNothing)
{
    int presses = 0;
    center->registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { ++presses; });
    // Modifiers pressed in a different order still make the same chord.
    client->chord({XKB_KEY_Super_L, XKB_KEY_Control_L, XKB_KEY_Shift_L}, XKB_KEY_b);
    deliver();
    EXPECT_EQ(presses, 1);

    // A subset of the modifiers, an extra Alt, and the right modifiers on another key must each
    // leave the count at 1.
    client->chord({XKB_KEY_Control_L, XKB_KEY_Shift_L}, XKB_KEY_b);
    client->chord({XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_Super_L, XKB_KEY_Alt_L}, XKB_KEY_b);
    client->chord(kDefaultModifiers, XKB_KEY_n);
    deliver();
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyLiveTest, HeldChordFiresOnce)
{
    int presses = 0;
    center->registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { ++presses; });
    // The hand-made repeats below rely on the server reporting auto-repeat as presses with no
    // release between them.
    EXPECT_TRUE(x11->hasDetectableAutoRepeat());

    // XTest drops presses of a key that is down, so the repeats of a held key are made here: with
    // detectable auto-repeat the server sends press, press, ..., release.
    const xcb_keycode_t b = client->keycode(XKB_KEY_b);
    // Events as the connection hands them out: a key event inside a generic event's room.
    union Event {
        xcb_generic_event_t generic;
        xcb_key_press_event_t key;
    };
    // Builds a key event and hands it straight to the service, bypassing the server. `Event{}`
    // zero-fills every field that is not set.
    const auto send = [&](std::uint8_t type, std::uint16_t state) {
        Event event{};
        event.key.response_type = type;
        event.key.detail = b;
        event.key.root = client->root();
        event.key.event = client->root();
        event.key.state = state;
        x11->processEvent(event.generic);
    };
    // Num Lock, Caps Lock, a pointer button and the second keyboard group are all on.
    const std::uint16_t state = kDefaultChordMask | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK | XCB_BUTTON_MASK_1 | 0x2000;
    // The first press fires and the two repeats do not. The release ends the hold, so the next
    // press fires again, giving 2.
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_PRESS, XCB_KEY_PRESS, XCB_KEY_RELEASE, XCB_KEY_PRESS})
        send(type, state);
    EXPECT_EQ(presses, 2);

    // Other modifiers on top make another chord.
    send(XCB_KEY_RELEASE, state);
    // Alt (Mod1) on top of the chord is another chord, so this press after the release does not
    // fire.
    send(XCB_KEY_PRESS, kDefaultChordMask | XCB_MOD_MASK_1);
    EXPECT_EQ(presses, 2);
}

TEST_F(GlobalHotKeyLiveTest, SuspendedShortcutDoesNothingUntilResumed)
{
    int presses = 0;
    center->registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { ++presses; });
    center->setSuspended(true);
    client->chord(kDefaultModifiers, XKB_KEY_b);
    deliver();
    EXPECT_EQ(presses, 0);
    // Nothing of ours holds the chord while suspended.
    EXPECT_EQ(client->grab(client->keycode(XKB_KEY_b), kDefaultChordMask), 0);
    // Disconnecting drops the client's grab, as X releases a client's grabs when it goes away. The
    // new client lets the centre grab the chord again on resume.
    client->roundTrip();
    client.reset();
    client = std::make_unique<TestClient>(server.display());

    center->setSuspended(false);
    client->chord(kDefaultModifiers, XKB_KEY_b);
    deliver();
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyLiveTest, ChordHeldByAnotherClientInAnyLockVariantIsUnavailable)
{
    const xcb_keycode_t b = client->keycode(XKB_KEY_b);
    struct Case {
        const char* name;
        std::uint16_t lockBits;
    };
    const Case cases[] = {
        {"plain", 0},
        {"with Caps Lock", XCB_MOD_MASK_LOCK},
        {"with Num Lock", XCB_MOD_MASK_2},
        {"with both", XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2},
    };
    // Each case has a holder take one lock variant. Registration has to fail, naming the chord.
    // The holder goes away at the end of the iteration, releasing its grab before the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient holder(server.display());
        ASSERT_EQ(holder.grab(b, kDefaultChordMask | c.lockBits), 0);
        try {
            center->registerShortcut(HotKeyShortcut::defaultShortcut(), [] {});
            ADD_FAILURE() << "registered a chord another client holds";
        } catch (const GlobalHotKeyError& error) {
            EXPECT_EQ(error, GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B")));
        }
        // The variants the centre had grabbed before the refusal were let go again.
        TestClient other(server.display());
        for (const std::uint16_t lockBits : kLockVariants) {
            // The variant the holder still has is skipped; every other variant must be free again.
            if (lockBits != c.lockBits) {
                EXPECT_EQ(other.grab(b, kDefaultChordMask | lockBits), 0) << "variant " << lockBits;
            }
        }
    }
    // Refused registrations use up no ID.
    EXPECT_EQ(center->nextID(), 1u);
}

TEST_F(GlobalHotKeyLiveTest, OtherRegistrationsStayActiveWhenOneChordIsTaken)
{
    int presses = 0;
    // Ctrl+Alt+K.
    center->registerShortcut(HotKeyShortcut{40, HotKeyShortcut::altKey | HotKeyShortcut::ctrlKey}, [&] { ++presses; });
    TestClient holder(server.display());
    ASSERT_EQ(holder.grab(client->keycode(XKB_KEY_b), kDefaultChordMask), 0);
    // The refusal of the second chord must leave the Ctrl+Alt+K registration grabbed and working.
    EXPECT_THROW(center->registerShortcut(HotKeyShortcut::defaultShortcut(), [] {}), GlobalHotKeyError);
    client->chord({XKB_KEY_Alt_L, XKB_KEY_Control_L}, XKB_KEY_k);
    deliver();
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyLiveTest, UnregisteredShortcutIsReleased)
{
    int presses = 0;
    const auto token = center->registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { ++presses; });
    center->unregister(token);
    client->chord(kDefaultModifiers, XKB_KEY_b);
    deliver();
    EXPECT_EQ(presses, 0);
    // After unregistering, the chord must be free for another client to grab.
    EXPECT_EQ(client->grab(client->keycode(XKB_KEY_b), kDefaultChordMask), 0);
}

TEST_F(GlobalHotKeyLiveTest, TeardownReleasesEveryGrab)
{
    center->registerShortcut(HotKeyShortcut::defaultShortcut(), [] {});
    center.reset();
    const xcb_keycode_t b = client->keycode(XKB_KEY_b);
    // Destroying the centre must release all four lock variants, not just the plain chord.
    for (const std::uint16_t lockBits : kLockVariants)
        EXPECT_EQ(client->grab(b, kDefaultChordMask | lockBits), 0) << "variant " << lockBits;
}

TEST_F(GlobalHotKeyLiveTest, LostServerIsSurvived)
{
    if (!server.ownsServer())
        GTEST_SKIP() << "runs only against a server of the test's own";
    center->registerShortcut(HotKeyShortcut::defaultShortcut(), [] {});
    // The client is dropped before the server stops, so that only the service sees the lost
    // connection when it next processes events.
    client.reset();
    server.stop();
    x11->processPendingEvents();
    EXPECT_FALSE(x11->isConnected());
    try {
        // After the connection is lost, registering fails as a registration failure rather than as
        // a failure to install the handler.
        center->registerShortcut(HotKeyShortcut{40, HotKeyShortcut::ctrlKey | HotKeyShortcut::shiftKey}, [] {});
        ADD_FAILURE() << "registered on a lost connection";
    } catch (const GlobalHotKeyError& error) {
        EXPECT_EQ(error.kind, GlobalHotKeyError::Case::registrationFailed);
    }
    // Destroying the centre after the loss must not fail.
    center.reset();
}

TEST_F(GlobalHotKeyLiveTest, LayoutCharacterComesFromTheServersKeymap)
{
    if (!server.ownsServer())
        GTEST_SKIP() << "a desktop's own layout may differ";
    // Xvfb's default keymap is a US pc105 keyboard, whose extra ISO key types "<".
    EXPECT_EQ(KeyboardLayout::character(11), QStringLiteral("B"));
    // With this server's keymap, key 10 gets a character, whereas without a display
    // (HotKeyShortcutTest) it falls back to "Key 10".
    EXPECT_EQ(KeyboardLayout::character(10), QStringLiteral("<"));
}

TEST(GlobalHotKeyWithoutDisplay, RegistrationReportsTheInstallationFailureAndTriesAgain)
{
    ScopedDisplayVariable noDisplay(std::nullopt);
    // A centre made without a service or a display.
    GlobalHotKeyCenter center;
    // The second attempt must fail the same way, so a failed installation is not cached. Neither
    // attempt may leave a handler behind or use up an ID.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            center.registerShortcut(HotKeyShortcut::defaultShortcut(), [] {});
            ADD_FAILURE() << "registered without a display";
        } catch (const GlobalHotKeyError& error) {
            EXPECT_EQ(error.kind, GlobalHotKeyError::Case::handlerInstallationFailed);
            EXPECT_NE(error.status, 0);
            EXPECT_EQ(error.errorDescription(),
                QStringLiteral("Quillfern couldn’t set up keyboard shortcuts. Quit and reopen Quillfern, then try again."));
        }
        EXPECT_FALSE(center.hasEventHandler());
        EXPECT_EQ(center.nextID(), 1u);
    }
}

} // namespace
