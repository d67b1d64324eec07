#include "platform/KeyCodeMap.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <set>

using namespace quillfern;

TEST(KeyCodeMap, EveryEntryRoundTripsAndNoCodeAppearsTwice)
{
    std::set<std::uint32_t> keyCodes;
    std::set<std::uint32_t> evdevCodes;
    for (const auto& entry : KeyCodeMap::entries()) {
        SCOPED_TRACE(entry.keyCode);
        EXPECT_TRUE(keyCodes.insert(entry.keyCode).second);
        EXPECT_TRUE(evdevCodes.insert(entry.evdevCode).second) << "evdev " << entry.evdevCode;
        EXPECT_EQ(KeyCodeMap::evdevCode(entry.keyCode), entry.evdevCode);
        EXPECT_EQ(KeyCodeMap::keyCode(entry.evdevCode), entry.keyCode);
        EXPECT_EQ(KeyCodeMap::xKeycode(entry.keyCode), entry.evdevCode + 8);
        EXPECT_EQ(KeyCodeMap::keyCodeForXKeycode(entry.evdevCode + 8), entry.keyCode);
    }
    // 26 letters, 10 digits, 11 punctuation keys, the ISO key, Return, Tab, Space, Backspace,
    // Escape, 17 keypad keys, 20 function keys, 6 navigation keys and 4 arrows; then the PC keys
    // Menu, Print, Scroll Lock, Pause and F21 to F24.
    EXPECT_EQ(KeyCodeMap::entries().size(), 108u);
}

TEST(KeyCodeMap, KeysWhoseLinuxNameDiffers)
{
    struct Case {
        std::uint32_t keyCode;
        std::optional<std::uint32_t> evdev;
    };
    const Case cases[] = {
        {11, KEY_B},
        {51, KEY_BACKSPACE},
        {117, KEY_DELETE},
        {114, KEY_INSERT},
        {10, KEY_102ND},
        {50, KEY_GRAVE},
        {36, KEY_ENTER},
        {76, KEY_KPENTER},
        {105, KEY_F13},
        {90, KEY_F20},
        {122, KEY_F1},
        {123, KEY_LEFT},
        {110, KEY_COMPOSE},
        {128, KEY_SYSRQ},
        {129, KEY_SCROLLLOCK},
        {130, KEY_PAUSE},
        {131, KEY_F21},
        {134, KEY_F24},
        {71, std::nullopt}, // keypad Clear: Num Lock's place
        {55, std::nullopt}, // a modifier
        {200, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeMap::evdevCode(c.keyCode), c.evdev) << c.keyCode;
    EXPECT_EQ(KeyCodeMap::keyCode(KEY_NUMLOCK), std::nullopt);
    EXPECT_EQ(KeyCodeMap::keyCodeForXKeycode(3), std::nullopt);
}
