#pragma once

#include "platform/WindowSystem.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

namespace quillfern {

// The window system on X11, spoken through Qt's own connection to the display (so requests about
// our windows are ordered with Qt's own), following the freedesktop window-manager conventions.
// Without an X11 connection (another Qt platform) it knows of no window and does nothing.
// Main thread.
class X11WindowSystem final : public WindowSystem {
public:
    // Notes the launch's time: the one the launcher passed in DESKTOP_STARTUP_ID, else the X
    // server's time now.
    X11WindowSystem();
    ~X11WindowSystem() override;

    std::optional<WId> activeWindow() const override;
    bool windowExists(WId window) const override;
    void activate(WId window) override;
    void activateAsLaunched(WId window) override;
    // The X server time of the launch; none without a display.
    std::optional<std::uint32_t> launchTime() const { return launchTime_; }
    // The time a launcher passed in a startup id ("…_TIME<server time>"), if it holds one.
    static std::optional<std::uint32_t> startupIdTime(const QByteArray& startupId);
    void applyFloatingPanelHints(WId window) override;
    bool hasCompositingManager() const override;
    void onCompositingChanged(std::function<void()> changed) override;
    void setInputRegion(WId window, const QRegion& region) override;

    // Whether a window manager following those conventions runs on the screen.
    bool hasWindowManager() const;

private:
    struct Display {
        xcb_connection_t* connection;
        xcb_window_t root;
        int screen;
    };

    std::optional<Display> display() const;
    xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) const;
    std::optional<xcb_window_t> windowProperty(const Display& display, xcb_window_t window, const char* name) const;
    void sendToRoot(const Display& display, xcb_window_t window, const char* type, std::uint32_t d0,
                    std::uint32_t d1 = 0, std::uint32_t d2 = 0, std::uint32_t d3 = 0) const;
    void addStates(const Display& display, xcb_window_t window, const std::vector<xcb_atom_t>& states) const;

    mutable std::map<QByteArray, xcb_atom_t> atoms_;
    std::optional<std::uint32_t> launchTime_;
    class CompositingWatch;
    std::unique_ptr<CompositingWatch> compositingWatch_;
};

} // namespace quillfern
