// Feeds arbitrary bytes to the record-file decoder: it must either decode or refuse with its
// own error, never crash; it must agree with a plain reading of the whole tree; and whatever it
// decodes must survive re-encoding.
#include "platform/JsonCoding.h"
#include "records/ScreenshotRecordStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using quillfern::ScreenshotItem;
using quillfern::ScreenshotRecordStore;
using quillfern::json::Json;

// The slow, obvious reading: the whole tree first, then each element.
std::optional<ScreenshotRecordStore::Decoded> plainDecode(const QByteArray& bytes)
{
    const auto parsed = quillfern::json::parse(bytes);
    if (!parsed)
        return std::nullopt;
    const Json* list = nullptr;
    ScreenshotRecordStore::Decoded decoded;
    if (parsed->is_array()) {
        list = &*parsed;
    } else if (parsed->is_object() && parsed->contains("version") && parsed->contains("items")
               && quillfern::json::readInt64(parsed->at("version")) && parsed->at("items").is_array()) {
        decoded.version = *quillfern::json::readInt64(parsed->at("version"));
        list = &parsed->at("items");
    } else {
        return std::nullopt;
    }
    for (const Json& element : *list) {
        try {
            decoded.items.push_back(quillfern::decodeRecord(element));
        } catch (const quillfern::RecordDecodeError&) {
            ++decoded.dropped;
        }
    }
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto expected = plainDecode(bytes);
    try {
        const auto decoded = ScreenshotRecordStore::decode(bytes);
        if (!expected || expected->items != decoded.items || expected->dropped != decoded.dropped
            || expected->version != decoded.version)
            std::abort();
        const QByteArray again = ScreenshotRecordStore::Envelope{1, decoded.items}.encoded();
        const auto redecoded = ScreenshotRecordStore::decode(again);
        if (redecoded.dropped != 0 || redecoded.items != decoded.items)
            std::abort();
    } catch (const ScreenshotRecordStore::DecodeError&) {
        if (expected)
            std::abort();
    }
    return 0;
}
