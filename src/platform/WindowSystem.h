#pragma once

#include <QRegion>
#include <QWindow>

#include <functional>
#include <optional>

namespace quillfern {

// What the popup needs from the desktop's window system beyond what Qt offers: which window has
// focus, handing focus to a window (ours or another application's), the hints that keep a floating
// panel above other windows on every desktop and out of the taskbar, and whether windows can be
// translucent, and which part of a window takes clicks. Windows are named by their native id
// (QWindow::winId() for our own). Main thread.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The window that has keyboard focus, as the window manager announces it; with no window
    // manager, the window holding the input focus. None when no window has it.
    virtual std::optional<WId> activeWindow() const = 0;

    // Whether the window still exists (an application may have closed it meanwhile).
    virtual bool windowExists(WId window) const = 0;

    // Asks for `window` to be raised and given keyboard focus, as a person's click on it in a
    // taskbar would. Without a window manager, the input focus is set directly.
    virtual void activate(WId window) = 0;
    // Asks for `window` to be activated as the program's own request, stamped with the time the
    // program was launched: one the person did not make at this moment (a window opening at launch),
    // which a window manager's focus-stealing prevention may turn down when the person has worked
    // elsewhere since.
    virtual void activateAsLaunched(WId window) { activate(window); }

    // For a mapped floating panel: shown on every desktop, kept above other windows, and left out
    // of taskbars and pagers. A window manager forgets these when a window is unmapped, so they are
    // asked for again after every map.
    virtual void applyFloatingPanelHints(WId window) = 0;

    // Whether a compositing manager runs, so that translucent windows are drawn as such.
    virtual bool hasCompositingManager() const = 0;
    // Calls `changed` on a later turn of the main loop each time a compositing manager starts or
    // stops, for as long as this object lives.
    virtual void onCompositingChanged(std::function<void()> changed) = 0;

    // Lets `window` (one of ours) take pointer input only inside `region`, in its native pixels;
    // a click anywhere else on it reaches what lies beneath. Drawing is not affected.
    virtual void setInputRegion(WId window, const QRegion& region) = 0;
};

// Whether `window` is one of this program's own top-level windows.
bool isOwnWindow(WId window);

} // namespace quillfern
