/*
 * Checks that the fast window detection gives exactly the result of the reference detector. The
 * inputs are painted desktops, spreadsheets, a low-contrast desktop and a transparent window
 * capture at several sizes and scales, and a fixed set of platform-style rectangles fed to both.
 * Each painted screenshot is one parameter of a single test, and the full 5120x2880 grid is
 * compared only on request.
 */
#include "imaging/ImageOperationsWindows.h"
#include "imaging/WindowDetector.h"
#include "support/DetectorPrinting.h"
#include "support/ReferenceWindowDetector.h"
#include "support/ScreenshotPainter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quillfern;

namespace {

struct Screenshot {
    std::string name;
    // Painting happens in the test body, so skipped cases paint nothing.
    std::function<QImage()> paint;
    std::optional<double> scale;
    bool large = false; // compared only when QUILLFERN_FULL_REFERENCE is set: the reference takes minutes
};

// Lets gtest print a parameter by its name.
void PrintTo(const Screenshot& s, std::ostream* os) { *os << s.name; }

class FastPathEqualsReference : public ::testing::TestWithParam<Screenshot> {};

TEST_P(FastPathEqualsReference, sameWindowsMarginsAndFlags)
{
    const Screenshot& screenshot = GetParam();
    if (screenshot.large && qEnvironmentVariableIsEmpty("QUILLFERN_FULL_REFERENCE"))
        GTEST_SKIP() << "set QUILLFERN_FULL_REFERENCE=1 to compare the full-size grid";
    const QImage image = screenshot.paint();
    // The reference is handed the live rectangle detector explicitly; the fast path is called
    // without one.
    const auto expected = reference::detectWindows(image, screenshot.scale, liveRectangleDetector());
    const auto actual = ImageOperations::detectWindows(image, screenshot.scale);
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(
    PaintedScreenshots, FastPathEqualsReference,
    ::testing::Values(
        Screenshot { "desktop1280x800_seed1", [] { return painting::paintedDesktop({ 1280, 800 }, 1); }, std::nullopt },
        Screenshot { "desktop1440x900_seed2", [] { return painting::paintedDesktop({ 1440, 900 }, 2); }, 2.0 },
        Screenshot { "desktop1920x1200_seed3", [] { return painting::paintedDesktop({ 1920, 1200 }, 3); }, std::nullopt },
        Screenshot { "desktop2560x1600_seed4", [] { return painting::paintedDesktop({ 2560, 1600 }, 4); }, 2.0 },
        Screenshot { "benchmarkDesktop2560x1440", [] { return painting::paintedBenchmarkDesktop({ 2560, 1440 }); }, std::nullopt },
        Screenshot { "reducedGrid1280x800", [] { return painting::paintedSpreadsheet({ 1280, 800 }); }, std::nullopt },
        Screenshot { "lowContrast1280x800", [] { return painting::paintedLowContrastDesktop({ 1280, 800 }, 5); }, std::nullopt },
        Screenshot { "transparentCapture", [] { return painting::paintedWindowCapture({ 1100, 700 }, 50); }, 2.0 },
        Screenshot { "fullGrid5120x2880", [] { return painting::paintedSpreadsheet({ 5120, 2880 }); }, std::nullopt, true }),
    [](const ::testing::TestParamInfo<Screenshot>& param) { return param.param.name; });

} // namespace

namespace {

// Reports the given rectangles, in pixels, as a platform detector would: normalized, origin at the
// bottom-left corner.
class FixedRectangles final : public RectangleDetector {
public:
    // Pixel rectangles become normalized with y flipped. In 1280x800, (100, 50, 200, 100) becomes
    // x 0.078125, y 1 - 150/800 = 0.8125, width 0.15625 and height 0.125.
    FixedRectangles(std::vector<QRectF> pixels, QSize size)
    {
        for (const QRectF& r : pixels)
            m_boxes.emplace_back(r.x() / size.width(), 1.0 - (r.y() + r.height()) / size.height(), r.width() / size.width(),
                                 r.height() / size.height());
    }
    // Ignores the image and the request and returns the same boxes on every call.
    std::vector<QRectF> detectRectangles(const QImage&, const Request&) const override { return m_boxes; }

private:
    std::vector<QRectF> m_boxes;
};

TEST(FastPathEqualsReferenceWithRectangles, platformRectanglesOrderTiesAlike)
{
    for (const QImage& image : { painting::paintedSpreadsheet({ 1280, 800 }), painting::paintedDesktop({ 1440, 900 }, 9) }) {
        // Rectangles near some of the windows found without them, shifted a little.
        std::vector<QRectF> near;
        // Takes up to 12 detections and enlarges each: the left edge moves 3 right, the top 2 up,
        // the right edge 5 right and the bottom 4 down.
        for (const auto& d : WindowDetector::detect(image))
            if (near.size() < 12)
                near.push_back(d.frame.adjusted(3, -2, 5, 4));
        const FixedRectangles rectangles(near, image.size());
        // Both entry points, given the same rectangles, must equal their reference counterparts.
        EXPECT_EQ(WindowDetector::detect(image, rectangles), reference::detect(image, rectangles));
        EXPECT_EQ(ImageOperations::detectWindows(image, 2.0, rectangles), reference::detectWindows(image, 2.0, rectangles));
    }
}

} // namespace
