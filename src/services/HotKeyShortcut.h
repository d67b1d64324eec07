#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace quillfern {

class PreferenceStore;
struct HotKeyShortcut;

} // namespace quillfern

template <>
struct std::hash<quillfern::HotKeyShortcut> {
    std::size_t operator()(const quillfern::HotKeyShortcut& shortcut) const noexcept;
};

namespace quillfern {

// The global "Review Screenshot" shortcut: a key, by its layout-independent key code (11 is the B
// key), and modifier bits. The modifier bits keep their stored meaning; on Linux, Command is Ctrl,
// Control is Super and Option is Alt.
struct HotKeyShortcut {
    std::uint32_t keyCode = 0;
    std::uint64_t modifiers = 0;

    static constexpr std::uint64_t shiftKey = 0x20000;
    // The stored bits keep their original values; the names say which Linux key each one means.
    static constexpr std::uint64_t superKey = 0x40000;
    static constexpr std::uint64_t altKey = 0x80000;
    static constexpr std::uint64_t ctrlKey = 0x100000;
    static constexpr std::uint64_t modifierMask = 0x1E0000;

    static constexpr const char* preferenceKey = "quillfern.review-shortcut";

    // Super+Ctrl+Shift+B.
    static HotKeyShortcut defaultShortcut() { return {11, 0x160000}; }

    // Why a shortcut is refused.
    enum class Issue { needsModifier, typesCharacter, reserved };

    // The stored shortcut: none when the person removed it; the default when nothing usable is stored.
    static std::optional<HotKeyShortcut> load(const PreferenceStore& store, const QString& key);
    // Stores the shortcut (or JSON null for none) as JSON bytes.
    static void save(const std::optional<HotKeyShortcut>& shortcut, PreferenceStore& store, const QString& key);

    // The first rule the shortcut breaks, if any. Only the four meaningful modifier bits count.
    static std::optional<Issue> issue(const HotKeyShortcut& shortcut);

    // Built once, safe from any thread.
    static const std::unordered_map<std::uint32_t, int>& functionKeyNumbers();
    static const std::unordered_set<HotKeyShortcut>& reservedShortcuts();

    struct KeyName {
        QString displayName;
        QString spokenName;
    };

    // The names below consult the keyboard layout: main thread only.
    static QString modifierSymbols(std::uint64_t modifiers);
    static std::optional<KeyName> namedKey(std::uint32_t keyCode);
    static std::optional<QString> keyboardLayoutCharacter(std::uint32_t keyCode);
    static QString layoutKeyName(std::uint32_t keyCode, std::uint64_t modifiers);
    static QString spelledOutDescription(std::uint32_t keyCode, std::uint64_t modifiers);
    // The compact form, such as "Super+Ctrl+Shift+B".
    QString displayString() const;

    // The chord's modifiers as X core modifier bits (see HotKeyService).
    std::uint16_t x11Modifiers() const;

    friend bool operator==(const HotKeyShortcut&, const HotKeyShortcut&) = default;
};

// The localized sentence shown under the shortcut recorder.
QString message(HotKeyShortcut::Issue issue);

inline std::size_t qHash(const HotKeyShortcut& shortcut, std::size_t seed = 0) noexcept
{
    return std::hash<HotKeyShortcut>{}(shortcut) ^ seed;
}

} // namespace quillfern
