#include "platform/X11WindowSystem.h"

#include "platform/MainThread.h"
#include "platform/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <xcb/shape.h>

namespace quillfern {

namespace {

// The source a request names: a pager or taskbar acts for the person, so a window manager grants
// it where focus-stealing prevention would hold back an ordinary application's own request.
constexpr std::uint32_t kSourceApplication = 1;
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kStateAdd = 1;

// The screen number of the display Qt connected to (":0.1" names screen 1; most name none, 0).
int screenNumberOf(const QByteArray& display)
{
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int number = display.mid(dot + 1).toInt(&ok);
    return ok && number >= 0 ? number : 0;
}

xcb_window_t rootOf(xcb_connection_t* connection, int screen)
{
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; roots.rem > 0; xcb_screen_next(&roots), ++index) {
        if (index == screen)
            return roots.data->root;
    }
    return XCB_WINDOW_NONE;
}

// Our requests' errors come back to us here instead of reaching Qt's event queue, where a
// window that went away meanwhile would be logged as a protocol error.
void discardErrorOf(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    std::free(xcb_request_check(connection, cookie));
}

// The X server's time now, read from the PropertyNotify a property change of our own brings, over a
// connection of our own so that no event of Qt's is taken.
std::optional<std::uint32_t> serverTimeNow(const QByteArray& displayName)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    std::optional<std::uint32_t> time;
    const xcb_window_t root = xcb_connection_has_error(connection) ? xcb_window_t(XCB_WINDOW_NONE) : rootOf(connection, screen);
    if (root != XCB_WINDOW_NONE) {
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(connection);
        // The notice follows the request at once; a broken connection ends the wait with none.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const bool notice = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (notice)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (notice)
                break;
        }
    }
    xcb_disconnect(connection);
    return time;
}

} // namespace

// Qt's connection follows the compositing manager's selection (_NET_WM_CM_S<n>) through the XFixes
// extension, which it asks for those events itself; this filter hears the same events (and the
// clipboard's, which XFixes reports alike) and asks again, on a later turn, whether a compositing
// manager runs: the callbacks hear only of a change.
class X11WindowSystem::CompositingWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    CompositingWatch(const X11WindowSystem& windows, std::uint8_t selectionNotify)
        : windows_(windows)
        , selectionNotify_(selectionNotify)
        , compositing_(windows.hasCompositingManager())
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~CompositingWatch() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    void add(std::function<void()> changed) { callbacks_.push_back(std::move(changed)); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || isCheckQueued_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != selectionNotify_)
            return false;
        isCheckQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void check()
    {
        isCheckQueued_ = false;
        const bool compositing = windows_.hasCompositingManager();
        if (compositing == compositing_)
            return;
        compositing_ = compositing;
        // A callback may add another; those added run from the next change on.
        const std::vector<std::function<void()>> callbacks = callbacks_;
        for (const std::function<void()>& callback : callbacks)
            callback();
    }

    const X11WindowSystem& windows_;
    std::uint8_t selectionNotify_;
    bool compositing_;
    bool isCheckQueued_ = false;
    std::vector<std::function<void()>> callbacks_;
};


X11WindowSystem::~X11WindowSystem() = default;

X11WindowSystem::X11WindowSystem()
{
    if (const std::optional<Display> x = display()) {
        launchTime_ = startupIdTime(qgetenv("DESKTOP_STARTUP_ID"));
        if (!launchTime_)
            launchTime_ = serverTimeNow(qgetenv("DISPLAY"));
    }
}

std::optional<std::uint32_t> X11WindowSystem::startupIdTime(const QByteArray& startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const qulonglong time = startupId.mid(at + 5).toULongLong(&ok);
    if (!ok || time == 0 || time > 0xFFFFFFFFULL)
        return std::nullopt;
    return static_cast<std::uint32_t>(time);
}

std::optional<X11WindowSystem::Display> X11WindowSystem::display() const
{
    assertMainThread();
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return std::nullopt;
    const int screen = screenNumberOf(qgetenv("DISPLAY"));
    const xcb_window_t root = rootOf(connection, screen);
    if (root == XCB_WINDOW_NONE)
        return std::nullopt;
    return Display{connection, root, screen};
}

xcb_atom_t X11WindowSystem::atom(xcb_connection_t* connection, const QByteArray& name) const
{
    if (const auto known = atoms_.find(name); known != atoms_.end())
        return known->second;
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, std::uint16_t(name.size()), name.constData()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    atoms_.emplace(name, reply->atom);
    return reply->atom;
}

std::optional<xcb_window_t> X11WindowSystem::windowProperty(const Display& display, xcb_window_t window,
                                                            const char* name) const
{
    xcb_connection_t* connection = display.connection;
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, false, window, atom(connection, name), XCB_ATOM_WINDOW, 0, 1);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool X11WindowSystem::hasWindowManager() const
{
    const std::optional<Display> x = display();
    if (!x)
        return false;
    // The manager names a window of its own on the root and on that window itself; a name left
    // behind by a manager that has gone points at a window that is gone or says otherwise.
    const std::optional<xcb_window_t> check = windowProperty(*x, x->root, "_NET_SUPPORTING_WM_CHECK");
    return check && *check != XCB_WINDOW_NONE && windowProperty(*x, *check, "_NET_SUPPORTING_WM_CHECK") == check;
}

