#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quillfern {

// The identity under which a shortcut is grabbed and by which its presses come back: the program's
// four-character signature and the registration's number.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

// An opaque handle of one grab, valid until it is released.
using HotKeyReference = std::uint64_t;

// The system side of global shortcuts: a connection that grabs key chords for the whole desktop and
// reports their presses. The rules about which shortcuts may be registered live above it.
// Main thread only.
class HotKeyService {
public:
    static constexpr std::int32_t noError = 0;
    // The chord is held already, by this program or another.
    static constexpr std::int32_t hotKeyExistsStatus = -9878;
    // The press is not ours; let it pass on.
    static constexpr std::int32_t eventNotHandledStatus = -9874;
    // The key has no key on this system, or the server can't name it.
    static constexpr std::int32_t unknownKeyStatus = -1;

    // Modifier bits of a chord as the X core protocol names them. Alt and Super have no fixed bit in
    // the protocol; these are their usual places, which a live service moves to where the server's
    // modifier map puts the keys.
    static constexpr std::uint16_t shiftMask = 0x0001;
    static constexpr std::uint16_t controlMask = 0x0004;
    static constexpr std::uint16_t altMask = 0x0008; // Mod1
    static constexpr std::uint16_t superMask = 0x0040; // Mod4

    struct GrabResult {
        std::int32_t status = noError;
        std::optional<HotKeyReference> reference;
    };

    // Answers a press with a status: noError when handled, eventNotHandledStatus when not.
    using PressHandler = std::function<std::int32_t(HotKeyID)>;

    virtual ~HotKeyService() = default;

    // Connects and starts delivering presses to `handler`. A non-zero status means nothing was
    // installed, and a later call tries again.
    virtual std::int32_t install(PressHandler handler) = 0;

    // Grabs the chord of `keyCode` (a stored key code) and `modifiers` (the masks above) for `id`.
    // Grabs all or nothing.
    virtual GrabResult grab(std::uint32_t keyCode, std::uint16_t modifiers, HotKeyID id) = 0;

    // Releases one grab; an unknown reference does nothing.
    virtual void release(HotKeyReference reference) = 0;

    // Releases every grab and stops delivering presses.
    virtual void uninstall() = 0;
};

} // namespace quillfern
