/*
 * Checks how window shadow margins are worked out. Each side is read as clear, unreadable or a
 * shadow with some extent, which may be clipped. The readings are divided by per-side factors so
 * the four can be compared, reconciled into one base, then multiplied back per side and limited by
 * the room beside each side. The pieces below that are checked alone first: side factors,
 * normalized readings, median and robust sigma, first depth, residual scans and profiles. After
 * them come readSide and margin on uniform and shaded bitmaps, and margins on a painted
 * screenshot.
 */
#include "imaging/WindowShadow.h"
#include "support/DetectorFixtures.h"
#include "support/DetectorPrinting.h"
#include "support/ScreenshotPainter.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace quillfern;
using namespace quillfern::WindowShadow;
using namespace quillfern::fixtures;
using Source = WindowShadowMargin::Source;

namespace {

// Short names for the three kinds of reading that the case tables below are built from.
const SideReading kClear = SideReading::clear();
const SideReading kUnreadable = SideReading::unreadable();
// A shadow reading of `extent` pixels; `clipped` marks one that ran out of room, which the
// reconciliation leaves out.
SideReading shadow(int extent, bool clipped = false) { return SideReading::shadow(extent, clipped); }

// The source is part of both equality and hash, so margins that differ only in source count as
// distinct.
TEST(WindowShadowMarginTest, equalityAndHashCoverAllFiveFields)
{
    const WindowShadowMargin a { 1, 2, 3, 4, Source::measured };
    EXPECT_EQ(a, (WindowShadowMargin { 1, 2, 3, 4, Source::measured }));
    EXPECT_NE(a, (WindowShadowMargin { 1, 2, 3, 4, Source::estimated }));
    EXPECT_NE(a, (WindowShadowMargin { 1, 2, 3, 5, Source::measured }));
    // The two copies of `a` collapse into one entry, and the margin that differs only in its
    // source stays separate, which gives 2.
    std::unordered_set<WindowShadowMargin> set { a, a, WindowShadowMargin { 1, 2, 3, 4, Source::none } };
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(qHash(a), qHash(WindowShadowMargin { 1, 2, 3, 4, Source::measured }));
}

// These factors turn a top or bottom extent into the left or right scale before comparing. A top
// of 28 and a bottom of 50 normalize to about 40.6 and 39.4.
TEST(WindowShadowTest, sideFactors)
{
    EXPECT_EQ(factor(Side::left), 1.0);
    EXPECT_EQ(factor(Side::top), 0.69);
    EXPECT_EQ(factor(Side::right), 1.0);
    EXPECT_EQ(factor(Side::bottom), 1.27);
}

// ---- Reconciling the four sides ------------------------------------------------------------

TEST(MarginFromReadingsTest, consensusStandardSizesAndRooms)
{
    struct Case {
        const char* name;
        std::array<SideReading, 4> readings;
        std::array<int, 4> rooms;
        // Passed as both width and height. Without a scale the estimate comes from this size.
        int size; // width and height of the image
        // A scale gives a base of 22.5 per unit, so 45 at scale 2. That base replaces a measured
        // consensus: the worked example and a lone shadow of 10 both come out as 45.
        std::optional<double> scale;
        // Outlier case: 120/1.27≈94.5 is far from the other normalized readings. The bottom
        // therefore takes round(40.3×1.27)=51 from the median 40.3 of 40, 40, 40.6 and 94.5. In
        // the agreeing case the left keeps its own 44, since it agrees with and is larger than the
        // median 40.3.
        WindowShadowMargin expected;
    };
    // Rooms of 500 never limit a side, so these cases show the reconciliation alone.
    const std::array<int, 4> wide { 500, 500, 500, 500 };
    // Worked example without a scale: the normalized readings 40, 40.6, 40 and 39.4 have median
    // 40, giving 40, round(27.6)=28, 40 and round(50.8)=51. At scale 1 with no shadow the base
    // 22.5 gives 16, 23 and 29. A clear side that was read stays 0. Without a scale or a shadow
    // the base is 25 at size 1000 and 45 at 1800. Rooms cap each side, so 31 becomes 20 and 45
    // becomes 44. All rooms 0 means no margin at all.
    const Case cases[] = {
        { "worked example at scale 2", { shadow(40), shadow(28), shadow(40), shadow(50) }, wide, 2000, 2.0, { 45, 31, 45, 57, Source::measured } },
        { "worked example without a scale", { shadow(40), shadow(28), shadow(40), shadow(50) }, wide, 2000, std::nullopt, { 40, 28, 40, 51, Source::measured } },
        { "limited by the rooms", { shadow(40), shadow(28), shadow(40), shadow(50) }, { 45, 20, 44, 100 }, 2000, 2.0, { 45, 20, 44, 57, Source::measured } },
        { "an outlier side gets the estimate", { shadow(40), shadow(28), shadow(40), shadow(120) }, wide, 2000, std::nullopt, { 40, 28, 40, 51, Source::measured } },
        { "agreeing sides keep their own larger extent", { shadow(44), shadow(28), shadow(40), shadow(50) }, wide, 2000, std::nullopt, { 44, 28, 40, 51, Source::measured } },
        { "one shadow among clear sides", { shadow(30), kClear, kClear, kClear }, wide, 2000, std::nullopt, { 30, 21, 30, 38, Source::measured } },
        { "a scale overrides the measured size", { shadow(10), kClear, kClear, kClear }, wide, 2000, 2.0, { 45, 31, 45, 57, Source::measured } },
        { "all clear: no shadow", { kClear, kClear, kClear, kClear }, wide, 2000, 2.0, { 0, 0, 0, 0, Source::none } },
        { "clipped shadows only: no shadow", { shadow(60, true), kClear, shadow(60, true), kClear }, wide, 2000, std::nullopt, { 0, 0, 0, 0, Source::none } },
        { "two readable sides without a shadow", { kClear, kUnreadable, kClear, kUnreadable }, wide, 2000, 2.0, { 0, 0, 0, 0, Source::none } },
        { "one readable clear side: estimate, clear side 0", { kClear, kUnreadable, kUnreadable, kUnreadable }, wide, 2000, 1.0, { 0, 16, 23, 29, Source::estimated } },
        { "10-pixel strip at scale 2", { kUnreadable, kUnreadable, kUnreadable, kUnreadable }, { 0, 0, 0, 10 }, 1000, 2.0, { 0, 0, 0, 10, Source::estimated } },
        { "10-pixel strip without a scale", { kUnreadable, kUnreadable, kUnreadable, kUnreadable }, { 0, 0, 0, 10 }, 1000, std::nullopt, { 0, 0, 0, 10, Source::estimated } },
        { "estimate from the image size", { kUnreadable, kUnreadable, kUnreadable, kUnreadable }, wide, 1000, std::nullopt, { 25, 17, 25, 32, Source::estimated } },
        { "estimate at 1800", { kUnreadable, kUnreadable, kUnreadable, kUnreadable }, wide, 1800, std::nullopt, { 45, 31, 45, 57, Source::estimated } },
        { "whole screenshot", { kUnreadable, kUnreadable, kUnreadable, kUnreadable }, { 0, 0, 0, 0 }, 1000, 2.0, { 0, 0, 0, 0, Source::none } },
    };
    // Each case is a square image, hence `c.size` twice.
    for (const Case& c : cases)
        EXPECT_EQ(marginFromReadings(c.readings, c.rooms, c.size, c.size, c.scale), c.expected) << c.name;
}

TEST(MarginFromReadingsTest, normalizedReadingsOfTheWorkedExample)
{
    // Each entry pairs the normalized extent with a flag that is true when the side is left out of
    // the consensus.
    const auto normalized = normalizedReadings({ shadow(40), shadow(28), shadow(40), shadow(50, false) });
    EXPECT_EQ(normalized[0], std::make_pair(40.0, false));
    EXPECT_DOUBLE_EQ(normalized[1].first, 28 / 0.69);
    EXPECT_DOUBLE_EQ(normalized[3].first, 50 / 1.27);
    // Clipped, clear and unreadable sides are all left out with extent 0. Only the unclipped
    // shadow of 5 counts.
    const auto excluded = normalizedReadings({ shadow(40, true), kClear, kUnreadable, shadow(5) });
    EXPECT_EQ(excluded[0], std::make_pair(0.0, true));
    EXPECT_EQ(excluded[1], std::make_pair(0.0, true));
    EXPECT_EQ(excluded[2], std::make_pair(0.0, true));
    EXPECT_EQ(excluded[3].second, false);
}

TEST(StatisticsTest, medianAndRobustSigma)
{
    // An empty list has no median, so the optional is empty.
    EXPECT_FALSE(median({}));
    EXPECT_EQ(median({ 3, 1, 2 }), 2.0);
    EXPECT_EQ(median({ 4, 1, 3, 2 }), 2.5);
    EXPECT_EQ(robustSigma({}), 0.0);
    // Robust sigma is 1.4826 times the median absolute deviation. The median of 1…4,100 is 3, the
    // deviations are 2,1,0,1,97, their median is 1, so the result is 1.4826, untouched by the 100.
    EXPECT_DOUBLE_EQ(robustSigma({ 1, 2, 3, 4, 100 }), 1.4826 * 1.0);
}

TEST(FirstDepthTest, fifteenPercentOfTheShorterSideHeldAndLimitedByRoom)
{
    struct Case {
        int room, width, height, depth;
    };
    // First depth is 15 % of the shorter side, held between 60 and 320 and then cut to the room.
    // 300×300 gives 45, raised to 60; 1080 gives 162; 2160 gives 324, cut to 320; a room of 100 or
    // 0 wins over everything.
    for (const Case& c : { Case { 5000, 300, 300, 60 }, Case { 5000, 1920, 1080, 162 }, Case { 5000, 3840, 2160, 320 },
                           Case { 5000, 200, 4000, 60 }, Case { 5000, 1000, 1000, 150 }, Case { 100, 3840, 2160, 100 },
                           Case { 0, 1000, 1000, 0 } })
        EXPECT_EQ(firstDepth(c.room, c.width, c.height), c.depth) << c.width << "x" << c.height << " room " << c.room;
}

// ---- Profiles and residuals -------------------------------------------------------------------

TEST(ScanResidualsTest, lengthNoiseAndShadows)
{
    struct Case {
        const char* name;
        std::vector<double> profile;
        SideReading expected;
    };
    // The values alternate around 100 with steps of ±6, ±12 and ±18, so no smooth trend fits and
    // the side is unreadable.
    std::vector<double> noisy(60);
    for (std::size_t i = 0; i < noisy.size(); ++i)
        noisy[i] = 100 + ((i % 2) ? 6.0 : -6.0) * double(1 + i % 3);
    // A straight slope of half a level per pixel: the residuals from its trend are zero, so the
    // side reads clear.
    std::vector<double> ramp(60);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 50 + 0.5 * double(i);
    // 30 levels darker at the border, easing quadratically back to 100 by pixel 20. By pixel 18
    // the drop is 0.3 and by 19 under 0.1, and the scan reports 18.
    std::vector<double> shade(100);
    for (std::size_t k = 0; k < shade.size(); ++k)
        shade[k] = k < 20 ? 100 - 30 * (1 - k / 20.0) * (1 - k / 20.0) : 100;
    // 34 entries is the shortest profile that is read at all. One fewer is unreadable, however
    // flat.
    const Case cases[] = {
        { "33 entries", std::vector<double>(33, 100), kUnreadable },
        { "34 entries", std::vector<double>(34, 100), kClear },
        { "constant", std::vector<double>(200, 180), kClear },
        { "a straight trend", ramp, kClear },
        { "noisy", noisy, kUnreadable },
        { "a darkening that fades out by 18 pixels", shade, shadow(18) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanResiduals(c.profile).first, c.expected) << c.name;
    // A profile too short to read gives 0 as its second value.
    EXPECT_EQ(scanResiduals(std::vector<double>(33, 100)).second, 0.0);
    EXPECT_DOUBLE_EQ(scanResiduals(shade).second, 8.325);
}

TEST(ProfileTest, middleHalfMeanOverTheMiddleOfTheSide)
{
    // Left side of (100, 0, 100, 100): lines at rows 8 … 91 (8 % and 84 % of 100).
    WindowDetector::GrayBitmap g = uniformBitmap(300, 100, 255);
    // Column 99 is the first column left of the frame's x=100, so profile index 0 is this column.
    for (int row = 8; row < 92; ++row)
        set(g, 99, row, std::uint8_t(row - 8)); // values 0 … 83; the middle half is 21 … 62
    set(g, 99, 3, 0);
    const auto p = profile(Side::left, QRect(100, 0, 100, 100), g, 10);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->size(), 10u);
    // The middle half of the sorted values 0…83 is 21…62, whose mean is (21+62)/2=41.5.
    EXPECT_DOUBLE_EQ((*p)[0], 41.5);
    // Index 1 is column 98, which was left at 255.
    EXPECT_DOUBLE_EQ((*p)[1], 255.0);

    // Depth 101 would reach column −1, so there is no profile.
    EXPECT_FALSE(profile(Side::left, QRect(100, 0, 100, 100), g, 101)) << "a pixel outside the image";
    // A width of 29 gives enough lines and a width of 28 does not.
    EXPECT_FALSE(profile(Side::top, QRect(100, 50, 28, 40), g, 10)) << "a side of 28 samples 23 lines";
    EXPECT_TRUE(profile(Side::top, QRect(100, 50, 29, 40), g, 10));
}

TEST(ProfileTest, longSidesAreThinnedBySteps)
{
    // A side of 1300 samples 1092 positions with step 2: the odd rows are never read.
    WindowDetector::GrayBitmap g = uniformBitmap(200, 1300, 0);
    // The lines start at row 104, 8 % of 1300. With step 2 they fall on even offsets, so the white
    // rows 105, 107, … are skipped and the mean stays 0.
    for (int row = 104 + 1; row < 1300; row += 2)
        set(g, 99, row, 255);
    const auto p = profile(Side::left, QRect(100, 0, 50, 1300), g, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)[0], 0.0);
}

