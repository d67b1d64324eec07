#pragma once

class QWidget;

namespace quillfern {

// How the program presents itself. Regular: it has windows of its own open and counts as an
// application the person switches to. Accessory: it runs from its tray icon and floating popup
// alone. The program starts as an accessory; the windows that open switch it, each as it says.
// On this desktop the state has no look of its own: what follows from it is that the program
// raises and activates its windows. Main thread.
enum class ActivationPolicy { regular, accessory };

// The application as the windows and menus switch it: its activation policy, and bringing it to the
// front. One object per process (applicationActivation()); tests put a recording one in its place.
// Main thread.
class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;

    virtual ActivationPolicy policy() const = 0;
    virtual void set(ActivationPolicy policy) = 0;
    // Brings the program to the front: `window` shown, raised and given keyboard focus when one is
    // named, else the registered window the person used last. Nothing when there is none.
    virtual void activate(QWidget* window = nullptr) = 0;
    // Like activate(`window`), for an activation the person did not ask for at this moment (a window
    // opening at launch): the window is shown and raised, and keyboard focus is asked for as of the
    // launch, so the window manager may leave it where the person has put it since.
    virtual void activateUnrequested(QWidget* window) { activate(window); }
};

// The process's application: the live one unless a test installed another.
ApplicationActivation& applicationActivation();
// Puts `activation` in place of the one in use until it is called again, and returns the one it
// replaces (null for the live one); null brings the live one back. The caller keeps it alive meanwhile.
ApplicationActivation* setApplicationActivation(ApplicationActivation* activation);

// Shorthands for applicationActivation().policy() and .set().
ActivationPolicy activationPolicy();
void setActivationPolicy(ActivationPolicy policy);

// Lends the regular policy to something on screen that is no registered window (the update
// component's windows) and takes it back afterwards. It does not count: two raises and one repay
// give the policy back. Main thread.
class ActivationPolicyLoan {
public:
    // Switches to the regular policy when the program is not regular yet, and remembers that it did.
    void raise();
    // When this loan switched the policy: forgets that, and goes back to the accessory policy unless
    // a registered window is visible or minimised.
    void repay();

    bool raised() const { return raised_; }

private:
    bool raised_ = false;
};

} // namespace quillfern
