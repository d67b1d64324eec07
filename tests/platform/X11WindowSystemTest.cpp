#include "platform/Appearance.h"
#include "platform/X11WindowSystem.h"
#include "support/ChildTestRun.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

// The window layer on a real X server. The test starts its own Xvfb, with openbox or with no window
// manager at all, and runs this test program again on it under Qt's xcb platform; the child plays
// the popup, and a second client on its own connection plays the application the person works in.

namespace quillfern {
namespace {

const char* const kRole = "QF_X11_WINDOW_SYSTEM_ROLE";
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// The popup as the panel makes it: floating, frameless, never taking focus when it appears.
std::unique_ptr<QWidget> floatingPanel()
{
    auto panel = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                        | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(QStringLiteral("Floating panel"));
    panel->setGeometry(560, 420, 220, 160);
    return panel;
}

// The states and desktop the panel asked for, as the window (or its manager) holds them.
struct PanelHints {
    bool above;
    bool skipsTaskbar;
    bool skipsPager;
    bool onAllDesktops;

    static PanelHints of(X11TestClient& client, xcb_window_t window)
    {
        const std::vector<xcb_atom_t> states = client.atoms(window, "_NET_WM_STATE");
        const std::vector<std::uint32_t> desktop = client.property(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
        return {contains(states, client.atom("_NET_WM_STATE_ABOVE")),
                contains(states, client.atom("_NET_WM_STATE_SKIP_TASKBAR")),
                contains(states, client.atom("_NET_WM_STATE_SKIP_PAGER")),
                desktop.size() == 1 && desktop[0] == kAllDesktops};
    }
    bool all() const { return above && skipsTaskbar && skipsPager && onAllDesktops; }
};

// WM_HINTS: flags, then the input hint.
bool takesInput(X11TestClient& client, xcb_window_t window)
{
    const std::vector<std::uint32_t> hints = client.property(window, "WM_HINTS", XCB_ATOM_WM_HINTS);
    return hints.size() < 2 || !(hints[0] & 1) || hints[1] != 0;
}

TEST(X11WindowSystemChild, WithAWindowManager)
{
    if (qgetenv(kRole) != "manager")
        GTEST_SKIP() << "helper of the live X11 window system test";
    X11WindowSystem windows;
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    ASSERT_TRUE(windows.hasWindowManager());

    // The application the person works in has focus.
    const xcb_window_t editor = person.createWindow(QRect(40, 40, 300, 200), "Editor");
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }))
        << "the window manager did not focus the new window";

    const auto panel = floatingPanel();
    panel->show();
    const auto id = xcb_window_t(panel->winId());
    person.watch(id);
    windows.applyFloatingPanelHints(id);
    ASSERT_TRUE(person.waitUntil([&] { return PanelHints::of(person, id).all(); }))
        << "above " << PanelHints::of(person, id).above << ", no taskbar " << PanelHints::of(person, id).skipsTaskbar
        << ", no pager " << PanelHints::of(person, id).skipsPager << ", all desktops "
        << PanelHints::of(person, id).onAllDesktops;
    EXPECT_FALSE(takesInput(person, id));
    // Stacked above the person's window.
    const std::vector<std::uint32_t> stacking = person.property(person.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const auto editorAt = std::find(stacking.begin(), stacking.end(), editor);
    const auto panelAt = std::find(stacking.begin(), stacking.end(), id);
    ASSERT_NE(panelAt, stacking.end());
    EXPECT_LT(editorAt, panelAt);
    // The person keeps typing into the editor.
    QCoreApplication::processEvents();
    EXPECT_EQ(windows.activeWindow(), WId(editor));
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_TRUE(isOwnWindow(id));
    EXPECT_FALSE(isOwnWindow(editor));

    // Asked for, the panel takes focus once it accepts it; the editor gets it back the same way.
    panel->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    EXPECT_TRUE(panel->isVisible());
    windows.activate(id);
    EXPECT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(id) && panel->isActiveWindow(); }));
    windows.activate(editor);
    EXPECT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor) && !panel->isActiveWindow(); }));

    // Hidden and shown again, the panel asks again and gets the same.
    panel->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    panel->hide();
    panel->show();
    windows.applyFloatingPanelHints(id);
    EXPECT_TRUE(person.waitUntil([&] { return PanelHints::of(person, id).all(); }));
    EXPECT_EQ(windows.activeWindow(), WId(editor));

    EXPECT_TRUE(windows.windowExists(editor));
    person.destroyWindow(editor);
    EXPECT_TRUE(person.waitUntil([&] { return !windows.windowExists(editor); }));

    // A compositing manager is whoever owns the screen's selection.
    EXPECT_FALSE(windows.hasCompositingManager());
    EXPECT_TRUE(Appearance::live(windows).reduceTransparency);
    person.ownSelection("_NET_WM_CM_S0", true);
    EXPECT_TRUE(windows.hasCompositingManager());
    EXPECT_EQ(Appearance::live(windows), (Appearance{.reduceTransparency = false, .increaseContrast = false}));
    person.ownSelection("_NET_WM_CM_S0", false);
    EXPECT_FALSE(windows.hasCompositingManager());
}

