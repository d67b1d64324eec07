/*
 * Grabs global key chords on the X server's root window through a connection of its own and calls
 * a handler once per press. install connects, finds which modifier bits Super, Alt and Num Lock
 * sit on, asks XKB for detectable auto-repeat and watches the connection's socket. grab grabs a
 * chord under each lock state and records it in grabs_ by reference and in chords_ by keycode and
 * modifiers. processPendingEvents drains events into processEvent, which looks presses up in
 * chords_ and uses held_ against repeats. release and uninstall ungrab, disconnect drops the
 * connection's state, and a broken connection marks the service lost.
 */
#include "platform/X11HotKeyService.h"

#include "platform/KeyCodeMap.h"
#include "platform/XcbReply.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb_keysyms.h>
// The XKB protocol header names a field "explicit", a C++ keyword.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
// The rename holds only while xkb.h is read; the #undef right after restores the keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>

namespace quillfern {
namespace {

constexpr std::uint8_t badAccess = 10; // the X protocol's BadAccess error code
constexpr std::uint16_t coreModifierBits = 0x00FF; // Shift, Lock, Control, Mod1..Mod5

// Turns the codes xcb_connection_has_error reports into text for warnings; any other code reads as
// unknown.
const char* connectionErrorText(int error)
{
    switch (error) {
    case XCB_CONN_ERROR:
        return "the connection failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return "an extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return "a request was too long";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "the display name could not be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the display has no such screen";
    default:
        return "unknown connection error";
    }
}

} // namespace

X11HotKeyService::X11HotKeyService() = default;

// Ungrabs and disconnects; does nothing when never installed or already uninstalled.
X11HotKeyService::~X11HotKeyService()
{
    uninstall();
}

// A second install while connected returns success at once and keeps the first handler; the
// `handler` given is dropped.
std::int32_t X11HotKeyService::install(PressHandler handler)
{
    if (connection_)
        return noError;
    int screenNumber = 0;
    // A null display name makes xcb read DISPLAY, and screenNumber receives the screen it names.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect hands back a connection object even when it fails, which must still be
    // disconnected; its error code goes to the caller.
    if (const int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        const QByteArray display = qgetenv("DISPLAY");
        const QString cause = display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                                : QStringLiteral("can't connect to %1: %2")
                                                      .arg(QString::fromLocal8Bit(display),
                                                          QString::fromLatin1(connectionErrorText(error)));
        qWarning().noquote() << "no X11 display: the review shortcut needs X11 or Xwayland (" + cause + ")";
        return error;
    }

    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // Steps to the screen DISPLAY names: ":0.1" gives 1 and one step, and a number past the last
    // screen leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        xcb_disconnect(connection);
        qWarning().noquote() << "no X11 display: the review shortcut needs X11 or Xwayland (the display has no such screen)";
        return XCB_CONN_CLOSED_INVALID_SCREEN;
    }

    // State is stored only after both checks pass, so a failed install leaves the service as it
    // was.
    connection_ = connection;
    root_ = screens.data->root;
    minKeycode_ = setup->min_keycode;
    maxKeycode_ = setup->max_keycode;
    lost_ = false;
    handler_ = std::move(handler);
    // Both calls send requests on connection_, so it is set above first.
    readModifierMap();
    enableDetectableAutoRepeat();

    // The notifier fires when the socket has data to read; events that a reply wait has already
    // pulled into xcb's queue do not make it fire.
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    // With the notifier as context, disconnect's reset of it cuts the connection, so no activation
    // reaches processPendingEvents afterwards.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { processPendingEvents(); });
    return noError;
}

// Starts from the fixed superMask and altMask bits and no Num Lock, and keeps them when the
// server's map or the keysym table cannot be had.
void X11HotKeyService::readModifierMap()
{
    superMask_ = superMask;
    altMask_ = altMask;
    numLockMask_ = 0;
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    if (!map || !symbols) {
        xcb_key_symbols_free(symbols);
        return;
    }
    // The table holds 8 rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes_per_modifier entries
    // each; 0 marks an empty slot.
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    // The modifier bit whose row holds a keycode of `keysym`, or 0.
    const auto maskOf = [&](xcb_keysym_t keysym) -> std::uint16_t {
        // The list of keycodes for the keysym ends with XCB_NO_SYMBOL.
        XcbReply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols, keysym));
        if (!keycodes)
            return 0;
        // If Super_L's keycode sits in row 6 (Mod4), the mask is 1 << 6, 0x40.
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < perModifier; ++column) {
                const xcb_keycode_t entry = table[row * perModifier + column];
                if (entry == 0)
                    continue;
                for (const xcb_keycode_t* code = keycodes.get(); *code != XCB_NO_SYMBOL; ++code) {
                    if (*code == entry)
                        return static_cast<std::uint16_t>(1u << row);
                }
            }
        }
        return 0;
    };
    // Super and Alt keep their defaults when no row holds them; Num Lock becomes 0, which
    // lockVariants and processEvent treat as absent.
    if (const auto mask = maskOf(XKB_KEY_Super_L))
        superMask_ = mask;
    if (const auto mask = maskOf(XKB_KEY_Alt_L))
        altMask_ = mask;
    numLockMask_ = maskOf(XKB_KEY_Num_Lock);
    xcb_key_symbols_free(symbols);
}

