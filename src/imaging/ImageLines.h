#pragma once

// The image lines of the shadow measurement. Not for use outside it.

#include "imaging/WindowDetector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillfern::WindowShadow {

// The image lines of one direction, each with its samples next to each other in memory: rows, read
// in place, or columns, read from transposed strips of 16 columns. Positions from `from` up to (not
// including) `to` of each line may be read.
class ImageLines {
public:
    ImageLines(const WindowDetector::GrayBitmap& gray, bool columns, int from, int to);

    // Points at position `origin()` of line `line`. For columns the pointer stays valid until a
    // column of another strip is asked for.
    const std::uint8_t* line(int line);
    int origin() const { return m_from; }

private:
    static constexpr int kStrip = 16;

    void load(int strip);

    const WindowDetector::GrayBitmap& m_gray;
    bool m_columns;
    int m_from;
    int m_length;
    int m_loaded = -1;
    std::vector<std::uint8_t> m_strip;
};

} // namespace quillfern::WindowShadow
