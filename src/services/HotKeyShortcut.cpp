#include "services/HotKeyShortcut.h"

#include "platform/HotKeyService.h"
#include "platform/KeyboardLayout.h"
#include "platform/Localization.h"
#include "platform/PreferenceStore.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>
#include <vector>

std::size_t std::hash<quillfern::HotKeyShortcut>::operator()(const quillfern::HotKeyShortcut& shortcut) const noexcept
{
    const std::size_t keyHash = std::hash<std::uint32_t>{}(shortcut.keyCode);
    const std::size_t modifierHash = std::hash<std::uint64_t>{}(shortcut.modifiers);
    return keyHash ^ (modifierHash + 0x9e3779b97f4a7c15ULL + (keyHash << 6) + (keyHash >> 2));
}

namespace quillfern {
namespace {

// A stored number that must be a whole number in [0, limit]. Whole numbers written with a fraction
// part or an exponent are accepted; negative, fractional and too-wide values are not.
std::optional<std::uint64_t> wholeNumber(const nlohmann::json& value, std::uint64_t limit)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= limit)
            return number;
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || number < 0 || std::floor(number) != number)
            return std::nullopt;
        // 2^64 is the first double above every 64-bit value.
        if (number >= 18446744073709551616.0)
            return std::nullopt;
        const auto whole = static_cast<std::uint64_t>(number);
        if (whole <= limit)
            return whole;
        return std::nullopt;
    }
    // Negative integers, strings, Booleans, arrays, objects, null.
    return std::nullopt;
}

std::optional<HotKeyShortcut> decoded(const QByteArray& bytes, bool& isNull)
{
    isNull = false;
    const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    if (json.is_null()) {
        isNull = true;
        return std::nullopt;
    }
    if (!json.is_object())
        return std::nullopt;
    const auto keyCode = json.find("keyCode");
    const auto modifiers = json.find("modifiers");
    if (keyCode == json.end() || modifiers == json.end())
        return std::nullopt;
    const auto code = wholeNumber(*keyCode, 0xFFFFFFFFULL);
    const auto bits = wholeNumber(*modifiers, UINT64_MAX);
    if (!code || !bits)
        return std::nullopt;
    return HotKeyShortcut{static_cast<std::uint32_t>(*code), *bits & HotKeyShortcut::modifierMask};
}

QString separator()
{
    //: Separator between spelled-out key names in a shortcut read by VoiceOver and shown in Settings > Keyboard, as in “Control-Shift-Command-B”. English uses a hyphen with no spaces. Use your language’s standard separator for key combinations.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "shortcut.separator"));
}

// Modifier names in their fixed order, whatever order the keys were pressed in: the order this
// system's menus write them in (Super, Ctrl, Alt, Shift), so that a shortcut reads the same in
// Settings, in the tray menu and in the Inbox's menus.
QStringList modifierNames(std::uint64_t modifiers)
{
    QStringList names;
    if (modifiers & HotKeyShortcut::superKey)
        names << localized(QT_TRANSLATE_NOOP("Quillfern", "Super"));
    if (modifiers & HotKeyShortcut::ctrlKey)
        names << localized(QT_TRANSLATE_NOOP("Quillfern", "Ctrl"));
    if (modifiers & HotKeyShortcut::altKey)
        names << localized(QT_TRANSLATE_NOOP("Quillfern", "Alt"));
    if (modifiers & HotKeyShortcut::shiftKey)
        names << localized(QT_TRANSLATE_NOOP("Quillfern", "Shift"));
    return names;
}

HotKeyShortcut::KeyName sameName(const QString& name)
{
    return {name, name};
}

// What a key of the numeric keypad types (Enter aside, which has a name of its own).
std::optional<QString> keypadKey(std::uint32_t keyCode)
{
    static const std::pair<std::uint32_t, const char*> keys[] = {
        {65, "."}, {67, "*"}, {69, "+"}, {75, "/"}, {78, "-"}, {81, "="}, {82, "0"}, {83, "1"}, {84, "2"},
        {85, "3"}, {86, "4"}, {87, "5"}, {88, "6"}, {89, "7"}, {91, "8"}, {92, "9"},
    };
    for (const auto& [code, typed] : keys) {
        if (code == keyCode)
            return QString::fromLatin1(typed);
    }
    return std::nullopt;
}

} // namespace

