/*
 * Finds application windows in a decoded screenshot and picks the one to cut out. detectWindows
 * builds one gray bitmap, runs the window detector on it, snaps each frame outward to whole pixels
 * inside the image, then measures the shadow margins of all frames in one call and joins both by
 * index. scan loads the image and reads its pixel scale before detecting. scanWindows runs scan on
 * a background runner through DetachedRunner, so the caller's stop token never reaches it, and
 * bestWindow ranks the results.
 */
#include "imaging/ImageOperationsWindows.h"

#include "imaging/ImageOperations.h"
#include "imaging/WindowDetector.h"
#include "platform/CancellationError.h"

#include <algorithm>
#include <cmath>

namespace quillfern::ImageOperations {

namespace {

// Compares the normalized rectangles exactly, with no tolerance, so a frame with negative width
// equals its flipped form.
bool sameFrame(const QRectF& a, const QRectF& b)
{
    const QRectF x = a.normalized();
    const QRectF y = b.normalized();
    return x.x() == y.x() && x.y() == y.y() && x.width() == y.width() && x.height() == y.height();
}

// Clipping after rounding keeps frames inside the image: a frame rounded out to end at x = 101 in
// a 100-pixel-wide image ends at 100.
QRectF outwardInside(const QRectF& frame, double width, double height)
{
    return roundedOutward(frame).intersected(QRectF(0, 0, width, height));
}

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError{};
}

// Hands work on with no stop token, whatever the awaiting task's.
class DetachedRunner final : public BackgroundRunner {
public:
    explicit DetachedRunner(BackgroundRunner& runner)
        : m_runner(runner)
    {
    }
    // The incoming token is dropped and an empty one is forwarded, so the work can never see a
    // stop request.
    void submit(Work work, std::stop_token) override { m_runner.submit(std::move(work), std::stop_token {}); }

private:
    BackgroundRunner& m_runner;
};

} // namespace

bool operator==(const DetectedWindow& a, const DetectedWindow& b)
{
    return sameFrame(a.frame, b.frame) && a.shadow == b.shadow && a.hasTitleBarButtons == b.hasTitleBarButtons
        && a.isFullyDrawn == b.isFullyDrawn && a.isCovered == b.isCovered && a.isEnclosed == b.isEnclosed;
}

std::vector<DetectedWindow> detectWindows(const QImage& image, std::optional<double> scale,
                                          const RectangleDetector& rectangles, std::stop_token stop)
{
    throwIfStopped(stop);
    // One gray bitmap serves both the detector and the shadow measurement.
    const std::optional<WindowDetector::GrayBitmap> gray = WindowDetector::grayBitmap(image);
    // An image with no gray bitmap gives no windows rather than an error.
    if (!gray)
        return {};
    const std::vector<WindowDetector::Detection> detections = WindowDetector::detect(image, *gray, rectangles);
    std::vector<QRectF> frames;
    frames.reserve(detections.size());
    for (const WindowDetector::Detection& d : detections)
        frames.push_back(outwardInside(d.frame, image.width(), image.height()));
    throwIfStopped(stop);
    // The shadow margins come back in the same order as `frames`, which the loop below relies on
    // to pair them by index.
    const std::vector<WindowShadowMargin> shadows = WindowShadow::margins(frames, &*gray, scale);

    std::vector<DetectedWindow> windows;
    windows.reserve(detections.size());
    for (std::size_t i = 0; i < detections.size(); ++i) {
        DetectedWindow w;
        w.frame = frames[i];
        w.shadow = shadows[i];
        w.hasTitleBarButtons = detections[i].hasTitleBarButtons;
        w.isFullyDrawn = detections[i].isFullyDrawn;
        w.isCovered = detections[i].isCovered;
        w.isEnclosed = detections[i].isEnclosed;
        windows.push_back(w);
    }
    return windows;
}

WindowScan scan(const QUrl& fileUrl, std::stop_token stop)
{
    throwIfStopped(stop);
    WindowScan result;
    result.image = loadImage(fileUrl);
    const std::optional<double> scale = pixelScale(fileUrl);
    result.windows = detectWindows(result.image, scale, liveRectangleDetector(), stop);
    return result;
}

Task<WindowScan> scanWindows(BackgroundRunner& runner, QUrl fileUrl)
{
    // As a local of the coroutine, the adapter lives in the coroutine frame and so outlasts the
    // suspension at co_await.
    DetachedRunner detached(runner);
    // The job and its awaitable are named: g++ 12 destroys some temporaries of an awaited
    // expression twice.
    auto job = [fileUrl](std::stop_token) { return scan(fileUrl); };
    auto awaitable = inBackground(detached, std::move(job));
    WindowScan result = co_await awaitable;
    co_return result;
}

std::optional<DetectedWindow> bestWindow(const std::vector<DetectedWindow>& windows)
{
    std::optional<DetectedWindow> best;
    for (const DetectedWindow& w : windows) {
        // Enclosed windows are never candidates, so a list of only enclosed windows gives none.
        if (w.isEnclosed)
            continue;
        if (!best) {
            best = w;
            continue;
        }
        const auto strictlyBetter = [](const DetectedWindow& a, const DetectedWindow& b) {
            if (a.isCovered != b.isCovered)
                return !a.isCovered;
            if (a.hasTitleBarButtons != b.hasTitleBarButtons)
                return a.hasTitleBarButtons;
            if (a.isFullyDrawn != b.isFullyDrawn)
                return a.isFullyDrawn;
            // Area decides only when all three flags tie, and equal areas give false, so the
            // earlier window stays; an uncovered 100×50 window still beats a covered 800×600 one.
            return a.frame.width() * a.frame.height() > b.frame.width() * b.frame.height();
        };
        if (strictlyBetter(w, *best))
            best = w;
    }
    return best;
}

} // namespace quillfern::ImageOperations
