#pragma once

#include "imaging/ImageOperationsWindows.h"
#include "imaging/WindowDetector.h"
#include "imaging/WindowShadow.h"
#include "platform/RectangleDetector.h"

#include <QImage>

#include <optional>
#include <vector>

// A slow, step-by-step transcription of the window detector, the shadow measurement and the window
// detection of the image operations, written without any of their fast paths. It shares only the
// data types and the gray conversion with the program and serves as the oracle of the fast code.
namespace quillfern::reference {

WindowDetector::EdgeMaps edgeMaps(const WindowDetector::GrayBitmap& gray, int threshold);
std::vector<int> linePositions(const std::vector<int>& counts, int extent, int n);
std::vector<WindowDetector::Candidate> findCandidates(int width, int height, const WindowDetector::EdgeMaps& maps);
bool detectTitleBarButtons(const QRectF& frame, const WindowDetector::GrayBitmap& gray);
std::vector<WindowDetector::Candidate> suppressOverlaps(const std::vector<WindowDetector::Candidate>& inScoreOrder);
std::optional<double> edgeVisibility(const QRectF& a, const QRectF& b, const WindowDetector::EdgeMaps& maps);
std::vector<WindowDetector::Detection> detect(const QImage& image, const RectangleDetector& rectangles);

std::optional<std::vector<double>> profile(WindowShadow::Side side, const QRect& frame, const WindowDetector::GrayBitmap& gray,
                                          int depth);
WindowShadow::SideReading readSide(WindowShadow::Side side, const QRect& frame, const WindowDetector::GrayBitmap& gray);
WindowShadowMargin margin(const QRectF& frame, const WindowDetector::GrayBitmap& gray, std::optional<double> scale);
std::vector<WindowShadowMargin> margins(const std::vector<QRectF>& frames, const QImage& image, std::optional<double> scale);

std::vector<ImageOperations::DetectedWindow> detectWindows(const QImage& image, std::optional<double> scale,
                                                           const RectangleDetector& rectangles);

} // namespace quillfern::reference
