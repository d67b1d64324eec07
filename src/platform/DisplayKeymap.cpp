/*
 * Holds its own XCB connection to the display and an XKB keymap compiled from the core keyboard,
 * to tell which character a key code gives in the current layout group. The constructor connects,
 * sets up XKB, asks for notices and compiles the keymap; a failed step returns early, leaving a
 * null keymap. character() first drains queued notices, recompiling on map or new-keyboard notices
 * and taking the group from state notices.
 */
#include "platform/DisplayKeymap.h"

#include "platform/KeyboardLayout.h"
#include "platform/XcbXkb.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace quillfern {

// Disconnects the connection however the constructor returned.
struct DisplayKeymap::Connection {
    xcb_connection_t* x = nullptr;
    ~Connection()
    {
        if (x)
            xcb_disconnect(x);
    }
};

DisplayKeymap::DisplayKeymap(const QByteArray& display)
    : display_(display.isEmpty() ? qgetenv("DISPLAY") : display)
    , connection_(std::make_unique<Connection>())
{
    // With no display named and none in DISPLAY, x stays null; takeNotices and the broken check in
    // current() both allow for that.
    if (display_.isEmpty())
        return;
    connection_->x = xcb_connect(display_.constData(), nullptr);
    xcb_connection_t* x = connection_->x;
    // xcb_connect returns a connection object even when it fails; only its error state tells
    // whether it works.
    if (xcb_connection_has_error(x))
        return;
    // firstXkbEvent_ receives the extension's base event code, which takeNotices matches incoming
    // events against.
    if (!xkb_x11_setup_xkb_extension(x, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstXkbEvent_, nullptr))
        return;
    device_ = xkb_x11_get_core_keyboard_device_id(x);
    if (device_ < 0)
        return;
    context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context_)
        return;

    // Notices of a new keyboard, a changed keymap, and a change of the layout group; modifier
    // changes, which come with every key press, are not asked for.
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr std::uint16_t keyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
        | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
        | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    constexpr std::uint16_t groupDetails =
        XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = keyboardDetails;
    details.newKeyboardDetails = keyboardDetails;
    details.affectState = groupDetails;
    details.stateDetails = groupDetails;
    const xcb_void_cookie_t selected = xcb_xkb_select_events_aux_checked(
        x, static_cast<xcb_xkb_device_spec_t>(device_), events, 0, 0, mapParts, mapParts, &details);
    if (xcb_generic_error_t* error = xcb_request_check(x, selected)) {
        std::free(error);
        return;
    }
    renewKeymap();
}

DisplayKeymap::~DisplayKeymap()
{
    if (keymap_)
        xkb_keymap_unref(keymap_);
    if (context_)
        xkb_context_unref(context_);
}

DisplayKeymap& DisplayKeymap::current()
{
    static std::unique_ptr<DisplayKeymap> kept;
    const QByteArray display = qgetenv("DISPLAY");
    const auto broken = [](const DisplayKeymap& keymap) {
        return keymap.connection_->x && xcb_connection_has_error(keymap.connection_->x);
    };
    // A changed DISPLAY or a broken connection replaces the kept instance, so a reference from an
    // earlier call is good only until then.
    if (!kept || kept->display_ != display || broken(*kept))
        kept = std::make_unique<DisplayKeymap>(display);
    return *kept;
}

void DisplayKeymap::renewKeymap()
{
    // On failure fresh is null, and readLayout then leaves the group at 0.
    xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context_, connection_->x, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    keymap_ = fresh;
    readLayout();
}

void DisplayKeymap::readLayout()
{
    layout_ = 0;
    if (!keymap_)
        return;
    xkb_state* state = xkb_x11_state_new_from_device(keymap_, connection_->x, device_);
    if (!state)
        return;
    // The effective group combines the base, latched and locked groups, the state parts asked for
    // in the constructor.
    layout_ = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
}

void DisplayKeymap::takeNotices()
{
    if (!context_ || xcb_connection_has_error(connection_->x))
        return;
    bool keymapChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->x)) {
        // The top bit of response_type marks an event sent by another client, so it is masked off
        // before comparing.
        if ((event->response_type & 0x7f) == firstXkbEvent_) {
            // Every XKB event starts with these fields.
            const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
            if (any->deviceID == device_) {
                switch (any->xkbType) {
                case XCB_XKB_NEW_KEYBOARD_NOTIFY:
                case XCB_XKB_MAP_NOTIFY:
                    keymapChanged = true;
                    break;
                case XCB_XKB_STATE_NOTIFY:
                    // The group comes in the notice itself, so no state query is needed.
                    layout_ = any->group;
                    break;
                default:
                    break;
                }
            }
        }
        std::free(event);
    }
    // Recompiled once after the queue is empty, however many notices came; this also rereads the
    // group.
    if (keymapChanged)
        renewKeymap();
}

std::optional<QString> DisplayKeymap::character(std::uint32_t keyCode)
{
    takeNotices();
    return KeyboardLayout::character(keymap_, layout_, keyCode);
}

} // namespace quillfern
