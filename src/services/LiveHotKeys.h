#pragma once

#include "services/GlobalHotKeyCenter.h"
#include "services/HotKeyRegistering.h"

#include <memory>

namespace quillfern {

// The program's hot keys: each call goes to the one centre it holds. Main thread only.
class LiveHotKeys final : public HotKeyRegistering {
public:
    // Who issues the tokens of every LiveHotKeys; tokens of any other issuer are not ours.
    static constexpr const char* tokenIssuer = "GlobalHotKeyCenter";

    // A new, idle centre on the X11 service.
    LiveHotKeys();
    explicit LiveHotKeys(std::unique_ptr<GlobalHotKeyCenter> center);

    // Throws GlobalHotKeyError.
    HotKeyToken registerShortcut(const HotKeyShortcut& shortcut, std::function<void()> action) override;
    void unregister(const HotKeyToken& token) override;
    // Throws GlobalHotKeyError.
    void setSuspended(bool suspended) override;

    GlobalHotKeyCenter& center() { return *center_; }

private:
    std::unique_ptr<GlobalHotKeyCenter> center_;
};

} // namespace quillfern
