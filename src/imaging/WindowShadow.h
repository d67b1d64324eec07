#pragma once

#include "imaging/WindowDetector.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

// How far a window's drop shadow reaches beyond its border on each side, in pixels.
struct WindowShadowMargin {
    enum class Source {
        measured,  // at least one side showed a measurable shadow
        estimated, // no more than one side was readable: a standard size
        none,      // no shadow
    };

    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    Source source = Source::none;

    friend bool operator==(const WindowShadowMargin&, const WindowShadowMargin&) = default;
};

std::size_t qHash(const WindowShadowMargin& margin, std::size_t seed = 0) noexcept;

// Measures drop shadows on the gray bitmap of the window detector: per side, a profile of
// brightness against distance from the border, a background trend fitted further out, and the
// point where the darkening ends; the four sides are then reconciled through fixed side factors.
namespace WindowShadow {

enum class Side { left = 0, top = 1, right = 2, bottom = 3 };

inline constexpr std::array<Side, 4> kSides { Side::left, Side::top, Side::right, Side::bottom };

// Relates a side's shadow to the left and right shadows: shorter above, longer below.
double factor(Side side);

struct SideReading {
    enum class Kind { shadow, clear, unreadable };

    Kind kind = Kind::unreadable;
    int extent = 0;       // shadow: pixels from the border to the end of the shadow
    bool clipped = false; // shadow: it may run on beyond what could be measured

    static SideReading shadow(int extent, bool clipped) { return { Kind::shadow, extent, clipped }; }
    static SideReading clear() { return { Kind::clear, 0, false }; }
    static SideReading unreadable() { return { Kind::unreadable, 0, false }; }

    friend bool operator==(const SideReading& a, const SideReading& b)
    {
        return a.kind == b.kind && (a.kind != Kind::shadow || (a.extent == b.extent && a.clipped == b.clipped));
    }
};

// One margin per frame, in order. The frames are rounded outwards and kept inside the image.
std::vector<WindowShadowMargin> margins(const std::vector<QRectF>& frames, const QImage& image, std::optional<double> scale);
// The same on the gray bitmap of the image (none when the image is below 9 by 9 pixels).
std::vector<WindowShadowMargin> margins(const std::vector<QRectF>& frames, const WindowDetector::GrayBitmap* gray,
                                        std::optional<double> scale);

WindowShadowMargin margin(const QRectF& frame, const WindowDetector::GrayBitmap& gray, std::optional<double> scale);

// The margin of a frame from the readings of its sides (left, top, right, bottom), the room beside
// each side, the image size and the scale: the consensus of the sides and the standard sizes.
WindowShadowMargin marginFromReadings(const std::array<SideReading, 4>& readings, const std::array<int, 4>& rooms,
                                      int width, int height, std::optional<double> scale);

// The depth of a side's first reading: 15 % of the shorter image side, held between 60 and 320,
// and no more than the room beside the side.
int firstDepth(int room, int width, int height);

// The frame must have whole-number edges inside the bitmap.
SideReading readSide(Side side, const QRect& frame, const WindowDetector::GrayBitmap& gray);

// `depth` typical gray levels at growing distance outside the side; none when the side is too short
// or a pixel would lie outside the image.
std::optional<std::vector<double>> profile(Side side, const QRect& frame, const WindowDetector::GrayBitmap& gray, int depth);

// The reading of a profile and the residual next to the window (0 for a profile too short to read).
std::pair<SideReading, double> scanResiduals(const std::vector<double>& profile);

// Per side: the measured extent over the side's factor, and whether the side is left out (0 then).
std::array<std::pair<double, bool>, 4> normalizedReadings(const std::array<SideReading, 4>& readings);

std::optional<double> median(std::vector<double> values);
// 1.4826 times the median absolute deviation; 0 for no values.
double robustSigma(const std::vector<double>& values);

} // namespace WindowShadow
} // namespace quillfern

template <>
struct std::hash<quillfern::WindowShadowMargin> {
    std::size_t operator()(const quillfern::WindowShadowMargin& margin) const noexcept { return quillfern::qHash(margin); }
};
