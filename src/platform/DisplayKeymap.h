#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace quillfern {

// The keyboard of one X display as key names need it: the display's XKB keymap and the layout in
// use. Compiling a keymap takes a connection and a good part of a second, so it is kept; XKB tells
// the connection when the keymap changes or the person switches layouts, and those notices are
// read (without a round trip to the server) before every name, so names follow a switch. Main
// thread.
class DisplayKeymap {
public:
    // Connects to `display` (empty: the DISPLAY variable's). Without a display or XKB it is not
    // usable, and names come from the built-in US table alone.
    explicit DisplayKeymap(const QByteArray& display = {});
    ~DisplayKeymap();
    DisplayKeymap(const DisplayKeymap&) = delete;
    DisplayKeymap& operator=(const DisplayKeymap&) = delete;

    // The keymap of the display the program runs on (DISPLAY), made on first use and made again
    // when DISPLAY names another display or the connection has broken.
    static DisplayKeymap& current();

    bool isUsable() const { return keymap_ != nullptr; }
    const QByteArray& display() const { return display_; }

    // What the key types in the layout in use, with no modifiers held (KeyboardLayout::character).
    std::optional<QString> character(std::uint32_t keyCode);

private:
    struct Connection;

    void takeNotices();
    void renewKeymap();
    void readLayout();

    QByteArray display_;
    std::unique_ptr<Connection> connection_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::uint32_t layout_ = 0;
    std::int32_t device_ = -1;
    std::uint8_t firstXkbEvent_ = 0;
};

} // namespace quillfern
