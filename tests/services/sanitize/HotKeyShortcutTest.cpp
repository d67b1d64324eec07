/*
 * Checks the rules and names of hot-key shortcuts, with no X server involved. `issue` checks a key
 * code and modifier mask against three rules: a modifier is required, Alt alone is only allowed on
 * function keys, and reserved chords are refused. The naming cases read key names with the display
 * variable cleared, so the built-in layout supplies them. They check the short form with symbols,
 * the spelled-out form, and a modifier order that does not follow the bit order. Equality and
 * hashing are checked so that shortcuts can serve as keys in unordered sets.
 */
#include "services/HotKeyShortcut.h"

#include "support/ScopedDisplayVariable.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

using namespace quillfern;

namespace {

constexpr std::uint64_t kShift = HotKeyShortcut::shiftKey;
constexpr std::uint64_t kSuper = HotKeyShortcut::superKey;
constexpr std::uint64_t kAlt = HotKeyShortcut::altKey;
constexpr std::uint64_t kCtrl = HotKeyShortcut::ctrlKey;
// The bit the store drops when reading; the validation and naming cases show it is ignored here
// too.
constexpr std::uint64_t kCapsLockBit = 0x10000;

// Names are read without an X display, so the built-in US layout names the keys.
class HotKeyShortcutNames : public ::testing::Test {
protected:
    // Clearing the display for the fixture's lifetime makes every naming test in this fixture use
    // the built-in layout rather than a server's keymap.
    ScopedDisplayVariable noDisplay{std::nullopt};
};

} // namespace

