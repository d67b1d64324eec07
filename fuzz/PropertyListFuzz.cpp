// Property lists arrive from file attributes that anything may have written.
#include "platform/PropertyListReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto value = quillfern::PropertyListReader::read(bytes))
        (void)value->number();
    return 0;
}