TEST(X11WindowSystemChild, WithoutAWindowManager)
{
    if (qgetenv(kRole) != "bare")
        GTEST_SKIP() << "helper of the live X11 window system test";
    X11WindowSystem windows;
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    EXPECT_FALSE(windows.hasWindowManager());

    // Nobody hands out focus: the layer sets the input focus itself.
    const xcb_window_t editor = person.createWindow(QRect(40, 40, 300, 200), "Editor");
    EXPECT_EQ(windows.activeWindow(), std::nullopt);
    windows.activate(editor);
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));

    const auto panel = floatingPanel();
    panel->show();
    const auto id = xcb_window_t(panel->winId());
    person.watch(id);
    windows.applyFloatingPanelHints(id);
    // Kept on the window itself, for a manager that comes later.
    ASSERT_TRUE(person.waitUntil([&] { return PanelHints::of(person, id).all(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(person.inputFocus(), editor);
    EXPECT_EQ(windows.activeWindow(), WId(editor));

    panel->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    windows.activate(id);
    EXPECT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(id) && panel->isActiveWindow(); }));
    windows.activate(editor);
    EXPECT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));

    // A window that is gone cannot be given focus; nothing changes.
    person.destroyWindow(editor);
    EXPECT_TRUE(person.waitUntil([&] { return !windows.windowExists(editor); }));
    windows.activate(editor);
    EXPECT_FALSE(windows.windowExists(editor));
}

TEST(X11WindowSystemLive, FloatingPanelWithOpenbox)
{
    if (!qgetenv(kRole).isEmpty())
        GTEST_SKIP() << "already the helper";
    XvfbServer server{{.screen = "800x600x24", .windowManager = true}};
    ASSERT_TRUE(server.isRunning() && server.hasWindowManager()) << server.failure().toStdString();
    testing::runChildTest(server, kRole, "manager", QStringLiteral("X11WindowSystemChild.WithAWindowManager"));
}

// The window tests start with the person's window focused by the manager. openbox names its check
// window before it has finished starting; a window mapped in between is managed and never focused.
TEST(X11WindowSystemLive, TheManagerFocusesAWindowMappedTheMomentTheServerIsThere)
{
    XvfbServer server{{.screen = "800x600x24", .windowManager = true}};
    ASSERT_TRUE(server.isRunning() && server.hasWindowManager()) << server.failure().toStdString();
    X11TestClient person(server.display());
    ASSERT_TRUE(person.isConnected());
    const xcb_window_t editor = person.createWindow(QRect(40, 40, 300, 200), "Editor");
    EXPECT_TRUE(person.waitUntil([&] {
        return person.property(person.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW) == std::vector{editor};
    }));
}

TEST(X11WindowSystemLive, FloatingPanelWithoutAWindowManager)
{
    if (!qgetenv(kRole).isEmpty())
        GTEST_SKIP() << "already the helper";
    XvfbServer server{{.screen = "800x600x24"}};
    ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
    testing::runChildTest(server, kRole, "bare", QStringLiteral("X11WindowSystemChild.WithoutAWindowManager"));
}

// The launch's time, as a launcher hands it over in the startup id (the desktop's startup
// notification: "<anything>_TIME<X server time>").
TEST(X11WindowSystem, ReadsTheLaunchTimeFromTheStartupId)
{
    const std::pair<QByteArray, std::optional<std::uint32_t>> cases[] = {
        {"gnome-shell-1234-host-quillfern-7_TIME123456", 123456u},
        {"kwin;1700000000;42;0_TIME4294967295", 4294967295u},
        {"launcher_TIME0", std::nullopt},
        {"launcher_TIME4294967296", std::nullopt},
        {"launcher_TIMEsoon", std::nullopt},
        {"launcher-without-a-time", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, time] : cases)
        EXPECT_EQ(X11WindowSystem::startupIdTime(id), time) << id.toStdString();
}

TEST(X11WindowSystem, WithoutAnX11ConnectionKnowsNoWindow)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs on a platform without X11";
    X11WindowSystem windows;
    QWidget window;
    window.show();
    EXPECT_EQ(windows.activeWindow(), std::nullopt);
    EXPECT_FALSE(windows.windowExists(window.winId()));
    EXPECT_FALSE(windows.hasWindowManager());
    EXPECT_FALSE(windows.hasCompositingManager());
    windows.activate(window.winId());
    windows.activateAsLaunched(window.winId());
    EXPECT_EQ(windows.launchTime(), std::nullopt);
    windows.applyFloatingPanelHints(window.winId());
    EXPECT_TRUE(Appearance::live(windows).reduceTransparency);
    EXPECT_TRUE(isOwnWindow(window.winId()));
}

} // namespace
} // namespace quillfern