std::optional<HotKeyShortcut> HotKeyShortcut::load(const PreferenceStore& store, const QString& key)
{
    const auto bytes = store.bytesValue(key);
    if (!bytes)
        return defaultShortcut();
    bool isNull = false;
    const auto shortcut = decoded(*bytes, isNull);
    if (isNull)
        return std::nullopt;
    if (!shortcut)
        return defaultShortcut();
    return shortcut;
}

void HotKeyShortcut::save(const std::optional<HotKeyShortcut>& shortcut, PreferenceStore& store, const QString& key)
{
    nlohmann::ordered_json json = nullptr;
    if (shortcut)
        json = nlohmann::ordered_json{{"keyCode", shortcut->keyCode}, {"modifiers", shortcut->modifiers}};
    const std::string text = json.dump();
    store.setValue(key, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

std::optional<HotKeyShortcut::Issue> HotKeyShortcut::issue(const HotKeyShortcut& shortcut)
{
    const std::uint64_t modifiers = shortcut.modifiers & modifierMask;
    if ((modifiers & (superKey | altKey | ctrlKey)) == 0)
        return Issue::needsModifier;
    if ((modifiers & (superKey | ctrlKey)) == 0 && !functionKeyNumbers().contains(shortcut.keyCode))
        return Issue::typesCharacter;
    // Compared after masking, so a stray lock bit can't slip a reserved chord through.
    if (reservedShortcuts().contains(HotKeyShortcut{shortcut.keyCode, modifiers}))
        return Issue::reserved;
    return std::nullopt;
}

const std::unordered_map<std::uint32_t, int>& HotKeyShortcut::functionKeyNumbers()
{
    static const std::unordered_map<std::uint32_t, int> table = {
        {122, 1}, {120, 2}, {99, 3}, {118, 4}, {96, 5}, {97, 6}, {98, 7}, {100, 8}, {101, 9}, {109, 10},
        {103, 11}, {111, 12}, {105, 13}, {107, 14}, {113, 15}, {106, 16}, {64, 17}, {79, 18}, {80, 19}, {90, 20},
        // PC keyboards go on to F24.
        {131, 21}, {132, 22}, {133, 23}, {134, 24},
    };
    return table;
}

const std::unordered_set<HotKeyShortcut>& HotKeyShortcut::reservedShortcuts()
{
    static const std::unordered_set<HotKeyShortcut> table = [] {
        // Chords the desktop or common application commands already use, one list of keys per
        // modifier combination. Arrows stand for all four arrow keys.
        constexpr std::uint32_t left = 123, right = 124, down = 125, up = 126;
        const std::pair<std::uint64_t, std::vector<std::uint32_t>> groups[] = {
            {ctrlKey, {12, 13, 4, 46, 45, 31, 35, 1, 0, 8, 9, 7, 6, 3, 17, 43, 50, 48, 49, 96, left, right, down, up}},
            {shiftKey | ctrlKey, {48, 6, 12, 20, 21, 23, 22, 44, left, right, down, up}},
            {superKey | shiftKey | ctrlKey, {20, 21, 23, 22}},
            {superKey | ctrlKey, {12, 3, 49}},
            {altKey | ctrlKey, {53, 49, 4, 2, 28, 24, 27, 96}},
            {altKey | shiftKey | ctrlKey, {12}},
            {superKey | altKey | ctrlKey, {28, 47, 43}},
            {superKey, {49, 122, 120, 99, 118, 96, 97, 98, 100, left, right, down, up, 0, 11, 2, 14, 3, 4, 40, 45, 31, 35, 17, 9, 16}},
        };
        std::unordered_set<HotKeyShortcut> set;
        for (const auto& [groupModifiers, keyCodes] : groups) {
            for (const std::uint32_t code : keyCodes)
                set.insert(HotKeyShortcut{code, groupModifiers});
        }
        return set;
    }();
    return table;
}

QString HotKeyShortcut::modifierSymbols(std::uint64_t modifiers)
{
    QString symbols;
    for (const QString& name : modifierNames(modifiers))
        symbols += name + QLatin1Char('+');
    return symbols;
}

std::optional<HotKeyShortcut::KeyName> HotKeyShortcut::namedKey(std::uint32_t keyCode)
{
    const auto& functionKeys = functionKeyNumbers();
    if (const auto found = functionKeys.find(keyCode); found != functionKeys.end())
        return sameName(QStringLiteral("F%1").arg(found->second));
    switch (keyCode) {
    case 36:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Return")));
    case 48:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Tab")));
    case 49:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Space")));
    case 51:
        //: Spelled-out name of the Delete (⌫) key, not the Delete action. Shown in the shortcut recorder in Settings > Keyboard, such as “⌥⌘Delete”, and read by VoiceOver, as in “Option-Command-Delete”. Use Apple’s standard localized key name.
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "key.delete")));
    case 53:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Escape")));
    case 76:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Enter")));
    case 114:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Insert")));
    case 115:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Home")));
    case 116:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Page Up")));
    case 117:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Delete")));
    case 119:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "End")));
    case 121:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Page Down")));
    case 123:
        return KeyName{QStringLiteral("←"), localized(QT_TRANSLATE_NOOP("Quillfern", "Left Arrow"))};
    case 124:
        return KeyName{QStringLiteral("→"), localized(QT_TRANSLATE_NOOP("Quillfern", "Right Arrow"))};
    case 125:
        return KeyName{QStringLiteral("↓"), localized(QT_TRANSLATE_NOOP("Quillfern", "Down Arrow"))};
    case 126:
        return KeyName{QStringLiteral("↑"), localized(QT_TRANSLATE_NOOP("Quillfern", "Up Arrow"))};
    case 110:
        //: Name of the Menu key of PC keyboards (the one that opens a context menu), in the shortcut recorder in Settings > Keyboard.
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Menu")));
    case 128:
        //: Name of the Print Screen key, in the shortcut recorder in Settings > Keyboard.
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Print")));
    case 129:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Scroll Lock")));
    case 130:
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Pause")));
    default:
        break;
    }
    // The keypad's keys type what main-row keys type: its name tells them apart.
    if (const auto key = keypadKey(keyCode))
        //: Name of a key of the numeric keypad, in the shortcut recorder in Settings > Keyboard. %@ is what the key types, such as 1 or +.
        return sameName(localized(QT_TRANSLATE_NOOP("Quillfern", "Num %@"), {*key}));
    return std::nullopt;
}

