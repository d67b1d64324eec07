#pragma once

// Key presses as the X server hands them to Qt on xcb: the X keycode as the native scan code and
// the key's symbol as the native virtual key, the modifier keys pressed first as presses of their
// own, and the shortcut check before each press, as Qt makes it. QTest's own key clicks carry no
// scan code. Only for tests that link Qt's test library.

#include "platform/KeyCodeMap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtTest/qtestkeyboard.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>
#include <vector>

namespace quillfern::testing {

// A key by its stored key code (11 is B), with the Qt key and symbol the US layout gives it.
struct X11Key {
    std::uint32_t keyCode;
    Qt::Key key;
    std::uint32_t keysym;
    QString text;
};

namespace X11Keys {
inline const X11Key a{0, Qt::Key_A, XKB_KEY_a, QStringLiteral("a")};
inline const X11Key b{11, Qt::Key_B, XKB_KEY_b, QStringLiteral("b")};
inline const X11Key k{40, Qt::Key_K, XKB_KEY_k, QStringLiteral("k")};
inline const X11Key q{12, Qt::Key_Q, XKB_KEY_q, QStringLiteral("q")};
inline const X11Key w{13, Qt::Key_W, XKB_KEY_w, QStringLiteral("w")};
inline const X11Key comma{43, Qt::Key_Comma, XKB_KEY_comma, QStringLiteral(",")};
inline const X11Key tab{48, Qt::Key_Tab, XKB_KEY_Tab, QStringLiteral("\t")};
inline const X11Key space{49, Qt::Key_Space, XKB_KEY_space, QStringLiteral(" ")};
inline const X11Key returnKey{36, Qt::Key_Return, XKB_KEY_Return, QStringLiteral("\r")};
inline const X11Key backspace{51, Qt::Key_Backspace, XKB_KEY_BackSpace, QStringLiteral("\b")};
inline const X11Key deleteKey{117, Qt::Key_Delete, XKB_KEY_Delete, {}};
inline const X11Key escape{53, Qt::Key_Escape, XKB_KEY_Escape, QStringLiteral("\x1b")};
inline const X11Key f5{96, Qt::Key_F5, XKB_KEY_F5, {}};
} // namespace X11Keys

// A modifier key pressed on its own, with its X keycode (evdev code + 8).
struct X11Modifier {
    Qt::KeyboardModifier modifier;
    Qt::Key key;
    std::uint32_t xKeycode;
    std::uint32_t keysym;
};

inline const std::vector<X11Modifier>& x11Modifiers()
{
    static const std::vector<X11Modifier> modifiers = {
        {Qt::ControlModifier, Qt::Key_Control, 37, XKB_KEY_Control_L},
        {Qt::ShiftModifier, Qt::Key_Shift, 50, XKB_KEY_Shift_L},
        {Qt::AltModifier, Qt::Key_Alt, 64, XKB_KEY_Alt_L},
        {Qt::MetaModifier, Qt::Key_Meta, 133, XKB_KEY_Super_L},
    };
    return modifiers;
}

inline QWidget* keyReceiver(QWidget* fallback)
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : fallback;
}

// One press: the shortcut check first (a shortcut that takes the key ends it there), then the
// press to the focused widget (or `fallback`). Returns whether the press was accepted.
inline bool sendX11Press(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers modifiers, std::uint32_t xKeycode,
                         std::uint32_t keysym, const QString& text, bool repeat)
{
    QWidget* receiver = keyReceiver(fallback);
    if (qt_sendShortcutOverrideEvent(receiver, 0, key, modifiers, text, repeat))
        return true;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, xKeycode, keysym, 0, text, repeat);
    return QApplication::sendEvent(receiver, &press) && press.isAccepted();
}

inline void sendX11Release(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers modifiers, std::uint32_t xKeycode,
                           std::uint32_t keysym, const QString& text)
{
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, xKeycode, keysym, 0, text, false);
    QApplication::sendEvent(keyReceiver(fallback), &release);
}

// The X keycode of a stored key code.
inline std::uint32_t xKeycodeOf(const X11Key& key)
{
    return KeyCodeMap::xKeycode(key.keyCode).value_or(0);
}

// Presses the modifier keys one by one, then `key` (`repeats` more times as automatic repeats),
// then lets go of everything. Returns whether the first press of `key` was accepted.
inline bool typeX11Chord(QWidget* fallback, const X11Key& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         int repeats = 0)
{
    Qt::KeyboardModifiers held;
    for (const X11Modifier& modifier : x11Modifiers()) {
        if (!(modifiers & modifier.modifier))
            continue;
        sendX11Press(fallback, modifier.key, held, modifier.xKeycode, modifier.keysym, {}, false);
        held |= modifier.modifier;
    }
    const QString text = (modifiers & ~Qt::ShiftModifier) ? QString() : key.text;
    const bool accepted = sendX11Press(fallback, key.key, modifiers, xKeycodeOf(key), key.keysym, text, false);
    for (int repeat = 0; repeat < repeats; ++repeat)
        sendX11Press(fallback, key.key, modifiers, xKeycodeOf(key), key.keysym, text, true);
    sendX11Release(fallback, key.key, modifiers, xKeycodeOf(key), key.keysym, text);
    for (const X11Modifier& modifier : x11Modifiers()) {
        if (modifiers & modifier.modifier)
            sendX11Release(fallback, modifier.key, held, modifier.xKeycode, modifier.keysym, {});
    }
    return accepted;
}

} // namespace quillfern::testing
