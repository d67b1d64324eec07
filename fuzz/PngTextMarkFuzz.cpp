// Any image file in the watched folder reaches the PNG text-chunk walk.
#include "watcher/ScreenCaptureAttributes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)quillfern::hasScreenshotToolMarkInHead(bytes);
    return 0;
}
