#pragma once

#include "platform/HotKeyService.h"
#include "services/GlobalHotKeyError.h"
#include "services/HotKeyShortcut.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillfern {

// Registers global shortcuts with the system's hot-key service and runs the right action when one
// is pressed, whichever application is active. Every registration can be suspended while the
// shortcut recorder listens, so that pressing the current shortcut records it instead of firing.
// Main thread only: the owner's calls, the presses and the actions they run.
class GlobalHotKeyCenter final {
public:
    // The program's signature in every hot-key id: 'QLFN'.
    static constexpr std::uint32_t signature = (std::uint32_t('Q') << 24) | (std::uint32_t('L') << 16)
        | (std::uint32_t('F') << 8) | std::uint32_t('N');

    struct Token {
        std::uint32_t id = 0;

        friend bool operator==(const Token&, const Token&) = default;
    };

    struct Registration {
        HotKeyShortcut shortcut;
        std::optional<HotKeyReference> reference; // none while suspended
        std::function<void()> action;
    };

    // Uses the live X11 service.
    GlobalHotKeyCenter();
    explicit GlobalHotKeyCenter(std::unique_ptr<HotKeyService> service);
    // Releases every grab and removes the press handler.
    ~GlobalHotKeyCenter();

    GlobalHotKeyCenter(const GlobalHotKeyCenter&) = delete;
    GlobalHotKeyCenter& operator=(const GlobalHotKeyCenter&) = delete;

    // Throws GlobalHotKeyError. ("register" is a keyword.)
    Token registerShortcut(const HotKeyShortcut& shortcut, std::function<void()> action);
    // An unknown token does nothing.
    void unregister(Token token);
    // Throws the first GlobalHotKeyError of a resume; the centre counts as resumed either way.
    void setSuspended(bool suspended);

    // A press delivered by the service: runs the registration's action and answers noError, or
    // answers eventNotHandledStatus when the press is not for an active registration here.
    std::int32_t handle(HotKeyID hotKeyID);

    bool isSuspended() const { return isSuspended_; }
    std::uint32_t nextID() const { return nextID_; }
    bool hasEventHandler() const { return eventHandler_; }
    const std::map<std::uint32_t, Registration>& registrations() const { return registrations_; }

private:
    void installHandlerIfNeeded();
    HotKeyReference registerSystemHotKey(const HotKeyShortcut& shortcut, std::uint32_t id);

    std::unique_ptr<HotKeyService> service_;
    bool eventHandler_ = false;
    std::map<std::uint32_t, Registration> registrations_; // visited in ascending id order
    std::uint32_t nextID_ = 1;
    bool isSuspended_ = false;
};

} // namespace quillfern

template <>
struct std::hash<quillfern::GlobalHotKeyCenter::Token> {
    std::size_t operator()(const quillfern::GlobalHotKeyCenter::Token& token) const noexcept
    {
        return std::hash<std::uint32_t>{}(token.id);
    }
};