// Asks XKB that this client get no key release between auto-repeated presses, so a held key shows
// as repeated presses and one final release.
void X11HotKeyService::enableDetectableAutoRepeat()
{
    detectableAutoRepeat_ = false;
    // The XKB version must be agreed before any other XKB request; a server without the extension
    // leaves the flag false.
    XcbReply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported)
        return;
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The flag is set in both the change and the value masks; the reply's value tells whether the
    // server kept it.
    XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        connection_, xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    detectableAutoRepeat_ = flags && (flags->value & flag);
}

// Shift and Control keep their core bits; Super and Alt become whichever Mod bits readModifierMap
// found, and any other bit in `modifiers` is dropped.
std::uint16_t X11HotKeyService::serverModifiers(std::uint16_t modifiers) const
{
    std::uint16_t mask = modifiers & (shiftMask | controlMask);
    if (modifiers & superMask)
        mask |= superMask_;
    if (modifiers & altMask)
        mask |= altMask_;
    return mask;
}

// A grab matches only the exact modifier state, so each chord is grabbed once per lock state:
// none, Caps Lock, and, when Num Lock has a bit of its own, Num Lock and both, giving two or four
// variants.
std::vector<std::uint16_t> X11HotKeyService::lockVariants() const
{
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    // Num Lock on the Lock bit itself would only repeat the first two variants.
    if (numLockMask_ != 0 && numLockMask_ != XCB_MOD_MASK_LOCK) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

// Fails with the connection's error when not installed or broken, with unknownKeyStatus for a key
// without an X keycode in the server's range, with hotKeyExistsStatus on BadAccess, else with the
// first X error code.
HotKeyService::GrabResult X11HotKeyService::grab(std::uint32_t keyCode, std::uint16_t modifiers, HotKeyID id)
{
    if (!connection_)
        return {XCB_CONN_ERROR, std::nullopt};
    if (const int error = xcb_connection_has_error(connection_))
        return {error, std::nullopt};
    const auto keycode = KeyCodeMap::xKeycode(keyCode);
    if (!keycode || *keycode < minKeycode_ || *keycode > maxKeycode_)
        return {unknownKeyStatus, std::nullopt};

    const Grab chord{static_cast<std::uint8_t>(*keycode), serverModifiers(modifiers)};
    const auto variants = lockVariants();
    std::vector<xcb_void_cookie_t> cookies;
    // Every request goes out before any is checked, so the answers are awaited together instead of
    // one round trip per variant.
    for (const std::uint16_t variant : variants) {
        // Asynchronous modes keep the keyboard and pointer from freezing while the key is held.
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, chord.modifiers | variant, chord.keycode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::vector<std::uint16_t> made;
    std::optional<std::uint8_t> firstError;
    bool taken = false;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookies[i]));
        if (!error) {
            made.push_back(variants[i]);
            continue;
        }
        // Any BadAccess marks the chord as held by another client, even when another variant
        // failed first with a different code.
        taken = taken || error->error_code == badAccess;
        if (!firstError)
            firstError = error->error_code;
    }
    // Replies may have brought events along that the socket notifier will not announce again.
    QTimer::singleShot(0, notifier_.get(), [this] { processPendingEvents(); });

    if (const int error = xcb_connection_has_error(connection_))
        return {error, std::nullopt};
    // A partial grab is undone: each variant that succeeded is ungrabbed, and the flush sends
    // those requests since no reply follows to push them out.
    if (firstError) {
        for (const std::uint16_t variant : made)
            xcb_ungrab_key(connection_, chord.keycode, root_, chord.modifiers | variant);
        xcb_flush(connection_);
        return {taken ? hotKeyExistsStatus : static_cast<std::int32_t>(*firstError), std::nullopt};
    }
    // References come from a counter that disconnect leaves as it is.
    const HotKeyReference reference = nextReference_++;
    grabs_.emplace(reference, chord);
    chords_[{chord.keycode, chord.modifiers}] = id;
    return {noError, reference};
}

