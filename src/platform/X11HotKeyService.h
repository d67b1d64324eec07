#pragma once

#include "platform/HotKeyService.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;

namespace quillfern {

// Global shortcuts on an X server (or Xwayland): passive key grabs on the root window of a
// connection of our own, watched on the main thread. Each chord is grabbed also with Caps Lock, with
// Num Lock and with both, so the locks don't disable it. While nothing is grabbed the keys reach the
// focused window as usual. Main thread only.
class X11HotKeyService final : public HotKeyService {
public:
    X11HotKeyService();
    ~X11HotKeyService() override;

    X11HotKeyService(const X11HotKeyService&) = delete;
    X11HotKeyService& operator=(const X11HotKeyService&) = delete;

    // Connects to the display named by the environment. Without one (no DISPLAY, connection refused,
    // Wayland without Xwayland) answers the connection's error and logs one line.
    std::int32_t install(PressHandler handler) override;
    // BadAccess (another client holds the chord, in any lock variant) answers hotKeyExistsStatus; other
    // protocol errors their error code; a key the server has no keycode for unknownKeyStatus.
    GrabResult grab(std::uint32_t keyCode, std::uint16_t modifiers, HotKeyID id) override;
    void release(HotKeyReference reference) override;
    void uninstall() override;

    // Handles every event already received. The socket notifier calls it; so can a caller that has
    // just made sure the server's events have arrived.
    void processPendingEvents();
    // A round trip to the server, so that every event it generated before has been received.
    void synchronize();
    // Handles one event as if it had just been received.
    void processEvent(const xcb_generic_event_t& event);

    // Whether the server sends a held key's repeats without releases in between, so they can be
    // told from new presses.
    bool hasDetectableAutoRepeat() const { return detectableAutoRepeat_; }

    bool isConnected() const;

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };

    std::uint16_t serverModifiers(std::uint16_t modifiers) const;
    std::vector<std::uint16_t> lockVariants() const;
    void ungrab(const Grab& grab);
    void readModifierMap();
    void enableDetectableAutoRepeat();
    void disconnect();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t minKeycode_ = 0;
    std::uint8_t maxKeycode_ = 0;
    std::uint16_t superMask_ = superMask;
    std::uint16_t altMask_ = altMask;
    std::uint16_t numLockMask_ = 0;
    bool lost_ = false;
    bool detectableAutoRepeat_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    PressHandler handler_;
    std::map<HotKeyReference, Grab> grabs_;
    std::map<std::pair<std::uint8_t, std::uint16_t>, HotKeyID> chords_;
    // Keys whose press was delivered and whose release has not come yet: auto-repeat presses of
    // them are dropped, so a held chord fires once.
    std::set<std::uint8_t> held_;
    HotKeyReference nextReference_ = 1;
    // Lets event handling notice that an action destroyed this service.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillfern
