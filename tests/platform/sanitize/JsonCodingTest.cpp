#include "platform/JsonCoding.h"
#include "platform/JsonQuickReader.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillfern;
using quillfern::json::Json;

namespace {

Json value(const char* text)
{
    const auto parsed = json::parse(QByteArray(text));
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

} // namespace

TEST(JsonCoding, ReadsNumbersOnlyWhenTheyFit)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> unsignedValue;
        std::optional<std::int64_t> signedValue;
    };
    const Case cases[] = {
        {"0", 0u, 0},
        {"42", 42u, 42},
        {"-1", std::nullopt, -1},
        {"1.5", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"9223372036854775807", 9223372036854775807u, std::numeric_limits<std::int64_t>::max()},
        {"\"7\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::readUInt64(value(c.text)), c.unsignedValue) << c.text;
        EXPECT_EQ(json::readInt64(value(c.text)), c.signedValue) << c.text;
    }
}

TEST(JsonCoding, ReadsUuidsAndBase64Strictly)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("8a6e2f4c-1b3d-4e5f-9a7b-0c1d2e3f4a5b"));
    struct UuidCase {
        const char* text;
        bool valid;
    };
    const UuidCase uuids[] = {
        {R"("8A6E2F4C-1B3D-4E5F-9A7B-0C1D2E3F4A5B")", true},
        {R"("8a6e2f4c-1b3d-4e5f-9a7b-0c1d2e3f4a5b")", true},
        {R"("{8a6e2f4c-1b3d-4e5f-9a7b-0c1d2e3f4a5b}")", false},
        {R"("8a6e2f4c1b3d4e5f9a7b0c1d2e3f4a5b")", false},
        {R"("8a6e2f4c-1b3d-4e5f-9a7b-0c1d2e3f4a5g")", false},
        {R"(42)", false},
    };
    for (const UuidCase& c : uuids)
        EXPECT_EQ(json::readUuid(value(c.text)), c.valid ? std::optional(uuid) : std::nullopt) << c.text;
    EXPECT_EQ(json::encodeUuid(uuid), Json("8A6E2F4C-1B3D-4E5F-9A7B-0C1D2E3F4A5B"));

    struct BytesCase {
        const char* text;
        std::optional<QByteArray> bytes;
    };
    const BytesCase cases[] = {
        {R"("AQID")", QByteArray("\x01\x02\x03")},
        {R"("AQI=")", QByteArray("\x01\x02")},
        {R"("AQ==")", QByteArray("\x01")},
        {R"("")", QByteArray()},
        {R"("AQI")", std::nullopt},
        {R"("A=QI")", std::nullopt},
        {R"("AQ===")", std::nullopt},
        {R"("AQ-_")", std::nullopt},
        {R"("AQ\nID")", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const BytesCase& c : cases)
        EXPECT_EQ(json::readBytes(value(c.text)), c.bytes) << c.text;
    EXPECT_EQ(json::encodeBytes(QByteArray("\xFB\xFF", 2)), Json("+/8="));
}

TEST(JsonCoding, WritesCompactTextWithEscapedSlashes)
{
    Json object = Json::object();
    object["url"] = "file:///a/b";
    object["n"] = std::numeric_limits<std::uint64_t>::max();
    object["d"] = 0.1;
    EXPECT_EQ(json::serialize(object), QByteArray(R"({"url":"file:\/\/\/a\/b","n":18446744073709551615,"d":0.1})"));
    const auto back = json::parse(json::serialize(object));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["url"], Json("file:///a/b"));
}

TEST(JsonCoding, ParseRefusesAnythingButOneValue)
{
    const QByteArray bad[] = {"", "   ", "[1,]", "[1] [2]", "{\"a\":1", "\"\xC3\x28\"", "NaN", "[01]",
                              QByteArray(65, '[') + QByteArray(65, ']')};
    for (const QByteArray& text : bad)
        EXPECT_FALSE(json::parse(text)) << text.left(20).constData();
    EXPECT_TRUE(json::parse(QByteArray(64, '[') + QByteArray(64, ']')));
    EXPECT_TRUE(json::parse("\xEF\xBB\xBF[]"));
    // Brackets inside strings do not nest, however the strings escape their quotes; past a
    // string's end they do.
    const QByteArray deep = QByteArray(65, '[') + QByteArray(65, ']');
    EXPECT_TRUE(json::parse("[\"" + deep + "\"]"));
    EXPECT_TRUE(json::parse(R"(["a\")" + deep + R"(\\\""])"));
    EXPECT_FALSE(json::parse(R"(["a\\",)" + deep + "]"));
    EXPECT_FALSE(json::parse(R"(["\\\\","\"",)" + deep + "]"));
}

// The quick reader builds what the parser builds, of the same kind (a double is not an integer),
// or refuses; it never takes a text the parser refuses. The table holds what a record file's
// writer never writes but a hand or another program might.
TEST(JsonCoding, TheQuickReaderBuildsWhatTheParserBuildsOrRefuses)
{
    struct Case {
        QByteArray text;
        bool quickReads;
    };
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const Case cases[] = {
        {R"({"a":[1,-2,3.5,-0,-0.0,1e3,1E-2,18446744073709551615,18446744073709551616,-9223372036854775809]})", true},
        {R"(["\/\\\"\b\f\n\r\t","\u00e9\u20AC\ud83d\ude00","\u0000","é€😀"])", true},
        {R"({"k":1,"j":2,"k":3})", true},
        {" \t\r\n{ \"a\" : [ true , false , null ] } \n", true},
        {R"({"\u0061":1,"a":2})", true},
        {nested(64), true},
        {nested(65), false},
        // Refused by both.
        {R"(["\ud800"])", false},
        {R"(["\udc00"])", false},
        {R"(["\ud800\u0041"])", false},
        {"[\"\xC0\xAF\"]", false},
        {"[\"\xED\xA0\x80\"]", false},
        {"[\"\xF4\x90\x80\x80\"]", false},
        {"[\"\xE2\x82\"]", false},
        {"[\"a\x01\"]", false},
        {R"(["\x"])", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[+1]", false},
        {"[1e]", false},
        {"[1e999]", false},
        {"[tru]", false},
        {"[truex]", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},
        {"[1] [2]", false},
        {"", false},
        {"[\"unended", false},
        // Taken by the parser and left to it.
        {"\xEF\xBB\xBF[1]", false},
        {QByteArray("[1]\0x", 5), false},
        {"[1e-400]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        json::QuickReader reader(c.text);
        Json quick;
        const bool read = reader.value(quick, 0) && reader.atEnd();
        EXPECT_EQ(read, c.quickReads);
        if (!read)
            continue;
        const auto parsed = json::parse(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(quick, *parsed);
        // Equal values of different kinds compare equal; their text tells them apart.
        EXPECT_EQ(quick.dump(), parsed->dump());
    }
    // What the quick reader refuses, the parser decides on its own; of the table's refusals it
    // takes exactly these.
    for (const QByteArray& text : {QByteArray("\xEF\xBB\xBF[1]"), QByteArray("[1]\0x", 5), QByteArray("[1e-400]")})
        EXPECT_TRUE(json::parse(text)) << text.toStdString();
    for (const QByteArray& text : {QByteArray(R"(["\ud800"])"), QByteArray("[\"\xED\xA0\x80\"]"), QByteArray("[1e999]"), nested(65)})
        EXPECT_FALSE(json::parse(text)) << text.toStdString();
}
