#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillfern::testing {

// Whether each channel of `actual` is within `slack` of `expected`'s.
inline bool near(const QColor& actual, const QColor& expected, int slack = 3)
{
    return std::abs(actual.red() - expected.red()) <= slack && std::abs(actual.green() - expected.green()) <= slack
        && std::abs(actual.blue() - expected.blue()) <= slack;
}

// `over` drawn at `opacity` on `under`.
inline QColor blend(const QColor& over, const QColor& under, double opacity)
{
    const auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// Pixels of `image` within `rect` (clipped to the image) close to `color`.
inline int pixelsNear(const QImage& image, const QRect& rect, const QColor& color, int slack = 12)
{
    int count = 0;
    for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), image.width() - 1); ++x)
            count += near(image.pixelColor(x, y), color, slack) ? 1 : 0;
    }
    return count;
}

} // namespace quillfern::testing
