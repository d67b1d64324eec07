// Feeds arbitrary bytes to the record-file decoder: it must either decode or refuse with its
// own error, never crash, and whatever it decodes must survive re-encoding.
#include "records/ScreenshotRecordStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quillfern::ScreenshotRecordStore;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto decoded = ScreenshotRecordStore::decode(bytes);
        const QByteArray again = ScreenshotRecordStore::Envelope{1, decoded.items}.encoded();
        const auto redecoded = ScreenshotRecordStore::decode(again);
        if (redecoded.dropped != 0 || redecoded.items != decoded.items)
            std::abort();
    } catch (const ScreenshotRecordStore::DecodeError&) {
    }
    return 0;
}