// ---- Sides and margins on bitmaps ---------------------------------------------------------

TEST(ReadSideTest, roomAndUniformBackgrounds)
{
    // A flat gray 600×500 image: any side with enough room reads clear.
    const WindowDetector::GrayBitmap g = uniformBitmap(600, 500, 128);
    // The frame starts at x=0, so the left side has no room.
    EXPECT_EQ(readSide(Side::left, QRect(0, 100, 300, 200), g), kUnreadable) << "flush left";
    EXPECT_EQ(readSide(Side::right, QRect(0, 100, 300, 200), g), kClear);
    // The profile length is cut to the room. 33 pixels above fall short of the 34 that
    // scanResiduals needs, and 34 are enough.
    EXPECT_EQ(readSide(Side::top, QRect(100, 13, 300, 200), g), kUnreadable) << "room 13";
    EXPECT_EQ(readSide(Side::top, QRect(100, 33, 300, 200), g), kUnreadable) << "a profile of 33";
    EXPECT_EQ(readSide(Side::top, QRect(100, 34, 300, 200), g), kClear) << "a profile of 34";
    // In a uniform image every side with room reads clear, so no side carries a shadow.
    EXPECT_EQ(margin(QRectF(100, 100, 300, 200), g, 2.0), (WindowShadowMargin { 0, 0, 0, 0, Source::none }));
}

