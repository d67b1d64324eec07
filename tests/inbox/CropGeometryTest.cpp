/*
 * Checks the crop editor's geometry helpers one table at a time. Mapping fits an image centred in
 * a canvas and converts between the two spaces. dragSelection and nudgeSelection turn pointer
 * drags and arrow keys into whole-pixel selections held inside the image. applyShadow and
 * removeShadow grow a selection by shadow margins and take them off again. wholeNumber, parseBound
 * and formatBound turn numbers into integers and locale text.
 */
#include "inbox/CropGeometry.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace quillfern;
using namespace quillfern::CropGeometry;

namespace {

// Exact comparison: QRectF's own == is fuzzy.
void expectRect(const QRectF& actual, const QRectF& expected, const char* name)
{
    // Each side is checked on its own, so a failure names which of x, y, width or height differs.
    EXPECT_EQ(actual.x(), expected.x()) << name;
    EXPECT_EQ(actual.y(), expected.y()) << name;
    EXPECT_EQ(actual.width(), expected.width()) << name;
    EXPECT_EQ(actual.height(), expected.height()) << name;
}

// Takes the margins in left, top, right, bottom order; the source defaults to measured, so only
// the estimated row passes one.
WindowShadowMargin margin(double left, double top, double right, double bottom,
                          WindowShadowMargin::Source source = WindowShadowMargin::Source::measured)
{
    return WindowShadowMargin{left, top, right, bottom, source};
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(CropGeometry, MapsTheImageCentredAndScaledToFit)
{
    struct Case {
        const char* name;
        QSizeF canvas;
        QSize image;
        double scale;
        QPointF offset;
    };
    // First row: 1000/4000 = 0.25 beats 500/1000 = 0.5, the image draws 1000 x 250, and (500 −
    // 250) / 2 = 125 centres it. The tall image takes 0.5, drawing 250 wide from (1000 − 250) / 2
    // = 375. 100 x 100 in 800 x 600 takes min(8, 6) = 6.
    const Case cases[] = {
        {"wide image in a taller canvas", {1000, 500}, {4000, 1000}, 0.25, {0, 125}},
        {"tall image in a wide canvas", {1000, 500}, {500, 1000}, 0.5, {375, 0}},
        {"small image scaled up", {800, 600}, {100, 100}, 6, {100, 0}},
        {"zero-size canvas", {0, 0}, {4000, 1000}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        const Mapping m = Mapping::of(c.canvas, c.image);
        EXPECT_EQ(m.scale, c.scale) << c.name;
        EXPECT_EQ(m.offset, c.offset) << c.name;
    }
    const Mapping m = Mapping::of({1000, 500}, {4000, 1000});
    expectRect(m.imageFrame({4000, 1000}), {0, 125, 1000, 250}, "drawn image");
    // Image to canvas: 400 × 0.25 = 100, 125 + 100 × 0.25 = 150, and the size scales to 200 x 50.
    expectRect(m.canvasRect({400, 100, 800, 200}), {100, 150, 200, 50}, "selection drawn");
    expectRect(m.canvasRect({400, 100, -800, 200}), {100, 150, 0, 50}, "a negative size draws as none");
    // The inverse: (100 − 0) / 0.25 = 400 and (150 − 125) / 0.25 = 100.
    EXPECT_EQ(m.imagePoint({100, 150}), QPointF(400, 100));
}

TEST(CropGeometry, DragDrawsAWholePixelSelectionInsideTheImage)
{
    struct Case {
        const char* name;
        QSizeF canvas;
        QPointF start;
        QPointF current;
        QRectF expected;
    };
    // 4000 x 1000 pixels in 1000 x 500 points: a quarter of a point per pixel, drawn from y = 125.
    const Case cases[] = {
        {"down and right", {1000, 500}, {100, 150}, {300, 200}, {400, 100, 800, 200}},
        {"up and left gives the same", {1000, 500}, {300, 200}, {100, 150}, {400, 100, 800, 200}},
        {"from the band above to past the right edge", {1000, 500}, {500, 20}, {1200, 300}, {2000, 0, 2000, 700}},
        {"past every edge holds to the image", {1000, 500}, {-50, -50}, {2000, 2000}, {0, 0, 4000, 1000}},
        {"fractional ends round outward", {1000, 500}, {2.55, 127.55}, {5.175, 130.175}, {10, 10, 11, 11}},
        {"zero-size canvas: not a number holds at 0", {0, 0}, {0, 0}, {0, 0}, {0, 0, 0, 0}},
        {"zero-size canvas, pointer off to the right", {0, 0}, {0, 0}, {5, 5}, {0, 0, 4000, 1000}},
    };
    // (100, 150) maps to pixel (400, 100) and (300, 200) to (1200, 300), from either end. From
    // (500, 20) the y is (20 − 125) × 4 = −420, held to 0, and (1200, 300) gives x 4800, held to
    // 4000. The fractional ends map to 10.2 and 20.7, which round out to 10 and 21. On a zero
    // canvas the scale is 0, so 0 / 0 is NaN, held at 0, and 5 / 0 is infinity, held at the far
    // edge.
    for (const Case& c : cases) {
        const Mapping m = Mapping::of(c.canvas, {4000, 1000});
        expectRect(dragSelection(m, c.start, c.current, {4000, 1000}), c.expected, c.name);
    }
}

TEST(CropGeometry, NudgeMovesWithinTheImageOrResizesFromTheTopLeft)
{
    struct Case {
        const char* name;
        QRectF selection;
        Arrow arrow;
        NudgeModifiers modifiers;
        QRectF expected;
    };
    // The first flag is shift, a ten-pixel step; the second is option, which resizes from the
    // top-left instead of moving.
    const NudgeModifiers plain{false, false};
    const NudgeModifiers shift{true, false};
    const NudgeModifiers option{false, true};
    const NudgeModifiers shiftOption{true, true};
    // A 1920 x 1080 image.
    const Case cases[] = {
        {"right by one", {100, 100, 50, 40}, Arrow::right, plain, {101, 100, 50, 40}},
        {"up by ten with shift", {100, 100, 50, 40}, Arrow::up, shift, {100, 90, 50, 40}},
        {"shift-right stops at the edge", {1867, 0, 50, 40}, Arrow::right, shift, {1870, 0, 50, 40}},
        {"shift-right again does nothing", {1870, 0, 50, 40}, Arrow::right, shift, {1870, 0, 50, 40}},
        {"left stops at 0", {3, 5, 50, 40}, Arrow::left, shift, {0, 5, 50, 40}},
        {"wider than the image goes to x = 0", {500, 0, 3000, 40}, Arrow::right, plain, {0, 0, 3000, 40}},
        {"option-right grows", {100, 100, 50, 40}, Arrow::right, option, {100, 100, 51, 40}},
        {"option-down grows by ten with shift", {100, 100, 50, 40}, Arrow::down, shiftOption, {100, 100, 50, 50}},
        {"option-left on 1 pixel stays 1", {100, 100, 1, 40}, Arrow::left, option, {100, 100, 1, 40}},
        {"option-right at the right edge stays", {1870, 0, 50, 40}, Arrow::right, option, {1870, 0, 50, 40}},
        {"option on the zero rectangle makes 1 x 1", {0, 0, 0, 0}, Arrow::left, option, {0, 0, 1, 1}},
        {"plain arrow moves the zero rectangle", {0, 0, 0, 0}, Arrow::right, plain, {1, 0, 0, 0}},
        {"a negative width is read standardized", {150, 100, -50, 40}, Arrow::right, plain, {101, 100, 50, 40}},
    };
    // x can go no further than 1920 − 50 = 1870, so 1867 + 10 stops there and a second press does
    // nothing. 3 − 10 stops at 0, and a 3000-wide selection has no room and goes to x = 0. Growing
    // keeps each side at least 1, cannot pass the right edge, and makes the zero rectangle 1 x 1.
    // Width −50 at x 150 reads as 100..150 before moving.
    for (const Case& c : cases)
        expectRect(nudgeSelection(c.selection, c.arrow, c.modifiers, {1920, 1080}), c.expected, c.name);
}

TEST(CropGeometry, ShadowGrowsInsideTheImageAndComesOffExactly)
{
    struct Case {
        const char* name;
        QRectF selection;
        WindowShadowMargin margin;
        std::optional<QRectF> grown;
        WindowShadowMargin applied;
    };
    const auto estimated = WindowShadowMargin::Source::estimated;
    // First row: 100 − 22 = 78, 80 − 15 = 65, 800 + 44 = 844, 600 + 43 = 643. At the top-left only
    // 10 and 5 pixels of room remain, and those are what is recorded as applied. At the
    // bottom-right, 1910 + 22 and 1075 + 28 are cut to the edges, leaving 10 and 5. 2.5 rounds out
    // to 3 and stays estimated. Outside the image, along an edge only, or overflowing to infinity
    // gives no result.
    const Case cases[] = {
        {"inside the image", {100, 80, 800, 600}, margin(22, 15, 22, 28), QRectF(78, 65, 844, 643), margin(22, 15, 22, 28)},
        {"clipped at the top-left corner", {10, 5, 800, 600}, margin(22, 15, 22, 28), QRectF(0, 0, 832, 633),
         margin(10, 5, 22, 28)},
        {"clipped at the bottom-right corner", {1900, 1070, 10, 5}, margin(22, 15, 22, 28), QRectF(1878, 1055, 42, 25),
         margin(22, 15, 10, 5)},
        {"fractional margins round outward", {100, 100, 100, 100}, margin(2.5, 0, 0, 0, estimated),
         QRectF(97, 100, 103, 100), margin(3, 0, 0, 0, estimated)},
        {"wholly outside the image", {5000, 5000, 100, 100}, margin(22, 15, 22, 28), std::nullopt, {}},
        {"typed far outside", {1e30, 0, 100, 100}, margin(22, 15, 22, 28), std::nullopt, {}},
        {"touching the image only at its edge", {1920, 0, 10, 10}, margin(0, 0, 5, 0), std::nullopt, {}},
        {"covering more than the image", {-1e30, -1e30, 2e30, 2e30}, margin(1, 1, 1, 1), QRectF(0, 0, 1920, 1080),
         margin(0, 0, 0, 0)},
        {"huge enough to overflow", {0, 0, std::numeric_limits<double>::max(), 10}, margin(0, 0, 1e308, 0),
         std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto result = applyShadow(c.selection, c.margin, {1920, 1080});
        ASSERT_EQ(result.has_value(), c.grown.has_value()) << c.name;
        if (!result)
            continue;
        expectRect(result->selection, *c.grown, c.name);
        EXPECT_EQ(result->applied, c.applied) << c.name;
        // The round trip is expected only where the selection lies inside the image with a
        // whole-number x, so that applyShadow neither clipped nor rounded it.
        if (c.selection.x() >= 0 && c.selection.x() + c.selection.width() <= 1920 && c.selection.y() >= 0
            && c.selection.y() + c.selection.height() <= 1080 && c.selection.x() == std::floor(c.selection.x())) {
            expectRect(removeShadow(result->selection, result->applied), c.selection, c.name);
        }
    }
}

TEST(CropGeometry, RemovingAShadowNeverLeavesLessThanOnePixel)
{
    // 10 − 8 − 8 = −6 is held up to 1, keeping the left margin: x 8, width 1.
    expectRect(removeShadow({0, 0, 10, 10}, margin(8, 8, 8, 8)), {8, 8, 1, 1}, "shrunk to 1 x 1");
    // Width −100 at x 110 reads as x 10, width 100; 5 off each side leaves x 15, width 90.
    expectRect(removeShadow({110, 0, -100, 10}, margin(5, 0, 5, 0)), {15, 0, 90, 10}, "standardized first");
}

TEST(CropGeometry, WholeNumbersDropTheFractionAndSaturate)
{
    struct Case {
        double value;
        std::int64_t expected;
    };
    // ±12.9 is cut toward zero to ±12. Values past the int64 range, infinities included, saturate
    // at its ends, and NaN gives 0. 2^63 is one past the maximum and saturates, while −2^63 is
    // exactly the minimum.
    const Case cases[] = {
        {12.9, 12},
        {-12.9, -12},
        {1e30, std::numeric_limits<std::int64_t>::max()},
        {-1e30, std::numeric_limits<std::int64_t>::min()},
        {kInf, std::numeric_limits<std::int64_t>::max()},
        {-kInf, std::numeric_limits<std::int64_t>::min()},
        {kNaN, 0},
        {9223372036854775808.0, std::numeric_limits<std::int64_t>::max()},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeNumber(c.value), c.expected) << c.value;
}

TEST(CropGeometry, BoundsAreReadAndShownInTheLocale)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Grouping commas are accepted and spaces around the number ignored. Empty text, words, inf,
    // nan and 1e400, which overflows a double, give no value.
    const Case cases[] = {
        {"250", 250.0},  {"12.5", 12.5}, {"1,000", 1000.0}, {"-5", -5.0}, {" 7 ", 7.0}, {"abc", std::nullopt},
        {"", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseBound(QString::fromUtf8(c.text), english), c.value) << c.text;

    const QLocale german(QLocale::German, QLocale::Germany);
    // In German the dot groups thousands and the comma marks decimals: one thousand and a half.
    EXPECT_EQ(parseBound(QStringLiteral("1.000,5"), german), 1000.5);
    EXPECT_EQ(formatBound(1234, english), QStringLiteral("1,234"));
    EXPECT_EQ(formatBound(1234, german), QStringLiteral("1.234"));
    EXPECT_EQ(formatBound(-5, english), QStringLiteral("-5"));
}
