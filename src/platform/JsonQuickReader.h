#pragma once

#include "platform/JsonCoding.h"

#include <QByteArrayView>

#include <string>

namespace quillfern::json {

// Reads JSON text front to back and builds, value by value, what nlohmann's parser builds from the
// same text, without its lexer's cost of a call and a buffer append per character: long strings
// are measured eight bytes at a time and copied once.
//
// It accepts less than the full parser, never more: a text it refuses may still be JSON (a byte
// order mark, a number too small for a double, nesting deeper than parse() allows, text after a
// NUL byte), so a caller that is refused reads the text again with parse(), which decides. A text
// it accepts is valid JSON whose values equal the parser's (the same integer, unsigned or floating
// kinds, the last of repeated keys, the same nesting limit).
class QuickReader final {
public:
    explicit QuickReader(QByteArrayView text) : at_(text.data()), end_(text.data() + text.size()) {}

    // Skips white space; the next character, or '\0' at the end of the text.
    char peek();
    // Skips white space and takes `c` when it comes next.
    bool take(char c);
    // Whether only white space is left.
    bool atEnd() { return peek() == '\0' && at_ == end_; }

    // One value, nested `depth` deep already (the outermost value is at 0).
    bool value(Json& into, int depth);
    // One string (after white space), without its quotes and escapes, as UTF-8.
    bool string(std::string& into);

    // As parse(): arrays and objects nested deeper than this are refused.
    static constexpr int kMaximumNesting = 64;

private:
    bool number(Json& into);
    bool literal(const char* word, std::size_t length);
    // The code unit of four hexadecimal digits after "\u"; -1 when they are not.
    int hexUnit();

    const char* at_;
    const char* end_;
};

} // namespace quillfern::json
