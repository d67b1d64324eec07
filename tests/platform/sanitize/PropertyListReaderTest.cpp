/*
 * Tests PropertyListReader::read, which turns binary and XML property lists into a
 * PropertyListValue and returns an empty optional for anything it refuses. The expected values
 * show booleans, 64-bit integers, reals, strings and arrays decoded as they are, while
 * dictionaries come back as Other. One test decodes valid lists of each kind. Another patches
 * single bytes of a small valid binary list and adds XML faults, all of which must be refused. A
 * third checks that heavily shared or deeply nested input is refused rather than expanded.
 */
#include "platform/PropertyListReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillfern {
namespace {

using Array = PropertyListValue::Array;
using Other = PropertyListValue::Other;

// Turns a hex spelling into raw bytes for the binary cases.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Wraps a value of any type in a PropertyListValue, so expected values stay short.
PropertyListValue v(auto value)
{
    return PropertyListValue{value};
}

struct ReaderCase {
    const char* name;
    QByteArray data;
    // An empty expected means the case only has to decode; its contents are checked by hand
    // afterwards.
    std::optional<PropertyListValue> expected;
};

TEST(PropertyListReader, DecodesBinaryAndXmlValues)
{
    const std::vector<ReaderCase> cases = {
        {"true", hex("62706c697374303009080000000000000101000000000000000100000000000000000000000000000009"), v(true)},
        {"false", hex("62706c697374303008080000000000000101000000000000000100000000000000000000000000000009"), v(false)},
        {"one", hex("62706c6973743030100108000000000000010100000000000000010000000000000000000000000000000a"),
         v(std::int64_t(1))},
        {"zero real",
         hex("62706c6973743030230000000000000000080000000000000101000000000000000100000000000000000000000000000011"),
         v(0.0)},
        {"ascii string",
         hex("62706c69737430305677696e646f7708000000000000010100000000000000010000000000000000000000000000000f"),
         v(QStringLiteral("window"))},
        {"utf-16 string",
         hex("62706c69737430306800460065006e00730074006500722019080000000000000101000000000000000100000000000000000000"
             "000000000019"),
         v(QStringLiteral("Fenster\u2019"))},
        {"array with shared element",
         hex("62706c6973743030a401020303237ff80000000000001000100a080d1618000000000000010100000000000000040000000000000"
             "000000000000000001a"),
         std::nullopt /* checked below: NaN never equals itself */},
        {"dictionary", hex("62706c6973743030d1010251611001080b0d000000000000010100000000000000030000000000000000000000000000000f"),
         v(Other{})},
        {"xml array",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<array>\n\t<integer>0</integer>\n"
         "\t<integer>-25</integer>\n\t<real>1512.5</real>\n\t<true/>\n</array>\n</plist>\n",
         v(Array{v(std::int64_t(0)), v(std::int64_t(-25)), v(1512.5), v(true)})},
        {"xml string with predefined entity", "<plist><string>a &amp; b</string></plist>", v(QStringLiteral("a & b"))},
        {"xml dictionary", "<plist><dict><key>a</key><integer>1</integer><key>b</key><data>AAA=</data></dict></plist>",
         v(Other{})},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = PropertyListReader::read(c.data);
        ASSERT_TRUE(decoded.has_value());
        if (c.expected) {
            EXPECT_EQ(*decoded, *c.expected);
        }
    }

    // Looked up by index, so the shared-element array must stay the seventh case.
    const auto shared = PropertyListReader::read(cases[6].data);
    const auto& array = std::get<Array>(shared->value);
    ASSERT_EQ(array.size(), 4u);
    // NaN is checked with isnan because it never equals itself; number() gives an optional holding
    // the numeric value.
    EXPECT_TRUE(std::isnan(*array[0].number()));
    EXPECT_EQ(array[1], v(std::int64_t(0)));
    // The last two elements both come out as 10 because the one shared object is read through two
    // references.
    EXPECT_EQ(array[2], v(std::int64_t(10)));
    EXPECT_EQ(array[3], v(std::int64_t(10)));
}

TEST(PropertyListReader, MalformedInputGivesNoValue)
{
    // A valid one-element array [1]: header, array a1 01, integer 10 01, offsets 08 0a, trailer.
    const QByteArray valid = hex("62706c6973743030a101100108" "0a" "000000000000" "0101" "0000000000000002"
                                 "0000000000000000" "000000000000000c");
    ASSERT_TRUE(PropertyListReader::read(valid));

    // Copies the valid list with one byte replaced, so each case differs from a decodable list in
    // exactly that byte.
    auto patched = [&](int at, char byte) {
        QByteArray copy = valid;
        copy[at] = byte;
        return copy;
    };
    // The trailer is the last 32 bytes; the cases patch its size, count, top-object and
    // table-offset fields at fixed positions inside it.
    const qsizetype trailer = valid.size() - 32;
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"wrong magic", patched(7, '1')},
        {"truncated", valid.left(valid.size() - 1)},
        {"header only", QByteArray("bplist00")},
        {"reference past the objects", patched(9, '\x05')},
        {"self reference", patched(9, '\x00')},
        {"offset past the table", patched(12, '\x7f')},
        {"offset into the header", patched(12, '\x02')},
        {"count past the data", patched(8, '\xae')},
        {"top object past the count", patched(int(trailer) + 23, '\x02')},
        {"table offset past the trailer", patched(int(trailer) + 31, '\x7f')},
        {"object count past the table", patched(int(trailer) + 15, '\x40')},
        {"zero reference size", patched(int(trailer) + 7, '\x00')},
        {"nine-byte offsets", patched(int(trailer) + 6, '\x09')},
        {"unknown marker", patched(10, '\x70')},
        {"utf-16 run past the objects", hex("62706c6973743030620041" "00" "08" "000000000000" "0101" "0000000000000001"
                               "0000000000000000" "000000000000000c")},
        {"xml with declared entities",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>"},
        {"xml with undeclared entity", "<plist><string>&a;</string></plist>"},
        {"xml unknown element", "<plist><float>1</float></plist>"},
        {"xml integer with text", "<plist><integer>12abc</integer></plist>"},
        {"xml integer overflow", "<plist><integer>99999999999999999999</integer></plist>"},
        {"xml two values", "<plist><true/><false/></plist>"},
        {"xml not a plist", "<array><true/></array>"},
        {"xml dictionary without value", "<plist><dict><key>a</key></dict></plist>"},
        {"xml unclosed", "<plist><array><true/></plist>"},
        {"plain text", "window"},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        // Every case must end with no value, never a crash or a partial result.
        EXPECT_FALSE(PropertyListReader::read(data).has_value());
    }
}

