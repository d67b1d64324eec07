/*
 * Drives and inspects an X server for tests through an xcb connection of its own, apart from Qt's.
 * The constructor connects to the given display, selects property and focus-change events on the
 * root window, and turns each readable moment of the connection's socket into a drainEvents call,
 * which counts button presses on watched windows and emits eventsArrived if anything was read.
 * Queries are round trips on this connection; input is faked through XTest on the root window.
 * waitUntil runs a local Qt event loop and checks a condition on events, focus changes and a 50 ms
 * tick until it holds or the deadline passes.
 */
#include "support/X11TestClient.h"

#include "platform/XcbReply.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <utility>

#include <xcb/shape.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace quillfern {

namespace {

constexpr std::uint32_t kWatchedEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;

} // namespace

X11TestClient::X11TestClient(const QByteArray& display)
{
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns a connection object even when it fails, and that object must still
        // be disconnected; connection_ then stays unset.
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    // The root of the first screen the server lists.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    watch(root_);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    // drainEvents reads every queued event, so one activation can cover many events; the signal
    // goes out only when at least one was read.
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (drainEvents())
            emit eventsArrived();
    });
}

X11TestClient::~X11TestClient()
{
    // The notifier goes first, so it never watches the descriptor of a closed connection.
    delete notifier_;
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_atom_t X11TestClient::atom(const char* name)
{
    // Names are cached with their result, failures as XCB_ATOM_NONE, so each name costs at most
    // one round trip.
    if (const auto known = atoms_.find(name); known != atoms_.end())
        return known->second;
    // only_if_exists is false: the server creates the atom if it is not yet known.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, false, std::uint16_t(qstrlen(name)), name), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    atoms_.emplace(name, value);
    return value;
}

xcb_window_t X11TestClient::createWindow(const QRect& geometry, const QByteArray& title)
{
    const xcb_window_t window = xcb_generate_id(connection_);
    // Values go in the order of their mask bits: background pixel, then event mask.
    const std::uint32_t values[] = {0xFFFFFF, kWatchedEvents};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, std::int16_t(geometry.x()),
                      std::int16_t(geometry.y()), std::uint16_t(geometry.width()), std::uint16_t(geometry.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(title.size()), title.constData());
    // Flags: the input hint is given, and it is true.
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    // The window is mapped and the requests flushed; nothing waits for it to become viewable.
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return window;
}

void X11TestClient::destroyWindow(xcb_window_t window)
{
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

void X11TestClient::watch(xcb_window_t window)
{
    // This replaces the window's whole event mask. watchButtons and watchStructure replace it too,
    // so calling one after the other drops the extra events of the first.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &kWatchedEvents);
    xcb_flush(connection_);
}

std::vector<std::uint32_t> X11TestClient::property(xcb_window_t window, const char* name, xcb_atom_t type)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, false, window, atom(name), type, 0, 1024), nullptr));
    // A missing property, one of another type or one not made of 32-bit items all give an empty
    // vector.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: three atoms come as 12 bytes and give three values.
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<xcb_atom_t> X11TestClient::atoms(xcb_window_t window, const char* name)
{
    return property(window, name, XCB_ATOM_ATOM);
}

std::optional<xcb_window_t> X11TestClient::inputFocus()
{
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // No focus, pointer-root focus and focus on the root all count as no focus window.
    if (!reply || reply->focus == XCB_WINDOW_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || reply->focus == root_)
        return std::nullopt;
    return reply->focus;
}

bool X11TestClient::keysReach(const QWindow* window)
{
    if (!window || QGuiApplication::focusWindow() != window)
        return false;
    // Keys reach the window when the X focus is on it or on a window inside it: the walk climbs
    // parents from the focus until it meets the window, and gives up at a top-level window
    // directly under the root.
    const auto wanted = static_cast<xcb_window_t>(window->winId());
    std::optional<xcb_window_t> at = inputFocus();
    while (at && *at != wanted) {
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, *at), nullptr));
        if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE)
            return false;
        at = tree->parent;
    }
    return at.has_value();
}

void X11TestClient::ownSelection(const QByteArray& name, bool own)
{
    // One unmapped 1×1 input-only window is made on first use and owns every selection this client
    // takes.
    if (selectionWindow_ == XCB_WINDOW_NONE) {
        selectionWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, selectionWindow_, root_, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    xcb_set_selection_owner(connection_, own ? selectionWindow_ : xcb_window_t(XCB_WINDOW_NONE), atom(name.constData()),
                            XCB_CURRENT_TIME);
    // The request has reached the server once a reply to a later one has come back.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11TestClient::typeChord(const std::vector<xcb_keysym_t>& modifiers, xcb_keysym_t key,
                              std::chrono::milliseconds after)
{
    // Keysyms are turned into keycodes through the server's current keyboard map; a keysym with no
    // key is sent as keycode 0.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    // XTest's time field is a delay in milliseconds; the later events queue behind the first.
    auto delay = static_cast<std::uint32_t>(after.count());
    const auto fake = [&](std::uint8_t type, xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_test_fake_input(connection_, type, code, std::exchange(delay, XCB_CURRENT_TIME), root_, 0, 0, 0);
    };
    for (const xcb_keysym_t modifier : modifiers)
        fake(XCB_KEY_PRESS, modifier);
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    // Modifiers are released in the reverse of their press order.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        fake(XCB_KEY_RELEASE, *it);
    xcb_key_symbols_free(symbols);
    // Only flushed: unlike holdKey, this returns before the server has seen the events.
    xcb_flush(connection_);
}

void X11TestClient::holdKey(xcb_keysym_t key, bool down)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, key);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
    // The same round trip as in ownSelection: the key is down or up at the server when this
    // returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

