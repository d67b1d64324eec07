#pragma once

#include "imaging/WindowShadow.h"
#include "platform/BackgroundRunner.h"
#include "platform/RectangleDetector.h"
#include "platform/Task.h"

#include <QImage>
#include <QRectF>
#include <QUrl>

#include <optional>
#include <vector>

// The window parts of the image operations: finding application windows and their drop shadows in
// a screenshot, and choosing the one that Extract Window cuts out.
namespace quillfern::ImageOperations {

// One application window found in a screenshot.
struct DetectedWindow {
    QRectF frame; // image pixels, whole-number edges, inside the image
    WindowShadowMargin shadow;
    bool hasTitleBarButtons = false;
    bool isFullyDrawn = false; // each side backed by edge pixels along at least 75 % of its length
    bool isCovered = false;    // another detected window lies on top of part of this one
    bool isEnclosed = false;   // lies inside another detected window grown by 4 pixels

    friend bool operator==(const DetectedWindow& a, const DetectedWindow& b);
};

// The result of scanning one screenshot file.
struct WindowScan {
    QImage image;                        // the decoded full-size image
    std::vector<DetectedWindow> windows; // largest first
};

// The windows of `image` with their shadow margins; `scale` is the screenshot's pixel scale, if known.
// Throws CancellationError once `stop` is requested, before each of its two stages.
std::vector<DetectedWindow> detectWindows(const QImage& image, std::optional<double> scale,
                                          const RectangleDetector& rectangles = liveRectangleDetector(),
                                          std::stop_token stop = {});

// Decodes the file once, reads its pixel scale and finds its windows. Throws unreadable
// (quillfern::OperationError), or CancellationError once `stop` is requested: it looks before the
// decode, before the search and before the shadows are measured. Blocks: call it off the main thread.
WindowScan scan(const QUrl& fileUrl, std::stop_token stop = {});

// Runs scan on `runner`, never on the main thread, detached from the awaiting task: the work gets
// no stop token of the caller's, so cancelling the caller neither stops the scan nor loses its
// result, which the caller receives when it resumes. Rethrows scan's error.
Task<WindowScan> scanWindows(BackgroundRunner& runner, QUrl fileUrl);

// The window Extract Window uses: not enclosed, then preferring uncovered, with title-bar buttons,
// fully drawn and larger, in that order; the earlier one on a tie. None when every window is enclosed.
std::optional<DetectedWindow> bestWindow(const std::vector<DetectedWindow>& windows);

} // namespace quillfern::ImageOperations
