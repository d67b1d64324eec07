#pragma once

namespace quillfern {

class WindowSystem;

// The display settings the popup's own controls follow. With either one, glass gives way to a
// solid fill of the window background; with increased contrast, controls also get a 1-pixel border.
struct Appearance {
    bool reduceTransparency = false;
    bool increaseContrast = false;

    // The settings as this desktop has them: transparency is reduced while no compositing manager
    // runs (without one, nothing can be seen through a window). Qt 6.4 has no reading of a
    // desktop's high-contrast setting, so increased contrast is off. Main thread.
    static Appearance live(const WindowSystem& windows);

    friend bool operator==(const Appearance&, const Appearance&) = default;
};

} // namespace quillfern