TEST(ReadSideTest, deeperPassesAndTheRoom)
{
    struct Case {
        const char* name;
        int reach; // the darkening (60 levels at the border) fades out over this many pixels
        int room;  // beside the right side; the first depth is 60 here
        SideReading expected;
    };
    const Case cases[] = {
        { "short shadow: the first pass", 20, 180, shadow(19) },
        { "darker than the trend at the border: a second, deeper pass", 40, 180, shadow(37) },
        { "first depth is the room: read as far as there is room", 40, 50, shadow(31) },
        { "faint slope: clear at the first pass", 90, 240, kClear },
    };
    for (const Case& c : cases) {
        // A fresh bitmap per case, so no darkening from an earlier case is left behind.
        WindowDetector::GrayBitmap g = uniformBitmap(400, 300, 200);
        // The QRect below runs from x=20 to maxX−1, so maxX is the first column outside its right
        // side and c.room columns lie beyond it.
        const int maxX = 400 - c.room;
        // Column maxX+k is darkened by 60·(1−k/reach)², 60 levels at the border fading to none at
        // `reach`. The loop stops at the image edge.
        for (int k = 0; k < c.reach && maxX + k < 400; ++k) {
            const double t = 1.0 - double(k) / c.reach;
            fillRect(g, maxX + k, 0, 1, 300, std::uint8_t(std::lround(200 - 60 * t * t)));
        }
        // The frame is 200 high, and 15 % of that is 30, raised to the first depth of 60 named in
        // the Case comment.
        EXPECT_EQ(readSide(Side::right, QRect(20, 50, maxX - 20, 200), g), c.expected) << c.name;
    }
}

