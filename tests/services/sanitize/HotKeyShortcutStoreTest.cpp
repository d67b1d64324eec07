/*
 * Covers how a hot-key shortcut is read from and written to a preference store. Reading takes
 * stored bytes that hold either a JSON object with `keyCode` and `modifiers` or the literal
 * `null`. Stored `null` means the user cleared the shortcut and loads as no shortcut. A missing,
 * damaged or wrongly typed value loads as the default shortcut instead, and nothing is written
 * back. Writing produces exact compact JSON without masking any bits, and every saved value loads
 * back unchanged.
 */
#include "services/HotKeyShortcut.h"

#include "support/MemoryPreferenceStore.h"

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

// Each case stores its value under this key and loads from the same key.
const QString kKey = QString::fromLatin1(HotKeyShortcut::preferenceKey);

} // namespace

TEST(HotKeyShortcutStore, LoadsWhatIsStoredOrTheDefault)
{
    // The fallback is what every unreadable value below is expected to load as.
    const std::optional<HotKeyShortcut> fallback = HotKeyShortcut::defaultShortcut();
    struct Case {
        const char* name;
        std::optional<PreferenceStore::Value> stored;
        std::optional<HotKeyShortcut> expected;
    };
    // The masking cases show the rule: 1507328 is 0x170000 and loads as 0x160000, so the Caps Lock
    // bit 0x10000 is dropped. An all-ones 64-bit value loads as 0x1E0000, so only bits inside
    // 0x1E0000 survive. Key codes must be whole numbers from 0 to 4294967295; 11.0 counts as
    // whole, while 11.5, -1 and 4294967296 do not.
    const Case cases[] = {
        {"nothing stored", std::nullopt, fallback},
        {"null", QByteArray("null"), std::nullopt},
        {"null with white space", QByteArray(" null\n"), std::nullopt},
        {"a shortcut", QByteArray(R"({"keyCode":40,"modifiers":1179648})"), HotKeyShortcut{40, 0x120000}},
        {"members in another order, extra member", QByteArray(R"({"modifiers":524288,"x":1,"keyCode":96})"),
            HotKeyShortcut{96, 0x80000}},
        {"Caps Lock bit masked away", QByteArray(R"({"keyCode":11,"modifiers":1507328})"), HotKeyShortcut{11, 0x160000}},
        {"high bits masked away", QByteArray(R"({"keyCode":11,"modifiers":18446744073709551615})"),
            HotKeyShortcut{11, 0x1E0000}},
        {"whole number written as a decimal", QByteArray(R"({"keyCode":11.0,"modifiers":1441792})"),
            HotKeyShortcut{11, 0x160000}},
        {"largest key code", QByteArray(R"({"keyCode":4294967295,"modifiers":1048576})"),
            HotKeyShortcut{4294967295u, 0x100000}},
        {"garbage bytes", QByteArray("\x89PNG\r\n\x1a\n", 8), fallback},
        {"empty bytes", QByteArray(), fallback},
        {"truncated JSON", QByteArray(R"({"keyCode":11,"modif)"), fallback},
        {"trailing garbage", QByteArray(R"({"keyCode":11,"modifiers":1441792} x)"), fallback},
        {"an array", QByteArray("[11,1441792]"), fallback},
        {"a string", QByteArray(R"("Ctrl+B")"), fallback},
        {"missing keyCode", QByteArray(R"({"modifiers":1441792})"), fallback},
        {"missing modifiers", QByteArray(R"({"keyCode":11})"), fallback},
        {"keyCode negative", QByteArray(R"({"keyCode":-1,"modifiers":1441792})"), fallback},
        {"keyCode fractional", QByteArray(R"({"keyCode":11.5,"modifiers":1441792})"), fallback},
        {"keyCode wider than 32 bits", QByteArray(R"({"keyCode":4294967296,"modifiers":1441792})"), fallback},
        {"keyCode a string", QByteArray(R"({"keyCode":"11","modifiers":1441792})"), fallback},
        {"keyCode null", QByteArray(R"({"keyCode":null,"modifiers":1441792})"), fallback},
        {"keyCode a Boolean", QByteArray(R"({"keyCode":true,"modifiers":1441792})"), fallback},
        {"modifiers negative", QByteArray(R"({"keyCode":40,"modifiers":-1048576})"), fallback},
        {"modifiers fractional", QByteArray(R"({"keyCode":40,"modifiers":1048576.5})"), fallback},
        {"modifiers beyond 64 bits", QByteArray(R"({"keyCode":40,"modifiers":18446744073709551616})"), fallback},
        {"modifiers an object", QByteArray(R"({"keyCode":40,"modifiers":{}})"), fallback},
        {"stored as a string, not bytes", QStringLiteral("null"), fallback},
        {"stored as an integer", std::int64_t(11), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferenceStore store;
        // Only preset when the case has a value, so "nothing stored" leaves the key absent rather
        // than empty.
        if (c.stored)
            store.preset(kKey, *c.stored);
        // The shortcut type is compared through std::optional, so an explicit `null` (no shortcut)
        // differs from the fallback default.
        EXPECT_EQ(HotKeyShortcut::load(store, kKey), c.expected);
        // Loading only reads: neither the fallback nor a masked value is saved back over what was
        // stored.
        EXPECT_TRUE(store.writes.empty()); // damaged data is neither reported nor rewritten
    }
}

// The JSON keeps member order keyCode then modifiers, with no spaces. For example, 0x170000 is
// written as 1507328 with the Caps Lock bit intact.
TEST(HotKeyShortcutStore, WritesTheExactJson)
{
    struct Case {
        std::optional<HotKeyShortcut> shortcut;
        QByteArray json;
    };
    const Case cases[] = {
        {HotKeyShortcut::defaultShortcut(), R"({"keyCode":11,"modifiers":1441792})"},
        {std::nullopt, "null"},
        // Written as given: only reading masks.
        {HotKeyShortcut{11, 0x170000}, R"({"keyCode":11,"modifiers":1507328})"},
    };
    for (const Case& c : cases) {
        MemoryPreferenceStore store;
        HotKeyShortcut::save(c.shortcut, store, kKey);
        EXPECT_EQ(store.bytesValue(kKey), c.json);
    }
}

// Round trip over the default, the cleared (`null`) value and a plain shortcut; the loaded value
// must equal the saved one exactly.
TEST(HotKeyShortcutStore, SavedValueLoadsBack)
{
    for (const std::optional<HotKeyShortcut>& shortcut :
        {std::optional<HotKeyShortcut>(HotKeyShortcut::defaultShortcut()), std::optional<HotKeyShortcut>(),
            std::optional<HotKeyShortcut>(HotKeyShortcut{122, 0x80000})}) {
        MemoryPreferenceStore store;
        HotKeyShortcut::save(shortcut, store, kKey);
        EXPECT_EQ(HotKeyShortcut::load(store, kKey), shortcut);
    }
}
