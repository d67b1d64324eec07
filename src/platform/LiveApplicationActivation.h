#pragma once

#include "platform/ActivationPolicy.h"

namespace quillfern {

class WindowSystem;

// The application on this desktop. The policy is a value of its own (accessory at start): nothing
// on screen shows it. Activating shows, raises and focuses the window through Qt and, given the
// window system, also asks the window manager for it as a taskbar click does, which window managers
// grant where they may refuse an application's own request (as when another launch of the program
// asked for the window). Main thread.
class LiveApplicationActivation final : public ApplicationActivation {
public:
    // `windows` may be null (no window system to ask); it outlives this object.
    explicit LiveApplicationActivation(WindowSystem* windows);

    ActivationPolicy policy() const override { return policy_; }
    void set(ActivationPolicy policy) override;
    void activate(QWidget* window = nullptr) override;
    void activateUnrequested(QWidget* window) override;

private:
    WindowSystem* windows_;
    ActivationPolicy policy_ = ActivationPolicy::accessory;
};

} // namespace quillfern
