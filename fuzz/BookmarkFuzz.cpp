// Bookmark blobs come back from the preference file, which anything may have edited.
#include "services/LiveSecurityScopeAccess.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto record = quillfern::BookmarkRecord::decode(bytes)) {
        // A decoded record must survive its own encoding.
        if (quillfern::BookmarkRecord::decode(record->encoded()) != record)
            __builtin_trap();
    }
    return 0;
}
