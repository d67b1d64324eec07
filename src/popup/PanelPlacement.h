#pragma once

#include "services/CapturePromptPresenting.h"

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <vector>

// Where the popup goes. Every rectangle and point here is in panel coordinates: origin at the
// bottom left of the first screen, y growing upwards (LivePanelScreens converts to and from Qt's).
// Pure functions: the screens and the pointer come in as values or through a provider.
namespace quillfern {

// The card is 440 wide; the panel around it keeps a transparent 24 margin on every side, which
// the card's shadow draws into and which takes no clicks.
inline constexpr double kPanelMargin = 24;
inline constexpr double kCardWidth = 440;
inline constexpr double kPanelWidth = kCardWidth + 2 * kPanelMargin;

// The popup's card and window for a content height, and whether the card had to be cut short.
struct PanelPlacement {
    QRectF cardFrame;
    QRectF panelFrame;
    bool scrolls = false;

    friend bool operator==(const PanelPlacement&, const PanelPlacement&) = default;
};

// The area the popup is placed in, and whether the panel may be moved there.
struct PlacementArea {
    QRectF area;
    // False only when no screen is known at all: the panel then keeps its frame.
    bool movesPanel = true;

    friend bool operator==(const PlacementArea&, const PlacementArea&) = default;
};

// A screen-capture rectangle as stored (origin at the top left of the first screen, y down) in
// panel coordinates: x, width and height stay, y is measured up from the first screen's bottom.
QRectF captureRectInPanelCoordinates(const QRectF& stored, double firstScreenHeight);

// The screen to use: the first frame with the largest positive overlap with `rect`, else the first
// frame holding `point` (a frame holds its minimum edges, not its maximum ones), else none.
std::optional<std::size_t> screenIndex(const std::optional<QRectF>& rect, const std::vector<QRectF>& frames,
                                       QPointF point);

// The main screen's visible frame, else the first screen's, else none.
std::optional<QRectF> fallbackScreenFrame(const std::vector<PanelScreen>& screens,
                                          const std::optional<PanelScreen>& mainScreen);

// The visible frame of the screen a screenshot was taken on: by its stored capture rectangle,
// else the screen under the pointer, else the fallback.
std::optional<QRectF> chooseScreenFrame(const PanelScreenProviding& provider, const std::optional<QRectF>& captureRect);

// After the displays changed: the visible frame of the screen that overlaps the old frame most,
// else the fallback.
std::optional<QRectF> reselectScreenFrame(const std::optional<QRectF>& oldFrame, const std::vector<PanelScreen>& screens,
                                          const std::optional<PanelScreen>& mainScreen);

// Where to place the popup: the chosen screen frame, else the fallback, else (no screens at all)
// the current panel frame less its margin, with the panel left where it is.
PlacementArea placementArea(const std::optional<QRectF>& screenFrame, const PanelScreenProviding& provider,
                            const QRectF& currentPanelFrame);

// The card at the bottom right of `area`, 24 from its edges, as tall as the content (rounded up)
// or as tall as fits. A content height that is not finite counts as 0.
PanelPlacement placement(double contentHeight, const QRectF& area);

// Frames within half a point of each other on every edge and size: moving would only jitter.
bool framesNearlyEqual(const QRectF& a, const QRectF& b);

} // namespace quillfern
