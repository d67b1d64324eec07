#pragma once

namespace quillfern {

// How the program presents itself. Regular: it has windows of its own open and counts as an
// application the person switches to. Accessory: it runs from its tray icon and floating popup
// alone. The program starts as an accessory; the windows that open switch it, each as it says.
// On this desktop the state has no look of its own: what follows from it is that the program
// raises and activates its windows. Main thread.
enum class ActivationPolicy { regular, accessory };

ActivationPolicy activationPolicy();
void setActivationPolicy(ActivationPolicy policy);

} // namespace quillfern