std::optional<WId> X11WindowSystem::activeWindow() const
{
    const std::optional<Display> x = display();
    if (!x)
        return std::nullopt;
    if (hasWindowManager()) {
        const std::optional<xcb_window_t> active = windowProperty(*x, x->root, "_NET_ACTIVE_WINDOW");
        if (!active || *active == XCB_WINDOW_NONE)
            return std::nullopt;
        return WId(*active);
    }
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(x->connection, xcb_get_input_focus(x->connection), nullptr));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == x->root)
        return std::nullopt;
    return WId(focus->focus);
}

bool X11WindowSystem::windowExists(WId window) const
{
    const std::optional<Display> x = display();
    if (!x || window == 0)
        return false;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        x->connection, xcb_get_window_attributes(x->connection, xcb_window_t(window)), nullptr));
    return attributes != nullptr;
}

void X11WindowSystem::sendToRoot(const Display& display, xcb_window_t window, const char* type, std::uint32_t d0,
                                 std::uint32_t d1, std::uint32_t d2, std::uint32_t d3) const
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(display.connection, type);
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = d3;
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        display.connection, false, display.root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    discardErrorOf(display.connection, cookie);
}

void X11WindowSystem::activate(WId window)
{
    const std::optional<Display> x = display();
    if (!x || window == 0)
        return;
    if (hasWindowManager()) {
        // No timestamp of a user action is at hand; a pager's request needs none.
        sendToRoot(*x, xcb_window_t(window), "_NET_ACTIVE_WINDOW", kSourcePager, XCB_CURRENT_TIME, 0);
        return;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    discardErrorOf(x->connection, xcb_configure_window_checked(x->connection, xcb_window_t(window),
                                                               XCB_CONFIG_WINDOW_STACK_MODE, &above));
    // Fails for a window that is not viewable; then nothing changes.
    discardErrorOf(x->connection, xcb_set_input_focus_checked(x->connection, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                              xcb_window_t(window), XCB_CURRENT_TIME));
}

void X11WindowSystem::activateAsLaunched(WId window)
{
    const std::optional<Display> x = display();
    if (!x || window == 0)
        return;
    // Without a window manager nothing holds focus back: the ordinary request serves.
    if (!hasWindowManager() || !launchTime_) {
        activate(window);
        return;
    }
    sendToRoot(*x, xcb_window_t(window), "_NET_ACTIVE_WINDOW", kSourceApplication, *launchTime_, 0);
}

void X11WindowSystem::addStates(const Display& display, xcb_window_t window,
                                const std::vector<xcb_atom_t>& states) const
{
    xcb_connection_t* connection = display.connection;
    const xcb_atom_t property = atom(connection, "_NET_WM_STATE");
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
    std::vector<xcb_atom_t> present;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        present.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const xcb_atom_t state : states) {
        if (std::find(present.begin(), present.end(), state) == present.end())
            present.push_back(state);
    }
    discardErrorOf(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, property,
                                                           XCB_ATOM_ATOM, 32, std::uint32_t(present.size()),
                                                           present.data()));
}

void X11WindowSystem::applyFloatingPanelHints(WId window)
{
    const std::optional<Display> x = display();
    if (!x || window == 0)
        return;
    const auto id = xcb_window_t(window);
    xcb_connection_t* connection = x->connection;
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    if (hasWindowManager()) {
        // A managed window's desktop and states belong to its manager, which takes requests.
        sendToRoot(*x, id, "_NET_WM_DESKTOP", kAllDesktops, kSourceApplication);
        sendToRoot(*x, id, "_NET_WM_STATE", kStateAdd, skipTaskbar, skipPager, kSourceApplication);
        sendToRoot(*x, id, "_NET_WM_STATE", kStateAdd, above, XCB_ATOM_NONE, kSourceApplication);
    } else {
        // Kept on the window for a manager that starts later.
        discardErrorOf(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id,
                                                               atom(connection, "_NET_WM_DESKTOP"),
                                                               XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops));
        addStates(*x, id, {skipTaskbar, skipPager, above});
    }
    xcb_flush(connection);
}

bool X11WindowSystem::hasCompositingManager() const
{
    const std::optional<Display> x = display();
    if (!x)
        return false;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(x->screen);
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x->connection, xcb_get_selection_owner(x->connection, atom(x->connection, selection)), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void X11WindowSystem::onCompositingChanged(std::function<void()> changed)
{
    const std::optional<Display> x = display();
    if (!x)
        return;
    if (!compositingWatch_) {
        static constexpr char kXFixes[] = "XFIXES";
        const XcbReply<xcb_query_extension_reply_t> xfixes(xcb_query_extension_reply(
            x->connection, xcb_query_extension(x->connection, sizeof kXFixes - 1, kXFixes), nullptr));
        // Without the extension nothing tells of a change; what was found at the start stands.
        if (!xfixes || !xfixes->present)
            return;
        // Its selection notification is the extension's first event.
        compositingWatch_ = std::make_unique<CompositingWatch>(*this, xfixes->first_event);
    }
    compositingWatch_->add(std::move(changed));
}

void X11WindowSystem::setInputRegion(WId window, const QRegion& region)
{
    const std::optional<Display> x = display();
    if (!x)
        return;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x->connection, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region) {
        rectangles.push_back({std::int16_t(rect.x()), std::int16_t(rect.y()), std::uint16_t(rect.width()),
                              std::uint16_t(rect.height())});
    }
    discardErrorOf(x->connection,
                   xcb_shape_rectangles_checked(x->connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                                XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window), 0, 0,
                                                std::uint32_t(rectangles.size()), rectangles.data()));
}

} // namespace quillfern
