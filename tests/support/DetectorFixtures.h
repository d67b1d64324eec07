#pragma once

#include "imaging/WindowDetector.h"

#include <QImage>

#include <cstdint>
#include <stdexcept>
#include <vector>

// Small gray bitmaps drawn pixel by pixel, for tests that need exact edges.
namespace quillfern::fixtures {

inline WindowDetector::GrayBitmap uniformBitmap(int width, int height, std::uint8_t value)
{
    WindowDetector::GrayBitmap g;
    g.width = width;
    g.height = height;
    g.bytes.assign(std::size_t(width) * std::size_t(height), value);
    return g;
}

inline void set(WindowDetector::GrayBitmap& g, int x, int y, std::uint8_t value)
{
    g.bytes[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = value;
}

inline void fillRect(WindowDetector::GrayBitmap& g, int x, int y, int w, int h, std::uint8_t value)
{
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c)
            set(g, c, r, value);
}

// A 1-pixel outline whose columns x and x + w - 1 and rows y and y + h - 1 are drawn.
inline void outline(WindowDetector::GrayBitmap& g, int x, int y, int w, int h, std::uint8_t value)
{
    fillRect(g, x, y, w, 1, value);
    fillRect(g, x, y + h - 1, w, 1, value);
    fillRect(g, x, y, 1, h, value);
    fillRect(g, x + w - 1, y, 1, h, value);
}

// A filled disc without antialiasing whose bounding box starts at (left, top).
inline void disc(WindowDetector::GrayBitmap& g, int left, int top, int diameter, std::uint8_t value)
{
    const double r = diameter / 2.0;
    for (int j = 0; j < diameter; ++j)
        for (int i = 0; i < diameter; ++i) {
            const double dx = i + 0.5 - r;
            const double dy = j + 0.5 - r;
            if (dx * dx + dy * dy <= r * r)
                set(g, left + i, top + j, value);
        }
}

inline QImage imageOf(const WindowDetector::GrayBitmap& g)
{
    QImage image(g.width, g.height, QImage::Format_RGB32);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const int v = g.at(x, y);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

} // namespace quillfern::fixtures
