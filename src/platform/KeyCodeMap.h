#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quillfern {

// The one table between the key codes a stored shortcut carries (the layout-independent virtual key
// numbering of the keyboard's physical positions, where 11 is the B key) and Linux input-event
// codes. An X server's keycode is the input-event code plus 8. The hot-key grab and the shortcut
// recorder both go through here, so no other file holds key codes.
namespace KeyCodeMap {

struct Entry {
    std::uint32_t keyCode; // stored virtual key code
    std::uint32_t evdevCode; // Linux input-event code (KEY_*)
};

// Every mapped key, in ascending stored-key-code order. No stored code and no input-event code
// appears twice.
std::span<const Entry> entries();

std::optional<std::uint32_t> evdevCode(std::uint32_t keyCode);
std::optional<std::uint32_t> keyCode(std::uint32_t evdevCode);

// The X keycode of a stored key code (input-event code + 8), and back.
std::optional<std::uint32_t> xKeycode(std::uint32_t keyCode);
std::optional<std::uint32_t> keyCodeForXKeycode(std::uint32_t xKeycode);

inline constexpr std::uint32_t xKeycodeOffset = 8;

} // namespace KeyCodeMap
} // namespace quillfern
