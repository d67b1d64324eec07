#pragma once

#include "support/LastGuard.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;
class QWindow;

namespace quillfern {

// Another application on a test's X server, with a connection of its own: it makes windows for
// the person to work in, reads the properties the window manager and the program under test set,
// and wakes a waiting test whenever something it watches changes. Main thread.
class X11TestClient final : public QObject {
    Q_OBJECT
public:
    explicit X11TestClient(const QByteArray& display);
    ~X11TestClient() override;

    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    bool isConnected() const { return connection_ != nullptr; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(const char* name);

    // Maps a top-level window of this client that takes keyboard focus, and watches it.
    xcb_window_t createWindow(const QRect& geometry, const QByteArray& title);
    void destroyWindow(xcb_window_t window);

    // Wakes waitUntil() on the window's property and focus changes (the root's are watched always).
    void watch(xcb_window_t window);

    // A property of 32-bit values of `type`; empty when it is missing or of another type.
    std::vector<std::uint32_t> property(xcb_window_t window, const char* name, xcb_atom_t type);
    // The atoms of an atom-list property, such as _NET_WM_STATE.
    std::vector<xcb_atom_t> atoms(xcb_window_t window, const char* name);
    // The window holding the input focus (none, pointer root or the root itself: none).
    std::optional<xcb_window_t> inputFocus();
    // Whether keys typed now reach `window`, a window of the program under test: the server's
    // input focus is that window or one inside it, and the program has heard so (it is the
    // program's focus window). A program may take a window for its active one before the window
    // manager has focused it (a test that activates it itself, a window still being placed); keys
    // typed then go elsewhere and are lost.
    bool keysReach(const QWindow* window);

    // Takes or gives up a selection, as a compositing manager takes _NET_WM_CM_S0.
    void ownSelection(const QByteArray& name, bool own);
    // The window that owns a selection (such as a tray's _NET_SYSTEM_TRAY_S0), if any.
    std::optional<xcb_window_t> selectionOwner(const char* name);

    // Also wakes waitUntil() when windows below `window` are made, mapped, moved between parents or
    // destroyed.
    void watchStructure(xcb_window_t window);
    // Every window below `window`, at any depth.
    std::vector<xcb_window_t> descendants(xcb_window_t window);
    // A text property (such as WM_NAME, _NET_WM_NAME or WM_CLASS) as its bytes; empty when missing.
    QByteArray text(xcb_window_t window, const char* name);
    // Whether the window and all its ancestors are mapped.
    bool isViewable(xcb_window_t window);
    // Whether the window bypasses the window manager (menus, tooltips).
    bool isOverrideRedirect(xcb_window_t window);
    // The whole screen as it shows now.
    QImage grabScreen();

    // Types through XTest as the person would: the modifiers pressed in order, the key tapped, all
    // let go again. Keys are named by their keysyms. With `after`, the server holds the first press
    // back for that long from when it receives it (XTest's own delay; until then it runs no later
    // request of this client), as a person pauses to read before typing.
    void typeChord(const std::vector<xcb_keysym_t>& modifiers, xcb_keysym_t key,
                   std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // Presses a key through XTest and keeps it down (`down`), or lets it go, as a hand holds a key:
    // while it is down the server repeats it by itself, after its repeat delay. Returns once the
    // server has taken the request.
    void holdKey(xcb_keysym_t key, bool down);
    // Where a window lies on the root window, as the server has it now (a window manager may have
    // placed it elsewhere than asked); empty when it has gone.
    QRect geometry(xcb_window_t window);
    // Moves the pointer to a point of the root window, through XTest, and waits until the server
    // has moved it.
    void movePointer(QPoint rootPosition);
    // Moves the pointer there and clicks the first button, through XTest.
    void click(QPoint rootPosition);
    // Whether the top-level window that holds `window` (the window manager's frame around it, else
    // the window itself) takes a press at a point of the root window by its input shape; a point
    // it leaves out goes to what lies beneath. Wakes waitUntil() when that shape changes.
    bool topLevelTakesPointerAt(xcb_window_t window, QPoint rootPosition);
    // Counts the presses of a pointer button that reach `window` (a window of this client), and
    // wakes waitUntil() on each.
    void watchButtons(xcb_window_t window);
    int buttonPresses(xcb_window_t window) const;

    // Runs the event loop until `condition` holds, checking it again after every X event this
    // client receives and every change of the program's focus window; false when `timeoutMs`
    // passes first (by default only the last guard against a lost event).
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = testing::kLastGuardMs);

signals:
    void eventsArrived();

private:
    bool drainEvents();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t selectionWindow_ = XCB_WINDOW_NONE;
    std::map<QByteArray, xcb_atom_t> atoms_;
    std::map<xcb_window_t, int> buttonPresses_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillfern
