/*
 * Reads JSON text into Json values by recursive descent, checking what the library parser checks:
 * well-formed UTF-8, escapes and surrogate pairs, the number grammar and the nesting limit. value
 * looks at the first character after white space (from peek) and hands off to string, number,
 * literal or a recursive call for each member or element. string scans eight bytes at a time and
 * copies whole runs between escapes. All members move the one cursor at_ toward end_; on false the
 * cursor stays where reading stopped and the output may be partly filled.
 */
#include "platform/JsonQuickReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillfern::json {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kEveryHighBit = 0x8080808080808080ULL;

// Whether any of eight bytes is zero (exact for "any", the classic borrow trick).
constexpr std::uint64_t anyZeroByte(std::uint64_t word)
{
    // Subtracting one from each byte borrows into the high bit only where the byte was zero, or
    // where an earlier borrow passed through; the & ~word keeps bytes whose own high bit was set
    // from counting.
    return (word - kEveryByte) & ~word & kEveryHighBit;
}

// Whether any of eight bytes of string text needs a look of its own: a quote, a backslash, a
// control character (which JSON refuses unescaped) or a byte of a multi-byte UTF-8 sequence.
bool needsLook(const char* at)
{
    std::uint64_t word;
    // memcpy reads the eight bytes from any alignment; the caller makes sure eight are left before
    // end_.
    std::memcpy(&word, at, sizeof word);
    // The same trick with 0x20 sets a high bit where a byte is below 0x20, and it is exact as to
    // whether any byte is.
    const std::uint64_t control = (word - 0x20 * kEveryByte) & ~word & kEveryHighBit;
    // XOR turns each quote (0x22) or backslash (0x5C) into a zero byte, which anyZeroByte then
    // finds.
    return ((word & kEveryHighBit) | control | anyZeroByte(word ^ (0x22 * kEveryByte))
            | anyZeroByte(word ^ (0x5C * kEveryByte)))
           != 0;
}

bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence at `at` (its first byte 0x80 or above), as the
// parser checks it; 0 when it is not one.
std::size_t utf8SequenceLength(const unsigned char* at, const unsigned char* end)
{
    const unsigned char lead = at[0];
    const std::ptrdiff_t left = end - at;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && continuation(at[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0 the second byte must be at least A0, which refuses overlong forms; after ED it
        // must be at most 9F, which refuses surrogates, so ED A0 80 (U+D800) gives 0.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return left >= 3 && continuation(at[1], low, high) && continuation(at[2]) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs at least 90 against overlong forms, and F4 at most 8F, so nothing above
        // U+10FFFF passes; C0, C1 and F5 upward fall through to 0.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && continuation(at[1], low, high) && continuation(at[2]) && continuation(at[3]) ? 4 : 0;
    }
    return 0;
}

void appendUtf8(std::string& into, std::uint32_t code)
{
    // The code is at most 0x10FFFF, and string never passes a lone surrogate here.
    if (code < 0x80) {
        into.push_back(char(code));
    } else if (code < 0x800) {
        into.push_back(char(0xC0 | (code >> 6)));
        into.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        into.push_back(char(0xE0 | (code >> 12)));
        into.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        into.push_back(char(0x80 | (code & 0x3F)));
    } else {
        into.push_back(char(0xF0 | (code >> 18)));
        into.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        into.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        into.push_back(char(0x80 | (code & 0x3F)));
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

char QuickReader::peek()
{
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
        ++at_;
    return at_ < end_ ? *at_ : '\0';
}

bool QuickReader::take(char c)
{
    // peek returns '\0' at the end, so the at_ == end_ test keeps take('\0') from succeeding
    // there.
    if (peek() != c || at_ == end_)
        return false;
    ++at_;
    return true;
}

int QuickReader::hexUnit()
{
    // Exactly four hex digits are needed; the cursor moves past the digits read even when it
    // fails.
    if (end_ - at_ < 4)
        return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *at_++;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool QuickReader::string(std::string& into)
{
    if (!take('"'))
        return false;
    into.clear();
    // run marks the start of text not yet copied; plain bytes and UTF-8 sequences are passed over
    // and copied in one append at the next escape or at the closing quote.
    const char* run = at_;
    for (;;) {
        // Only the last fewer than eight bytes, and the word a look stopped on, go byte by byte.
        while (end_ - at_ >= 8 && !needsLook(at_))
            at_ += 8;
        if (at_ == end_)
            return false;
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            into.append(run, at_);
            ++at_;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c < 0x80 && c != '\\') {
            ++at_;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(at_),
                                                          reinterpret_cast<const unsigned char*>(end_));
            if (length == 0)
                return false;
            at_ += length;
            continue;
        }
        // The run up to the backslash is copied before the escape adds its own character.
        into.append(run, at_);
        ++at_;
        if (at_ == end_)
            return false;
        switch (*at_++) {
        case '"': into.push_back('"'); break;
        case '\\': into.push_back('\\'); break;
        case '/': into.push_back('/'); break;
        case 'b': into.push_back('\b'); break;
        case 'f': into.push_back('\f'); break;
        case 'n': into.push_back('\n'); break;
        case 'r': into.push_back('\r'); break;
        case 't': into.push_back('\t'); break;
        case 'u': {
            const int unit = hexUnit();
            // A low surrogate with no high one before it is refused.
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                return false;
            std::uint32_t code = std::uint32_t(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate only as the first half of a pair.
                if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u')
                    return false;
                at_ += 2;
                const int low = hexUnit();
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                code = 0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00);
            }
            appendUtf8(into, code);
            break;
        }
        default:
            return false;
        }
        // Copying restarts after the escape.
        run = at_;
    }
}

bool QuickReader::number(Json& into)
{
    const char* const start = at_;
    if (at_ < end_ && *at_ == '-')
        ++at_;
    if (at_ == end_ || !isDigit(*at_))
        return false;
    // After a leading 0 no more digits are taken, so in "012" the reader stops after "0" and
    // leaves "12" for the caller, which then refuses it.
    if (*at_ == '0') {
        ++at_;
    } else {
        while (at_ < end_ && isDigit(*at_))
            ++at_;
    }
    bool integral = true;
    if (at_ < end_ && *at_ == '.') {
        integral = false;
        ++at_;
        if (at_ == end_ || !isDigit(*at_))
            return false;
        while (at_ < end_ && isDigit(*at_))
            ++at_;
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
        integral = false;
        ++at_;
        if (at_ < end_ && (*at_ == '+' || *at_ == '-'))
            ++at_;
        if (at_ == end_ || !isDigit(*at_))
            return false;
        while (at_ < end_ && isDigit(*at_))
            ++at_;
    }
    // As the parser: an integer that fits is kept exactly, signed when it has a minus, unsigned
    // when not; one that does not fit becomes a double.
    if (integral) {
        // from_chars takes the minus into account itself; "-9223372036854775809" overflows int64
        // and goes on to the double path.
        if (*start == '-') {
            std::int64_t signedValue = 0;
            const auto [end, error] = std::from_chars(start, at_, signedValue);
            if (error == std::errc() && end == at_) {
                into = signedValue;
                return true;
            }
        } else {
            std::uint64_t unsignedValue = 0;
            // Without a minus, 18446744073709551615 still fits, while 2^64 overflows and becomes
            // the double 1.8446744073709552e19.
            const auto [end, error] = std::from_chars(start, at_, unsignedValue);
            if (error == std::errc() && end == at_) {
                into = unsignedValue;
                return true;
            }
        }
    }
    double floating = 0;
    const auto [end, error] = std::from_chars(start, at_, floating);
    // Out of a double's range either way: the parser refuses a number too large, and one too
    // small is left to it.
    if (error != std::errc() || end != at_ || !std::isfinite(floating))
        return false;
    into = floating;
    return true;
}

bool QuickReader::literal(const char* word, std::size_t length)
{
    // Only the letters are compared, so "trueX" reads as true and leaves X for the caller to
    // refuse.
    if (std::size_t(end_ - at_) < length || std::memcmp(at_, word, length) != 0)
        return false;
    at_ += length;
    return true;
}

bool QuickReader::value(Json& into, int depth)
{
    switch (peek()) {
    case '{': {
        // depth counts the enclosing containers: kMaximumNesting of them are taken, and one more
        // is refused before anything is read.
        if (depth + 1 > kMaximumNesting)
            return false;
        ++at_;
        into = Json::object();
        if (take('}'))
            return true;
        std::string key;
        do {
            Json member;
            if (!string(key) || !take(':') || !value(member, depth + 1))
                return false;
            // A repeated key: the last one counts, in the place of the first, as in the parser.
            into[key] = std::move(member);
        } while (take(','));
        return take('}');
    }
    case '[': {
        if (depth + 1 > kMaximumNesting)
            return false;
        ++at_;
        into = Json::array();
        if (take(']'))
            return true;
        do {
            Json element;
            if (!value(element, depth + 1))
                return false;
            into.push_back(std::move(element));
        } while (take(','));
        return take(']');
    }
    case '"': {
        std::string text;
        if (!string(text))
            return false;
        into = std::move(text);
        return true;
    }
    case 't':
        // into is set before the letters are checked; when literal fails, only the false result
        // counts.
        into = true;
        return literal("true", 4);
    case 'f':
        into = false;
        return literal("false", 5);
    case 'n':
        into = nullptr;
        return literal("null", 4);
    default:
        // Any other character, or '\0' at the end, goes to number, which refuses anything that is
        // not a minus or a digit.
        return number(into);
    }
}

} // namespace quillfern::json
