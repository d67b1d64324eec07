#pragma once

#include "services/HotKeyRegistering.h"
#include "support/CallLog.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Keeps registered actions so a test can press a shortcut; `onRegister` may throw a
// GlobalHotKeyError to refuse one.
class FakeHotKeys final : public HotKeyRegistering {
public:
    static constexpr const char* kIssuer = "fake";

    HotKeyToken registerShortcut(const HotKeyShortcut& shortcut, std::function<void()> action) override
    {
        CallLog::note(log, "hotKeys.register");
        if (onRegister)
            onRegister(shortcut);
        const HotKeyToken token{QString::fromLatin1(kIssuer), nextID++};
        actions.insert(token, std::move(action));
        ++registrations;
        return token;
    }
    void unregister(const HotKeyToken& token) override
    {
        unregistered.push_back(token);
        actions.remove(token);
    }
    void setSuspended(bool suspend) override
    {
        if (onSetSuspended)
            onSetSuspended(suspend);
        suspended = suspend;
    }

    // Calls every registered action, as a key press would.
    void press() const
    {
        for (const auto& action : actions)
            action();
    }

    std::function<void(const HotKeyShortcut&)> onRegister;
    std::function<void(bool)> onSetSuspended;
    QHash<HotKeyToken, std::function<void()>> actions;
    std::vector<HotKeyToken> unregistered;
    std::uint64_t nextID = 1;
    int registrations = 0;
    bool suspended = false;
    CallLog* log = nullptr;
};

} // namespace quillfern