// Ungrabs every lock variant of the current modifier map; these requests have no reply, so the
// flush sends them.
void X11HotKeyService::ungrab(const Grab& grab)
{
    for (const std::uint16_t variant : lockVariants())
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | variant);
    xcb_flush(connection_);
    chords_.erase({grab.keycode, grab.modifiers});
    // Without the grab its release goes elsewhere; forget the key so its next press fires.
    held_.erase(grab.keycode);
}

// An unknown or already released reference is ignored; the entry goes even without a connection,
// so each reference releases once.
void X11HotKeyService::release(HotKeyReference reference)
{
    const auto found = grabs_.find(reference);
    if (found == grabs_.end())
        return;
    const Grab grab = found->second;
    grabs_.erase(found);
    if (connection_)
        ungrab(grab);
}

// Ungrabs each chord while the connection still lives, then drops the connection.
void X11HotKeyService::uninstall()
{
    if (!connection_)
        return;
    for (const auto& [reference, grab] : grabs_)
        ungrab(grab);
    grabs_.clear();
    disconnect();
}

// The notifier goes first so no socket activation runs against the closed connection; grabs_ is
// left to the caller, which uninstall clears.
void X11HotKeyService::disconnect()
{
    notifier_.reset();
    xcb_disconnect(connection_);
    connection_ = nullptr;
    handler_ = nullptr;
    chords_.clear();
    held_.clear();
    lost_ = false;
}

// False before install and once the connection has broken, whether or not lost_ is set yet.
bool X11HotKeyService::isConnected() const
{
    return connection_ && !xcb_connection_has_error(connection_);
}

// A get-input-focus round trip: its reply comes only after the server has handled every request
// sent before it, such as grabs and ungrabs; the reply itself is dropped.
void X11HotKeyService::synchronize()
{
    if (!isConnected())
        return;
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Drains every queued event, since one notification may cover many; alive_ is copied to a weak
// pointer first because a handler may destroy this service.
void X11HotKeyService::processPendingEvents()
{
    if (!connection_ || lost_)
        return;
    const std::weak_ptr<bool> alive = alive_;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        XcbReply<xcb_generic_event_t> owned(event);
        processEvent(*event);
        // The weak pointer is checked before any member is read: a destroyed service expires it,
        // an uninstalled one has a null connection_.
        if (alive.expired() || !connection_)
            return; // an action tore the service down
    }
    // A broken connection marks the service lost and turns the notifier off; nothing here
    // reconnects.
    if (const int error = xcb_connection_has_error(connection_)) {
        lost_ = true;
        if (notifier_)
            notifier_->setEnabled(false);
        qWarning().noquote() << "lost the X11 connection (" + QString::fromLatin1(connectionErrorText(error))
                + "): the review shortcut is off until Quillfern is reopened";
    }
}

void X11HotKeyService::processEvent(const xcb_generic_event_t& event)
{
    // The top bit of response_type marks events another client sent; masking it lets those match
    // as well.
    const std::uint8_t type = event.response_type & 0x7F;
    // A release anywhere clears the key from held_, so its next press fires again.
    if (type == XCB_KEY_RELEASE) {
        const auto& key = reinterpret_cast<const xcb_key_release_event_t&>(event);
        held_.erase(key.detail);
        return;
    }
    if (type != XCB_KEY_PRESS)
        return;
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    // Only presses reported on the root window, where the chords are grabbed, count.
    if (key.event != root_)
        return;
    // Locks, pointer buttons and the keyboard group don't change which chord was pressed.
    const auto modifiers = static_cast<std::uint16_t>(key.state & coreModifierBits & ~(XCB_MOD_MASK_LOCK | numLockMask_));
    const auto found = chords_.find({key.detail, modifiers});
    if (found == chords_.end())
        return;
    // Without detectable auto-repeat, each repeat would follow a release and fire again.
    if (!held_.insert(key.detail).second)
        return; // auto-repeat of a chord that has fired already
    const HotKeyID id = found->second;
    // The handler is copied before the call, so it survives a call that uninstalls the service and
    // clears handler_.
    if (const PressHandler handler = handler_)
        handler(id); // the live service has nothing to pass an unhandled press on to
}

} // namespace quillfern
