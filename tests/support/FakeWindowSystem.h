#pragma once

#include "platform/WindowSystem.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quillfern {

// A window system the test sets up: which windows exist and which one is active, whether a
// compositing manager runs (`setCompositing` plays one starting or stopping); it records every
// request. Activating an existing window makes it the
// active one, as a window manager would.
class FakeWindowSystem final : public WindowSystem {
public:
    std::optional<WId> activeWindow() const override { return active; }
    bool windowExists(WId window) const override { return existing.count(window) > 0; }
    void activate(WId window) override
    {
        activations.push_back(window);
        if (windowExists(window))
            active = window;
    }
    void applyFloatingPanelHints(WId window) override { hintedWindows.push_back(window); }
    bool hasCompositingManager() const override { return compositing; }
    void onCompositingChanged(std::function<void()> changed) override { compositingWatchers.push_back(std::move(changed)); }
    void setInputRegion(WId window, const QRegion& region) override { inputRegions[window] = region; }

    void setCompositing(bool on)
    {
        compositing = on;
        for (const std::function<void()>& watcher : compositingWatchers)
            watcher();
    }

    std::optional<WId> active;
    std::set<WId> existing;
    bool compositing = true;
    std::vector<WId> activations;
    std::vector<WId> hintedWindows;
    std::map<WId, QRegion> inputRegions;
    std::vector<std::function<void()>> compositingWatchers;
};

} // namespace quillfern
