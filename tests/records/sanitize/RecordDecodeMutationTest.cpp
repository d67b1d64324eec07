/*
 * Damaged record files are fed to ScreenshotRecordStore to check that decoding and loading survive
 * them. validFile encodes three records that together use every field, mutated applies one to four
 * random edits to those bytes, and plainDecode is a reference reading that parses the whole JSON
 * tree and then decodes each element. The first test requires the store's decode to agree with
 * that reference on every damaged input and its output to re-encode losslessly; the second
 * requires a load to leave the damaged file and its backups byte for byte as written.
 */
#include "platform/JsonCoding.h"
#include "records/ScreenshotRecordStore.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillfern;
using quillfern::testing::RecordBuilder;
using quillfern::testing::RecordFileFixture;

namespace {

// The second record's path mixes non-ASCII, a space, '#' and '%', and the third is a permanent
// display capture; all three are wrapped in a version 1 envelope.
QByteArray validFile()
{
    std::vector<ScreenshotItem> items;
    items.push_back(RecordBuilder().withEveryField().build());
    items.push_back(RecordBuilder().path(QStringLiteral("/tmp/Café #1 100%.png")).build());
    items.push_back(RecordBuilder().state(ScreenshotItem::State::permanent).captureKind(CaptureKind::display).build());
    return ScreenshotRecordStore::Envelope{1, items}.encoded();
}

// Truncations, byte flips, and bytes from the JSON alphabet dropped in: each shape of damage a
// crash or a half-written file leaves behind.
QByteArray mutated(const QByteArray& original, std::mt19937& random)
{
    QByteArray bytes = original;
    // JSON structural characters, digits and the letters of true, false and null, plus two bytes
    // outside ASCII so the text can also stop being valid UTF-8.
    static const char alphabet[] = "{}[],:\"\\0123456789.-eE tfnul\xff\x80";
    const int edits = std::uniform_int_distribution<int>(1, 4)(random);
    // Edits stop once a truncation empties the bytes, since the position range needs at least one
    // byte.
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const auto at = std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
            bytes.truncate(at);
            break;
        case 1:
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(random)));
            break;
        case 2:
            // The upper bound skips the string literal's terminating NUL.
            bytes[at] = alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(random)];
            break;
        default:
            bytes.remove(at, std::uniform_int_distribution<qsizetype>(1, 8)(random));
            break;
        }
    }
    return bytes;
}

// The slow, obvious reading that the record-by-record decoder must agree with: the whole tree
// first, then each element.
std::optional<ScreenshotRecordStore::Decoded> plainDecode(const QByteArray& bytes)
{
    using quillfern::json::Json;
    const auto parsed = json::parse(bytes);
    if (!parsed)
        return std::nullopt;
    ScreenshotRecordStore::Decoded decoded;
    const Json* list = nullptr;
    if (parsed->is_array()) {
        list = &*parsed;
    } else if (parsed->is_object() && parsed->contains("version") && parsed->contains("items")
               && json::readInt64(parsed->at("version")) && parsed->at("items").is_array()) {
        decoded.version = *json::readInt64(parsed->at("version"));
        list = &parsed->at("items");
    } else {
        return std::nullopt;
    }
    for (const Json& element : *list) {
        try {
            // A record that fails to decode is counted as dropped and the rest are still read.
            decoded.items.push_back(decodeRecord(element));
        } catch (const RecordDecodeError&) {
            ++decoded.dropped;
        }
    }
    return decoded;
}

} // namespace

TEST(RecordDecodeMutation, DecodingNeverCrashesAndWhatDecodesRoundTrips)
{
    const QByteArray original = validFile();
    ASSERT_EQ(ScreenshotRecordStore::decode(original).items.size(), 3u);
    std::mt19937 random(20261214);
    int decodedCount = 0;
    for (int round = 0; round < 4000; ++round) {
        const QByteArray bytes = mutated(original, random);
        const auto expected = plainDecode(bytes);
        // decode must throw DecodeError exactly when the reference finds the file unreadable, and
        // otherwise match it on items, dropped count and version. What it decoded must then
        // re-encode and decode to the same items with nothing dropped. The fixed seed gives the
        // same 4000 mutations on every run.
        try {
            const auto decoded = ScreenshotRecordStore::decode(bytes);
            ++decodedCount;
            ASSERT_TRUE(expected) << bytes.constData();
            ASSERT_EQ(decoded.items, expected->items) << bytes.constData();
            ASSERT_EQ(decoded.dropped, expected->dropped) << bytes.constData();
            ASSERT_EQ(decoded.version, expected->version) << bytes.constData();
            const auto again = ScreenshotRecordStore::decode(ScreenshotRecordStore::Envelope{1, decoded.items}.encoded());
            ASSERT_EQ(again.items, decoded.items) << bytes.constData();
            ASSERT_EQ(again.dropped, 0);
        } catch (const ScreenshotRecordStore::DecodeError&) {
            ASSERT_FALSE(expected) << bytes.constData();
        }
    }
    // The mutations must reach the record decoder, not only the parser's refusals.
    EXPECT_GT(decodedCount, 100);
}

TEST(RecordDecodeMutation, LoadLeavesTheFileByteIdentical)
{
    const QByteArray original = validFile();
    std::mt19937 random(1214);
    // Each round uses a fresh fixture, so backups from one round cannot be confused with the next.
    for (int round = 0; round < 60; ++round) {
        RecordFileFixture fixture;
        const QByteArray bytes = mutated(original, random);
        fixture.write(bytes);
        const auto result = fixture.store().load();
        ASSERT_EQ(fixture.contents(), bytes);
        for (const QString& backup : fixture.backups())
            ASSERT_EQ(fixture.backupContents(backup), bytes);
        // Damage can only lose records: the original held three.
        ASSERT_LE(result.items.size(), 3u);
    }
}