QRect X11TestClient::geometry(xcb_window_t window)
{
    const XcbReply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // Translating (0, 0) to the root gives the origin in root coordinates; the geometry reply's
    // own x and y are relative to the parent.
    const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!size || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, size->width, size->height);
}

void X11TestClient::movePointer(QPoint rootPosition)
{
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(rootPosition.x()),
                        std::int16_t(rootPosition.y()), 0);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11TestClient::click(QPoint rootPosition)
{
    movePointer(rootPosition);
    // Button 1 is pressed and released where movePointer has already put the pointer.
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(connection_);
}

void X11TestClient::watchButtons(xcb_window_t window)
{
    const std::uint32_t mask = kWatchedEvents | XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    // emplace keeps the count of a window already watched; counts grow only in drainEvents.
    buttonPresses_.emplace(window, 0);
}

int X11TestClient::buttonPresses(xcb_window_t window) const
{
    const auto found = buttonPresses_.find(window);
    return found == buttonPresses_.end() ? 0 : found->second;
}

std::optional<xcb_window_t> X11TestClient::selectionOwner(const char* name)
{
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom(name)), nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    return reply->owner;
}

void X11TestClient::watchStructure(xcb_window_t window)
{
    const std::uint32_t mask = kWatchedEvents | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

bool X11TestClient::topLevelTakesPointerAt(xcb_window_t window, QPoint rootPosition)
{
    // The climb stops at the child of the root that holds the window, which may be a window
    // manager's frame.
    xcb_window_t topLevel = window;
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, topLevel), nullptr));
        if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE)
            break;
        topLevel = tree->parent;
    }
    xcb_shape_select_input(connection_, topLevel, 1);
    const QPoint origin = geometry(topLevel).topLeft();
    const XcbReply<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(
        connection_, xcb_shape_get_rectangles(connection_, topLevel, XCB_SHAPE_SK_INPUT), nullptr));
    // With no reply, the window counts as taking the pointer.
    if (!shape)
        return true;
    const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(shape.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i) {
        const xcb_rectangle_t& r = rectangles[i];
        // Input rectangles are relative to the top-level's origin: with the origin at (100, 50), a
        // rectangle at (0, 0) of 20×10 covers root x 100 to 119 and y 50 to 59.
        if (QRect(origin.x() + r.x, origin.y() + r.y, r.width, r.height).contains(rootPosition))
            return true;
    }
    return false;
}

std::vector<xcb_window_t> X11TestClient::descendants(xcb_window_t window)
{
    std::vector<xcb_window_t> found;
    // Depth first: each child comes before its own descendants, and those come before its next
    // sibling.
    const XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!reply)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    for (int i = 0; i < xcb_query_tree_children_length(reply.get()); ++i) {
        found.push_back(children[i]);
        const std::vector<xcb_window_t> below = descendants(children[i]);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

QByteArray X11TestClient::text(xcb_window_t window, const char* name)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, false, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    // Any type is taken as long as its items are 8-bit; up to 1024 32-bit units, so 4096 bytes,
    // are read.
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

bool X11TestClient::isViewable(xcb_window_t window)
{
    const XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11TestClient::isOverrideRedirect(xcb_window_t window)
{
    const XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->override_redirect;
}

QImage X11TestClient::grabScreen()
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, ~0u),
        nullptr));
    // A 24-bit screen comes as 32 bits a pixel, blue first: what QImage calls RGB32 on this machine.
    if (!reply || reply->depth != 24)
        return {};
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    // A reply shorter than four bytes a pixel gives an empty image: 4×2 pixels need 32 bytes.
    if (xcb_get_image_data_length(reply.get()) < width * height * 4)
        return {};
    // copy() because the pixels belong to the reply, which is freed on return.
    return QImage(xcb_get_image_data(reply.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

bool X11TestClient::drainEvents()
{
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask drops the bit that marks an event sent by another client, so sent presses are
        // counted as well.
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            if (const auto watched = buttonPresses_.find(press->event); watched != buttonPresses_.end())
                ++watched->second;
        }
        std::free(event);
        any = true;
    }
    return any;
}

bool X11TestClient::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Met once is met: a condition read again after the loop may see a later state (a file
    // replaced meanwhile) that the wait was not about.
    bool met = false;
    // The condition is read on the loop's thread; once it holds, met stays true and the loop
    // quits.
    const auto check = [&] {
        if (condition()) {
            met = true;
            loop.quit();
            return;
        }
        // Reading a property may have queued events without waking the notifier.
        if (drainEvents())
            QTimer::singleShot(0, &loop, [&] { emit eventsArrived(); });
    };
    connect(this, &X11TestClient::eventsArrived, &loop, check);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, &loop, check);
    // What the program's own connection hears (the pointer entering a widget, a window placed by
    // the window manager) does not wake this client: the condition is looked at again on a tick too.
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, check);
    tick.start(50);
    // The condition is read once before the deadline starts; if it already holds, no loop runs.
    drainEvents();
    if (condition())
        return true;
    deadline.start(timeoutMs);
    // Reading the condition may itself have queued events without waking the notifier: they are
    // looked at once the loop runs, as any others.
    if (drainEvents())
        QTimer::singleShot(0, &loop, [&] { emit eventsArrived(); });
    // The loop ends when check finds the condition met or when the deadline fires.
    loop.exec();
    // After a timeout the condition is read once more, so a state reached at the very end still
    // counts.
    return met || condition();
}

} // namespace quillfern
