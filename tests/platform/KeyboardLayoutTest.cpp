#include "platform/KeyboardLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <memory>

using namespace quillfern;

namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// A keymap compiled from rule names, as an X server with that layout would have it.
Keymap compiledKeymap(const char* layout)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    Keymap keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    xkb_context_unref(context);
    return keymap;
}

} // namespace

TEST(KeyboardLayout, CharacterOfTheLayoutsFirstLevel)
{
    struct Case {
        const char* layout;
        std::uint32_t keyCode;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"us", 11, QStringLiteral("B")},
        {"us", 10, QStringLiteral("<")}, // the ISO key of a pc105 keyboard
        {"us", 24, QStringLiteral("=")},
        {"fr", 0, QStringLiteral("Q")},
        {"fr", 12, QStringLiteral("A")},
        {"fr", 41, QStringLiteral("M")},
        {"fr", 33, QStringLiteral("[")}, // a dead circumflex falls through to the US table
        {"de", 16, QStringLiteral("Z")},
        {"us", 36, std::nullopt}, // Return types a control character
        {"us", 49, std::nullopt}, // Space is trimmed away
        {"us", 200, std::nullopt}, // no such key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.keyCode));
        const Keymap keymap = compiledKeymap(c.layout);
        ASSERT_TRUE(keymap);
        EXPECT_EQ(KeyboardLayout::character(keymap.get(), 0, c.keyCode), c.expected);
    }
}

TEST(KeyboardLayout, LayoutGroupPicksTheActiveLayout)
{
    const Keymap keymap = compiledKeymap("us,fr");
    ASSERT_TRUE(keymap);
    EXPECT_EQ(KeyboardLayout::character(keymap.get(), 0, 0), QStringLiteral("A"));
    EXPECT_EQ(KeyboardLayout::character(keymap.get(), 1, 0), QStringLiteral("Q"));
    // A group past the last one wraps around.
    EXPECT_EQ(KeyboardLayout::character(keymap.get(), 2, 0), QStringLiteral("A"));
}

TEST(KeyboardLayout, BuiltInTableAlone)
{
    EXPECT_EQ(KeyboardLayout::character(nullptr, 0, 11), QStringLiteral("B"));
    EXPECT_EQ(KeyboardLayout::usAnsiCharacter(50), QStringLiteral("`"));
    EXPECT_EQ(KeyboardLayout::usAnsiCharacter(10), std::nullopt);
    EXPECT_EQ(KeyboardLayout::usAnsiCharacter(36), std::nullopt);
}