TEST(MarginTest, sizeLimitsAndStrips)
{
    struct Case {
        const char* name;
        int size;
        QRectF frame;
        std::optional<double> scale;
        WindowShadowMargin expected;
    };
    // Frames under 32 pixels in either direction give no margin. In the 32-wide case the right
    // side has 68 pixels of room and reads clear, so it is 0. The other sides are unreadable, so
    // the estimate at scale 2 is used, and the bottom's 57 is cut to its 10 pixels of room. The
    // last frame rounds outwards to (−6,−3)…(1000,990) and, cut to the image, becomes the same
    // strip.
    const Case cases[] = {
        { "31 wide", 100, QRectF(0, 0, 31, 90), 2.0, { 0, 0, 0, 0, Source::none } },
        { "32 wide", 100, QRectF(0, 0, 32, 90), 2.0, { 0, 0, 0, 10, Source::estimated } },
        { "31 high", 100, QRectF(0, 0, 90, 31), 2.0, { 0, 0, 0, 0, Source::none } },
        { "strip of 10 at scale 2", 1000, QRectF(0, 0, 1000, 990), 2.0, { 0, 0, 0, 10, Source::estimated } },
        { "strip of 10 without a scale", 1000, QRectF(0, 0, 1000, 990), std::nullopt, { 0, 0, 0, 10, Source::estimated } },
        { "whole screenshot", 1000, QRectF(0, 0, 1000, 1000), 2.0, { 0, 0, 0, 0, Source::none } },
        { "rounded outwards and cut to the image", 1000, QRectF(-5.5, -3, 1005.7, 992.2), 2.0, { 0, 0, 0, 10, Source::estimated } },
    };
    for (const Case& c : cases) {
        // A flat image of value 90, so no side ever sees a shadow.
        const auto g = uniformBitmap(c.size, c.size, 90);
        EXPECT_EQ(margin(c.frame, g, c.scale), c.expected) << c.name;
    }
}

