/*
 * Names the character a key types, for labelling shortcuts. The keymap overload first tries the
 * given xkb keymap: the stored key code becomes an X keycode, the key's layout group is chosen,
 * and the unshifted keysym is turned into one character. When that gives nothing, a fixed US table
 * is used instead. Both paths trim white space and control characters and upper-case the result
 * for the current locale, so a result is never an empty string. The single-argument overload asks
 * the keymap DisplayKeymap currently holds.
 */
#include "platform/KeyboardLayout.h"

#include "platform/DisplayKeymap.h"
#include "platform/KeyCodeMap.h"

#include <QLocale>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <unordered_map>

namespace quillfern::KeyboardLayout {
namespace {

bool isTrimmable(QChar c)
{
    // Control characters count too: Return's keysym converts to a carriage return, which trims to
    // nothing, so that key gets no name from the keymap.
    return c.isSpace() || c.category() == QChar::Other_Control;
}

QString trimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text[start]))
        ++start;
    while (end > start && isTrimmable(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Returns nothing when the text is blank after trimming, which makes a keymap that types only
// white space fall through to the table.
std::optional<QString> upperCased(const QString& text)
{
    const QString clean = trimmed(text);
    if (clean.isEmpty())
        return std::nullopt;
    return QLocale().toUpper(clean);
}

bool isDeadKey(xkb_keysym_t keysym)
{
    // Dead keysyms form one contiguous block of values; such a key types nothing by itself, so the
    // table names it instead.
    return keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_longsolidusoverlay;
}

std::optional<QString> keymapCharacter(xkb_keymap* keymap, std::uint32_t layoutIndex, std::uint32_t keyCode)
{
    if (!keymap)
        return std::nullopt;
    const auto x = KeyCodeMap::xKeycode(keyCode);
    if (!x)
        return std::nullopt;
    // Zero when the keymap has no such key.
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, *x);
    if (layouts == 0)
        return std::nullopt;
    // A group beyond the key's own groups wraps around, as the server does by default.
    const xkb_layout_index_t layout = layoutIndex % layouts;
    const xkb_keysym_t* symbols = nullptr;
    // Level 0 is the key with no modifiers held; only the first keysym of that level is used.
    if (xkb_keymap_key_get_syms_by_level(keymap, *x, layout, 0, &symbols) < 1 || !symbols)
        return std::nullopt;
    if (isDeadKey(symbols[0]))
        return std::nullopt;
    const char32_t code = xkb_keysym_to_utf32(symbols[0]);
    if (code == 0)
        return std::nullopt;
    return upperCased(QString::fromUcs4(&code, 1));
}

} // namespace

std::optional<QString> usAnsiCharacter(std::uint32_t keyCode)
{
    // Keypad keys share characters with the main keys (82 and 29 both give '0'); Enter, Tab,
    // Space, Escape and the function keys are absent and get nothing.
    static const std::unordered_map<std::uint32_t, char> table = {
        {0, 'a'}, {1, 's'}, {2, 'd'}, {3, 'f'}, {4, 'h'}, {5, 'g'}, {6, 'z'}, {7, 'x'}, {8, 'c'},
        {9, 'v'}, {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'},
        {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'},
        {26, '7'}, {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'}, {31, 'o'}, {32, 'u'}, {33, '['},
        {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'}, {42, '\\'},
        {43, ','}, {44, '/'}, {45, 'n'}, {46, 'm'}, {47, '.'}, {50, '`'}, {65, '.'}, {67, '*'},
        {69, '+'}, {75, '/'}, {78, '-'}, {81, '='}, {82, '0'}, {83, '1'}, {84, '2'}, {85, '3'},
        {86, '4'}, {87, '5'}, {88, '6'}, {89, '7'}, {91, '8'}, {92, '9'},
    };
    const auto found = table.find(keyCode);
    if (found == table.end())
        return std::nullopt;
    return upperCased(QString(QChar::fromLatin1(found->second)));
}

std::optional<QString> character(xkb_keymap* keymap, std::uint32_t layoutIndex, std::uint32_t keyCode)
{
    // The keymap always wins; the table is only asked when the keymap yields nothing.
    if (auto typed = keymapCharacter(keymap, layoutIndex, keyCode))
        return typed;
    return usAnsiCharacter(keyCode);
}

std::optional<QString> character(std::uint32_t keyCode)
{
    return DisplayKeymap::current().character(keyCode);
}

} // namespace quillfern::KeyboardLayout