std::optional<QString> HotKeyShortcut::keyboardLayoutCharacter(std::uint32_t keyCode)
{
    return KeyboardLayout::character(keyCode);
}

QString HotKeyShortcut::layoutKeyName(std::uint32_t keyCode, std::uint64_t /*modifiers*/)
{
    if (auto character = keyboardLayoutCharacter(keyCode))
        return *character;
    //: Name of a key that types no character in the keyboard layout, shown in Settings > Keyboard. %u is the key's code.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Key %u"), {static_cast<unsigned>(keyCode)});
}

QString HotKeyShortcut::displayString() const
{
    const auto named = namedKey(keyCode);
    return modifierSymbols(modifiers) + (named ? named->displayName : layoutKeyName(keyCode, modifiers));
}

QString HotKeyShortcut::spelledOutDescription(std::uint32_t keyCode, std::uint64_t modifiers)
{
    QStringList parts = modifierNames(modifiers);
    const auto named = namedKey(keyCode);
    parts << (named ? named->spokenName : layoutKeyName(keyCode, modifiers));
    return parts.join(separator());
}

std::uint16_t HotKeyShortcut::x11Modifiers() const
{
    std::uint16_t mask = 0;
    if (modifiers & shiftKey)
        mask |= HotKeyService::shiftMask;
    if (modifiers & ctrlKey)
        mask |= HotKeyService::controlMask;
    if (modifiers & superKey)
        mask |= HotKeyService::superMask;
    if (modifiers & altKey)
        mask |= HotKeyService::altMask;
    return mask;
}

QString message(HotKeyShortcut::Issue issue)
{
    switch (issue) {
    case HotKeyShortcut::Issue::needsModifier:
        //: Message under the shortcut recorder in Settings > Keyboard when the recorded shortcut has no Command, Control, or Option key.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Include Command, Control, or Option."));
    case HotKeyShortcut::Issue::typesCharacter:
        //: Message under the shortcut recorder in Settings > Keyboard when the recorded shortcut uses Option without Command or Control.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Option shortcuts type special characters. Add Command or Control."));
    case HotKeyShortcut::Issue::reserved:
        //: Message under the shortcut recorder in Settings > Keyboard when the recorded shortcut is reserved by macOS or common app commands.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "macOS or most apps already use this shortcut. Choose a different shortcut."));
    }
    return {};
}

} // namespace quillfern