TEST(MarginTest, aPaintedShadowIsMeasured)
{
    painting::ScreenshotPainter painter(1400, 1000, 3);
    painter.fill(QColor(120, 140, 160));
    painting::WindowStyle style;
    style.shadowReach = 40;
    const QRect frame(300, 250, 700, 450);
    painter.window(frame, style);
    const QImage image = painter.image();

    // margins takes a list of frames and returns one margin per frame, in the same order.
    const auto measured = margins({ QRectF(frame) }, image, std::nullopt);
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].source, Source::measured);
    // The top is left out of the range check: its factor of 0.69 makes it shorter than the others.
    for (double side : { measured[0].left, measured[0].right, measured[0].bottom }) {
        EXPECT_GE(side, 25);
        EXPECT_LE(side, 60);
    }
    EXPECT_LT(measured[0].top, measured[0].bottom) << "shorter above, longer below";

    // With a scale, the measured shadow keeps its source but takes the scale's base of 45.
    EXPECT_EQ(margins({ QRectF(frame) }, image, 2.0)[0], (WindowShadowMargin { 45, 31, 45, 57, Source::measured }));

    painting::ScreenshotPainter plain(1400, 1000, 3);
    plain.fill(QColor(120, 140, 160));
    style.shadowReach = 0;
    plain.window(frame, style);
    // The same window painted without a shadow: every readable side is clear.
    EXPECT_EQ(margins({ QRectF(frame) }, plain.image(), 2.0)[0], (WindowShadowMargin { 0, 0, 0, 0, Source::none }));
}

TEST(MarginTest, tinyImagesAndNoFrames)
{
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    EXPECT_TRUE(margins({}, tiny, 2.0).empty());
    // Frames smaller than 32 pixels still get a margin each, with no shadow.
    EXPECT_EQ(margins({ QRectF(0, 0, 4, 4), QRectF(1, 1, 2, 2) }, tiny, 2.0),
              std::vector<WindowShadowMargin>(2, WindowShadowMargin { 0, 0, 0, 0, Source::none }));
}

} // namespace
