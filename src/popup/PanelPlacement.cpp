/*
 * Chooses the screen the popup appears on and where its card and panel sit there, working only on
 * rectangles and points in panel coordinates. chooseScreenFrame converts a stored capture
 * rectangle, matches it or the pointer against the screens' full frames, and returns that screen's
 * visible frame. placementArea settles the area used, and placement lays the card at its bottom
 * right. reselectScreenFrame repeats the choice after a display change without consulting the
 * pointer.
 */
#include "popup/PanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace quillfern {
namespace {

// Written out rather than through QRectF's top/bottom, whose names assume y grows downwards.
double minX(const QRectF& r) { return r.x(); }
double minY(const QRectF& r) { return r.y(); }
double maxX(const QRectF& r) { return r.x() + r.width(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }

// The sides of the intersection. If either is zero or negative (rectangles that only touch or lie
// apart), the area is 0, so touching screens never count as overlapping.
double overlapArea(const QRectF& a, const QRectF& b)
{
    const double width = std::min(maxX(a), maxX(b)) - std::max(minX(a), minX(b));
    const double height = std::min(maxY(a), maxY(b)) - std::max(minY(a), minY(b));
    return width > 0 && height > 0 ? width * height : 0;
}

// Half-open on both axes: a point on a frame's maximum edge belongs to the next screen, not this
// one, so two adjacent screens never both hold it.
bool holds(const QRectF& frame, QPointF point)
{
    return point.x() >= minX(frame) && point.x() < maxX(frame) && point.y() >= minY(frame) && point.y() < maxY(frame);
}

// The first of the largest positive overlaps; a later equal one does not win.
std::optional<std::size_t> largestOverlap(const QRectF& rect, const std::vector<QRectF>& frames)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double area = overlapArea(frames[i], rect);
        // Strictly greater, starting from 0: zero overlaps never win, and with no positive overlap
        // the result stays empty.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

std::vector<QRectF> framesOf(const std::vector<PanelScreen>& screens)
{
    std::vector<QRectF> frames;
    frames.reserve(screens.size());
    for (const PanelScreen& screen : screens)
        frames.push_back(screen.frame);
    return frames;
}

} // namespace

QRectF captureRectInPanelCoordinates(const QRectF& stored, double firstScreenHeight)
{
    // Flips y only. For example, stored (100, 50, 200, 100) with a first screen 900 high gives y =
    // 900 − 150 = 750, the rectangle's bottom measured up from that screen's bottom.
    return QRectF(stored.x(), firstScreenHeight - maxY(stored), stored.width(), stored.height());
}

std::optional<std::size_t> screenIndex(const std::optional<QRectF>& rect, const std::vector<QRectF>& frames,
                                       QPointF point)
{
    // A capture rectangle that overlaps no screen falls through to the pointer test rather than
    // returning nothing.
    if (rect && !frames.empty()) {
        if (const auto index = largestOverlap(*rect, frames))
            return index;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (holds(frames[i], point))
            return i;
    }
    return std::nullopt;
}

std::optional<QRectF> fallbackScreenFrame(const std::vector<PanelScreen>& screens,
                                          const std::optional<PanelScreen>& mainScreen)
{
    if (mainScreen)
        return mainScreen->visibleFrame;
    if (!screens.empty())
        return screens.front().visibleFrame;
    return std::nullopt;
}

std::optional<QRectF> chooseScreenFrame(const PanelScreenProviding& provider, const std::optional<QRectF>& captureRect)
{
    const std::vector<PanelScreen> screens = provider.screens();
    // With no screens, only the main screen can still supply a frame.
    if (screens.empty())
        return fallbackScreenFrame(screens, provider.mainScreen());
    std::optional<QRectF> rect;
    if (captureRect)
        rect = captureRectInPanelCoordinates(*captureRect, screens.front().frame.height());
    // Matching uses each screen's whole frame, but the returned value is its visible frame.
    if (const auto index = screenIndex(rect, framesOf(screens), provider.mouseLocation()))
        return screens[*index].visibleFrame;
    return fallbackScreenFrame(screens, provider.mainScreen());
}

std::optional<QRectF> reselectScreenFrame(const std::optional<QRectF>& oldFrame, const std::vector<PanelScreen>& screens,
                                          const std::optional<PanelScreen>& mainScreen)
{
    // No pointer step here: only the old frame's overlap decides, else the fallback.
    if (oldFrame && !screens.empty()) {
        if (const auto index = largestOverlap(*oldFrame, framesOf(screens)))
            return screens[*index].visibleFrame;
    }
    return fallbackScreenFrame(screens, mainScreen);
}

PlacementArea placementArea(const std::optional<QRectF>& screenFrame, const PanelScreenProviding& provider,
                            const QRectF& currentPanelFrame)
{
    if (screenFrame)
        return {*screenFrame, true};
    if (const auto fallback = fallbackScreenFrame(provider.screens(), provider.mainScreen()))
        return {*fallback, true};
    // Shrunk by kPanelMargin on every side; movesPanel is false so the caller leaves the panel
    // where it is.
    return {currentPanelFrame.adjusted(kPanelMargin, kPanelMargin, -kPanelMargin, -kPanelMargin), false};
}

PanelPlacement placement(double contentHeight, const QRectF& area)
{
    // A NaN or infinite height becomes 0, and then at least 1 below, so the card is never empty.
    const double wanted = std::ceil(std::isfinite(contentHeight) ? contentHeight : 0.0);
    const double largestCard = std::max(area.height() - 2 * kPanelMargin, 1.0);
    const double cardHeight = std::min(largestCard, std::max(wanted, 1.0));
    const double cardX = std::max(maxX(area) - kPanelMargin - kCardWidth, minX(area));
    // Panel y grows upwards, so the bottom is minY. For area (0, 0, 1440, 900) and content 300:
    // cardHeight 300, cardX = 1440 − 24 − 440 = 976, cardY = min(600, 24) = 24. The outer max
    // keeps the card inside an area too short for the margin.
    const double cardY = std::max(std::min(maxY(area) - cardHeight, minY(area) + kPanelMargin), minY(area));
    const QRectF card(cardX, cardY, kCardWidth, cardHeight);
    // The panel is the card grown by the margin, here (952, 0, 488, 348). It scrolls when the
    // content asks for more than fits: content 2000 in that area gives a card 852 high and scrolls
    // true.
    return {card, card.adjusted(-kPanelMargin, -kPanelMargin, kPanelMargin, kPanelMargin), largestCard < wanted};
}

bool framesNearlyEqual(const QRectF& a, const QRectF& b)
{
    constexpr double tolerance = 0.5;
    // Inclusive: a difference of exactly 0.5 still counts as equal.
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance
        && std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

} // namespace quillfern
