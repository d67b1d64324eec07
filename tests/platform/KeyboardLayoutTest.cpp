#include "platform/DisplayKeymap.h"
#include "platform/KeyboardLayout.h"
#include "platform/XcbXkb.h"
#include "support/LastGuard.h"
#include "support/ScopedDisplayVariable.h"
#include "support/XvfbServer.h"

#include <QElapsedTimer>
#include <QProcess>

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
    {
        ScopedDisplayVariable noDisplay(std::nullopt);
        EXPECT_EQ(KeyboardLayout::character(11), QStringLiteral("B")) << "without a display";
        EXPECT_FALSE(DisplayKeymap::current().isUsable());
    }
    EXPECT_EQ(KeyboardLayout::character(nullptr, 0, 11), QStringLiteral("B"));
    EXPECT_EQ(KeyboardLayout::usAnsiCharacter(50), QStringLiteral("`"));
    EXPECT_EQ(KeyboardLayout::usAnsiCharacter(10), std::nullopt);
    EXPECT_EQ(KeyboardLayout::usAnsiCharacter(36), std::nullopt);
}

namespace {

bool setLayouts(const QByteArray& display, const QString& layouts)
{
    QProcess process;
    process.start("setxkbmap", {"-display", QString::fromLatin1(display), "-layout", layouts});
    return process.waitForFinished(quillfern::testing::kLastGuardMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Locks the layout group on the display from a connection of its own, as a layout switcher does.
bool lockGroup(const QByteArray& display, std::uint8_t group)
{
    xcb_connection_t* x = xcb_connect(display.constData(), nullptr);
    bool locked = false;
    if (!xcb_connection_has_error(x)) {
        xcb_xkb_use_extension_reply_t* use =
            xcb_xkb_use_extension_reply(x, xcb_xkb_use_extension(x, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
        if (use && use->supported) {
            const auto cookie = xcb_xkb_latch_lock_state_checked(x, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
            xcb_generic_error_t* error = xcb_request_check(x, cookie);
            locked = !error;
            std::free(error);
        }
        std::free(use);
    }
    xcb_disconnect(x);
    return locked;
}

// The name of `keyCode` once the display's notices have reached the kept keymap. The server sends
// them while it handles the change; the bound only keeps a broken test from hanging.
std::optional<QString> settledName(std::uint32_t keyCode, const QString& expected)
{
    QElapsedTimer guard;
    guard.start();
    std::optional<QString> name = KeyboardLayout::character(keyCode);
    while (name != expected && guard.elapsed() < 5000)
        name = KeyboardLayout::character(keyCode);
    return name;
}

} // namespace

TEST(KeyboardLayout, NamesFollowTheDisplaysLayoutAndItsSwitches)
{
    XvfbServer server(XvfbServer::Options{{}, true, false});
    ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
    ScopedDisplayVariable display(server.display());
    ASSERT_TRUE(setLayouts(server.display(), "us,fr"));

    EXPECT_EQ(settledName(12, "Q"), QStringLiteral("Q"));
    const DisplayKeymap* kept = &DisplayKeymap::current();
    EXPECT_TRUE(kept->isUsable());
    EXPECT_EQ(kept->display(), server.display());

    ASSERT_TRUE(lockGroup(server.display(), 1));
    EXPECT_EQ(settledName(12, "A"), QStringLiteral("A")) << "a switch to the French layout";
    ASSERT_TRUE(lockGroup(server.display(), 0));
    EXPECT_EQ(settledName(12, "Q"), QStringLiteral("Q")) << "and back";

    ASSERT_TRUE(setLayouts(server.display(), "de"));
    EXPECT_EQ(settledName(16, "Z"), QStringLiteral("Z")) << "a new keymap";
    EXPECT_EQ(&DisplayKeymap::current(), kept) << "one keymap for the display, renewed in place";
}
