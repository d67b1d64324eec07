// The update feed and its signature come from a server we do not trust. The input is a signature
// file, a line break, then the feed; the feed is also read unsigned, as if its signature held.
#include "platform/UpdateFeed.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\n');
    const QByteArray signatureFile = split < 0 ? QByteArray() : bytes.left(split);
    const QByteArray feed = split < 0 ? bytes : bytes.mid(split + 1);
    const QByteArray key(quillfern::UpdateFeed::kPublicKeyBytes, '\x5a');
    (void)quillfern::UpdateFeed::read(feed, signatureFile, key);
    if (const auto release = quillfern::UpdateFeed::parse(feed))
        (void)release->isUpdateFor(42);
    return 0;
}
