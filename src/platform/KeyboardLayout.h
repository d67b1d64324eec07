#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct xkb_keymap;

namespace quillfern {

// The character a key types, for naming shortcuts. Main thread.
namespace KeyboardLayout {

// What the X server's current keyboard layout types for the key with no modifiers held, upper-cased
// for the current locale. Dead keys and keys that type nothing fall through to a built-in US layout
// (the ASCII-capable layout every keyboard can be named in); without an X display that table is the
// only source. The display's keymap is kept and follows layout switches (DisplayKeymap).
std::optional<QString> character(std::uint32_t keyCode);

// The same lookup against a given keymap and layout group (null keymap: the built-in table only).
std::optional<QString> character(xkb_keymap* keymap, std::uint32_t layoutIndex, std::uint32_t keyCode);

// The built-in US layout alone.
std::optional<QString> usAnsiCharacter(std::uint32_t keyCode);

} // namespace KeyboardLayout
} // namespace quillfern
