/*
 * Estimates the quality a JPEG was saved with from its header: jpegQuality walks the segments up
 * to the first 8-bit quantization table it can read and scores it against scaledTable's rendering
 * of the standard luminance table for every quality from 1 to 100, keeping the closest.
 */
#include "imaging/JpegQuality.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace quillfern {

namespace {

// The luminance table of the JPEG standard's Annex K, in zig-zag order as stored in a DQT segment.
constexpr std::array<int, 64> kStandardLuminance = {
    16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,  26, 24,  22,  22,  24, 49,
    35, 37, 29, 40, 58, 51, 61, 60, 57, 51, 56, 55, 64, 72, 92, 78,  64, 68,  87,  69,  55, 56,
    80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

std::array<int, 64> scaledTable(int quality)
{
    // The usual scaling of the standard tables; quality must be 1...100, since 0 would divide by
    // zero. Quality 75 gives scale 50, so 16 becomes (16*50+50)/100 = 8; quality 100 gives scale 0
    // and every entry clamps to 1.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int value = (kStandardLuminance[i] * scale + 50) / 100;
        table[i] = value < 1 ? 1 : (value > 255 ? 255 : value);
    }
    return table;
}

int byteAt(const QByteArray& bytes, qsizetype at)
{
    // Unsigned so that 0xFF compares as 255; `at` must lie inside `bytes`.
    return static_cast<unsigned char>(bytes[at]);
}

} // namespace

std::optional<int> jpegQuality(const QByteArray& header)
{
    if (header.size() < 4 || byteAt(header, 0) != 0xFF || byteAt(header, 1) != 0xD8)
        return std::nullopt;
    qsizetype at = 2;
    // Segments up to the start of the scan: each marker, then a big-endian length that counts itself.
    while (at + 4 <= header.size()) {
        if (byteAt(header, at) != 0xFF)
            return std::nullopt;
        const int marker = byteAt(header, at + 1);
        const qsizetype length = byteAt(header, at + 2) << 8 | byteAt(header, at + 3);
        // Stops at the scan, whose data is not laid out as length-counted segments, and at a
        // length under 2, which cannot count its own two bytes.
        if (marker == 0xDA || length < 2)
            return std::nullopt;
        const qsizetype body = at + 4;
        // A table needs its precision/id byte plus 64 values, and an upper nibble of 0 means 8-bit
        // entries. A segment whose first table is 16-bit is skipped whole, so any other table in
        // it is not read.
        if (marker == 0xDB && length >= 2 + 65 && body + 65 <= header.size() && (byteAt(header, body) >> 4) == 0) {
            std::array<int, 64> table{};
            for (std::size_t i = 0; i < table.size(); ++i)
                table[i] = byteAt(header, body + 1 + qsizetype(i));
            int best = 0;
            long bestDistance = std::numeric_limits<long>::max();
            for (int quality = 1; quality <= 100; ++quality) {
                const std::array<int, 64> candidate = scaledTable(quality);
                long distance = 0;
                for (std::size_t i = 0; i < table.size(); ++i)
                    distance += std::labs(long(candidate[i] - table[i]));
                // `<=` lets a tie in distance go to the higher quality.
                if (distance <= bestDistance) {
                    best = quality;
                    bestDistance = distance;
                }
            }
            return best;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace quillfern
