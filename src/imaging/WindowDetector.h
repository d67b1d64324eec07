#pragma once

#include "platform/RectangleDetector.h"

#include <QImage>
#include <QRectF>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Finds application windows in a screenshot by its own edge analysis: a gray bitmap, edge maps at
// a contrast threshold, long straight lines, candidate rectangles backed by edge pixels on their
// sides, title-bar buttons, scoring, suppression of near-duplicates and the flags of each window.
//
// Coordinates are whole pixels, origin at the top-left corner, y downwards. A rectangle
// (x, y, w, h) has its left side at column x and its right side at column x + w (likewise rows).
// Every function is pure and may run on any thread.
namespace quillfern::WindowDetector {

// One byte a pixel, rows from the top, 0 black and 255 white.
struct GrayBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    std::uint8_t at(int x, int y) const { return bytes[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The luma of the image drawn onto black; none for an image narrower or lower than 9 pixels.
// Transparent pixels read as black in every pixel format.
std::optional<GrayBitmap> grayBitmap(const QImage& image);

// The luma of one premultiplied pixel: (77·R + 150·G + 29·B + 128) >> 8.
inline std::uint8_t premultipliedLuma(std::uint32_t premultipliedArgb)
{
    const std::uint32_t r = (premultipliedArgb >> 16) & 0xff;
    const std::uint32_t g = (premultipliedArgb >> 8) & 0xff;
    const std::uint32_t b = premultipliedArgb & 0xff;
    return std::uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
}

struct EdgeMaps {
    std::vector<std::uint8_t> verticalEdges;   // 1 where the gray value changes strongly left to right
    std::vector<std::uint8_t> horizontalEdges; // 1 where it changes strongly top to bottom
    std::vector<int> columnCounts;             // vertical-edge pixels per column
    std::vector<int> rowCounts;                // horizontal-edge pixels per row
    int width = 0;
    int height = 0;
};

// Marks (x, y) when its two neighbours along an axis differ by more than `threshold`. The outermost
// columns and rows are never marked.
EdgeMaps edgeMaps(const GrayBitmap& gray, int threshold);

// Up to 56 ascending positions where long edges run along one axis. `counts` are the edge counts
// of that axis, `extent` the length of a full line, `positions` the number of entries of `counts`.
std::vector<int> linePositions(const std::vector<int>& counts, int extent, int positions);

// Support prefix of the vertical line at column x: H + 1 entries; entry r + 1 counts the rows up to
// r that have a vertical-edge pixel within 2 columns of x.
std::vector<int> verticalSupportPrefix(int x, const std::vector<std::uint8_t>& verticalEdges, int width, int height);
// The same for the horizontal line at row y, over the columns: W + 1 entries.
std::vector<int> horizontalSupportPrefix(int y, const std::vector<std::uint8_t>& horizontalEdges, int width, int height);

struct Candidate {
    std::array<double, 4> support {}; // left, right, top, bottom: share of each side backed by edges
    QRectF frame;
    bool hasTitleBarButtons = false;
    bool matchesVisionRectangle = false;

    // Mean of the four supports, in the order left, right, top, bottom.
    double meanSupport() const { return (support[0] + support[1] + support[2] + support[3]) / 4.0; }
    double score() const { return meanSupport() + (hasTitleBarButtons ? 0.25 : 0.0); }
    double smallestSupport() const;
};

// Candidate rectangles from pairs of vertical and pairs of horizontal lines, in the order found.
std::vector<Candidate> findCandidates(int width, int height, const EdgeMaps& maps);

struct Detection {
    QRectF frame;
    bool hasTitleBarButtons = false;
    bool isFullyDrawn = false;
    bool isCovered = false;
    bool isEnclosed = false;

    friend bool operator==(const Detection& a, const Detection& b);
};

// A connected patch of pixels that differ from a title bar's background. Both ends included.
struct Blob {
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    int count = 0;

    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
    bool isButtonShaped() const;

    friend bool operator==(const Blob&, const Blob&) = default;
};

// Whether the top-left corner of `frame` shows three round buttons in a row.
bool detectTitleBarButtons(const QRectF& frame, const GrayBitmap& gray);

// Whether three of the blobs are alike in size, level and evenly spaced.
bool hasButtonRow(std::vector<Blob> blobs);

// Drops near-duplicates from candidates given in score order; a containing candidate whose four
// supports are all 0.75 or more takes the place of the one it overlaps.
std::vector<Candidate> suppressOverlaps(const std::vector<Candidate>& inScoreOrder);

// How much of A's border that runs inside B (shrunk by 8 pixels) is still visible as edges, in runs
// of 16 pixels or more; none when B is too small or too little of A's border runs inside it.
std::optional<double> edgeVisibility(const QRectF& a, const QRectF& b, const EdgeMaps& maps);

// Whether some other frame (one not equal to `frame`), grown by 4 pixels on every side, contains
// `frame`: it lies inside that window, or sticks out of it by at most 4 pixels.
bool isEnclosed(const QRectF& frame, const std::vector<QRectF>& frames);

// The rectangles of the rectangle detector in pixels, origin at the top-left corner. Any failure of
// the detector gives an empty list.
std::vector<QRectF> visionRectangles(const QImage& image, const RectangleDetector& detector);

// The windows in the image, largest first. Never fails; an image without windows gives none.
std::vector<Detection> detect(const QImage& image, const RectangleDetector& detector = liveRectangleDetector());
// The same on a gray bitmap already made from `image`.
std::vector<Detection> detect(const QImage& image, const GrayBitmap& gray, const RectangleDetector& detector);

} // namespace quillfern::WindowDetector