TEST(HotKeyShortcutValidation, FirstBrokenRuleWins)
{
    using Issue = HotKeyShortcut::Issue;
    struct Case {
        const char* name;
        HotKeyShortcut shortcut;
        std::optional<Issue> expected;
    };
    // Shift alone, no modifier, or only the Caps Lock bit all count as having no modifier. Alt,
    // with or without Shift, on a non-function key is refused, but F5 (96), F12 (111) and F20 (90)
    // pass. A reserved chord stays reserved when the Caps Lock bit is added. It stops being
    // reserved once the modifiers differ, as when Super is added to Alt+Ctrl with key 12.
    const Case cases[] = {
        {"Shift-B", {11, kShift}, Issue::needsModifier},
        {"no modifiers", {11, 0}, Issue::needsModifier},
        {"only the Caps Lock bit", {11, kCapsLockBit}, Issue::needsModifier},
        {"Option-B", {11, kAlt}, Issue::typesCharacter},
        {"Option-Shift-B", {11, kAlt | kShift}, Issue::typesCharacter},
        {"Option-F5", {96, kAlt}, std::nullopt},
        {"Option-Shift-F12", {111, kAlt | kShift}, std::nullopt},
        {"Option-F20", {90, kAlt}, std::nullopt},
        {"Command-Q", {12, kCtrl}, Issue::reserved},
        {"Command-Q with the Caps Lock bit", {12, kCtrl | kCapsLockBit}, Issue::reserved},
        {"Control-Space", {49, kSuper}, Issue::reserved},
        {"Control-Shift-Command-3", {20, kSuper | kShift | kCtrl}, Issue::reserved},
        {"Control-Left Arrow", {123, kSuper}, Issue::reserved},
        {"Option-Shift-Command-Q", {12, kAlt | kShift | kCtrl}, Issue::reserved},
        {"Control-Shift-Command-B", {11, kSuper | kShift | kCtrl}, std::nullopt},
        {"Shift-Command-Q's neighbour Shift-Command-W", {13, kShift | kCtrl}, std::nullopt},
        {"Control-Option-Command-Q", {12, kSuper | kAlt | kCtrl}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyShortcut::issue(c.shortcut), c.expected) << c.name;
}

TEST(HotKeyShortcutValidation, TablesHoldEveryEntry)
{
    // The reserved table must hold exactly 81 chords; a change to the table has to update this
    // count.
    EXPECT_EQ(HotKeyShortcut::reservedShortcuts().size(), 81u);
    const auto& functionKeys = HotKeyShortcut::functionKeyNumbers();
    // F1 to F20, and F21 to F24 of PC keyboards.
    EXPECT_EQ(functionKeys.size(), 24u);
    // Collecting the numbers into a set proves that no function-key number repeats and that they
    // run from 1 to 24 without gaps.
    std::set<int> numbers;
    for (const auto& [code, number] : functionKeys)
        numbers.insert(number);
    EXPECT_EQ(numbers.size(), 24u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 24);
}

TEST(HotKeyShortcutValidation, MessagesUseLinuxModifierNames)
{
    using Issue = HotKeyShortcut::Issue;
    // `message` is a free function found through argument-dependent lookup on the Issue type.
    EXPECT_EQ(message(Issue::needsModifier), QStringLiteral("Include Ctrl, Super, or Alt."));
    EXPECT_EQ(message(Issue::typesCharacter), QStringLiteral("Shortcuts with only Alt are used by menus. Add Ctrl or Super."));
}

TEST(HotKeyShortcutValue, EqualityAndHashCoverBothFields)
{
    const HotKeyShortcut a{11, 0x160000};
    EXPECT_EQ(a, HotKeyShortcut::defaultShortcut());
    EXPECT_NE(a, (HotKeyShortcut{12, 0x160000}));
    EXPECT_NE(a, (HotKeyShortcut{11, 0x120000}));
    EXPECT_EQ(std::hash<HotKeyShortcut>{}(a), std::hash<HotKeyShortcut>{}(HotKeyShortcut{11, 0x160000}));
    // Three values that differ in only one field each must stay three entries, so neither equality
    // nor the hash may ignore a field.
    const std::unordered_set<HotKeyShortcut> set{a, {11, 0x120000}, {12, 0x160000}};
    EXPECT_EQ(set.size(), 3u);
}

TEST_F(HotKeyShortcutNames, SymbolAndSpelledOutForms)
{
    struct Case {
        HotKeyShortcut shortcut;
        QString symbols;
        QString spelledOut;
    };
    // The two forms differ only for the arrow keys, which show a symbol and spell out a name. Keys
    // with no name in the layout, such as 10 or 4000000000, fall back to "Key" and the number.
    // With no modifiers, no prefix is added.
    const Case cases[] = {
        {HotKeyShortcut::defaultShortcut(), QStringLiteral("Super+Ctrl+Shift+B"), QStringLiteral("Super+Ctrl+Shift+B")},
        {{51, kAlt | kCtrl}, QStringLiteral("Ctrl+Alt+Backspace"), QStringLiteral("Ctrl+Alt+Backspace")},
        {{123, kSuper}, QStringLiteral("Super+←"), QStringLiteral("Super+Left Arrow")},
        {{126, kCtrl}, QStringLiteral("Ctrl+↑"), QStringLiteral("Ctrl+Up Arrow")},
        {{96, kAlt}, QStringLiteral("Alt+F5"), QStringLiteral("Alt+F5")},
        {{90, kAlt | kShift}, QStringLiteral("Alt+Shift+F20"), QStringLiteral("Alt+Shift+F20")},
        {{114, kCtrl}, QStringLiteral("Ctrl+Insert"), QStringLiteral("Ctrl+Insert")},
        {{117, kCtrl}, QStringLiteral("Ctrl+Delete"), QStringLiteral("Ctrl+Delete")},
        {{121, kSuper}, QStringLiteral("Super+Page Down"), QStringLiteral("Super+Page Down")},
        {{10, kCtrl}, QStringLiteral("Ctrl+Key 10"), QStringLiteral("Ctrl+Key 10")},
        {{50, kCtrl | kShift}, QStringLiteral("Ctrl+Shift+`"), QStringLiteral("Ctrl+Shift+`")},
        {{4000000000u, 0}, QStringLiteral("Key 4000000000"), QStringLiteral("Key 4000000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols.toStdString());
        EXPECT_EQ(c.shortcut.displayString(), c.symbols);
        EXPECT_EQ(HotKeyShortcut::spelledOutDescription(c.shortcut.keyCode, c.shortcut.modifiers), c.spelledOut);
    }
}

TEST_F(HotKeyShortcutNames, ModifierNamesComeInOneOrderNotTheOrderOfTheirBits)
{
    // The bits rise Shift, Super, Alt, Ctrl; the names always read Super, Alt, Shift, Ctrl.
    struct Case {
        std::uint64_t modifiers;
        QString symbols;
    };
    const Case cases[] = {
        {0, QString()},
        {kShift, QStringLiteral("Shift+")},
        {kShift | kSuper, QStringLiteral("Super+Shift+")},
        {kShift | kAlt, QStringLiteral("Alt+Shift+")},
        {kSuper | kAlt, QStringLiteral("Super+Alt+")},
        {kAlt | kCtrl, QStringLiteral("Ctrl+Alt+")},
        {kShift | kAlt | kCtrl, QStringLiteral("Ctrl+Alt+Shift+")},
        {kCtrl | kShift | kAlt | kSuper, QStringLiteral("Super+Ctrl+Alt+Shift+")},
        {kCapsLockBit | kShift | kSuper, QStringLiteral("Super+Shift+")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols.toStdString());
        EXPECT_EQ(HotKeyShortcut::modifierSymbols(c.modifiers), c.symbols);
        // Key 11 is named "B" in the built-in layout, so the spelled-out form is just the modifier
        // prefix followed by "B".
        EXPECT_EQ(HotKeyShortcut::spelledOutDescription(11, c.modifiers), c.symbols + QStringLiteral("B"));
    }
}

TEST_F(HotKeyShortcutNames, NamedKeysAndTheLayoutName)
{
    // Letter keys have no fixed name and come from the layout instead, so namedKey answers nothing
    // for them.
    EXPECT_EQ(HotKeyShortcut::namedKey(11), std::nullopt);
    const auto f13 = HotKeyShortcut::namedKey(105);
    ASSERT_TRUE(f13);
    EXPECT_EQ(f13->displayName, QStringLiteral("F13"));
    const auto left = HotKeyShortcut::namedKey(123);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->displayName, QStringLiteral("←"));
    EXPECT_EQ(left->spokenName, QStringLiteral("Left Arrow"));
    // Keys of PC keyboards, and the keypad's, named apart from the main row's.
    const std::pair<std::uint32_t, const char*> named[] = {
        {110, "Menu"}, {128, "Print"}, {129, "Scroll Lock"}, {130, "Pause"}, {131, "F21"}, {134, "F24"},
        {82, "Num 0"}, {83, "Num 1"}, {89, "Num 7"}, {91, "Num 8"}, {92, "Num 9"}, {65, "Num ."}, {69, "Num +"},
        {76, "Enter"},
    };
    // For all of these the display and spoken names are the same; only the arrows in the earlier
    // checks differ.
    for (const auto& [keyCode, name] : named) {
        const auto key = HotKeyShortcut::namedKey(keyCode);
        ASSERT_TRUE(key) << keyCode;
        EXPECT_EQ(key->displayName, QString::fromUtf8(name)) << keyCode;
        EXPECT_EQ(key->spokenName, QString::fromUtf8(name)) << keyCode;
    }
    // F21 to F24 are function keys for the Alt rule too.
    EXPECT_EQ(HotKeyShortcut::issue({131, kAlt}), std::nullopt);
    EXPECT_EQ(HotKeyShortcut::layoutKeyName(11, kCtrl), QStringLiteral("B"));
    // Without a display, the built-in layout has no character for key 10, so its name falls back
    // to the number.
    EXPECT_EQ(HotKeyShortcut::layoutKeyName(10, kCtrl), QStringLiteral("Key 10"));
}