TEST(PropertyListReader, DeepOrWideSharingIsBounded)
{
    // Each array holds its successor twice; decoded naively that is 2^40 values.
    const int levels = 40;
    QByteArray objects;
    std::vector<int> offsets;
    for (int i = 0; i < levels; ++i) {
        // Level i is three bytes, an array of two references to object i + 1; offsets count the
        // 8-byte header, so the largest is 8 + 3 × 40 = 128 and fits in one byte.
        offsets.push_back(8 + int(objects.size()));
        objects += char(0xa2);
        objects += char(i + 1);
        objects += char(i + 1);
    }
    offsets.push_back(8 + int(objects.size()));
    // The last object is a single byte that all the arrays finally reach.
    objects += char(0x09);
    QByteArray data = "bplist00" + objects;
    const int table = int(data.size());
    for (int offset : offsets)
        data += char(offset);
    // Trailer fields: one-byte offsets and references, 41 objects, and the offset table starting
    // right after the objects.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(offsets.size());
    trailer[31] = char(table);
    data += trailer;
    // Decoding every path would mean 2^40 values, so the reader must refuse this input instead.
    EXPECT_FALSE(PropertyListReader::read(data).has_value());

    QByteArray xml = "<plist>";
    for (int i = 0; i < 100; ++i)
        xml += "<array>";
    for (int i = 0; i < 100; ++i)
        xml += "</array>";
    xml += "</plist>";
    // A hundred nested arrays exceed the depth the XML reader accepts, so this input must also
    // give no value.
    EXPECT_FALSE(PropertyListReader::read(xml).has_value());
}

} // namespace
} // namespace quillfern
