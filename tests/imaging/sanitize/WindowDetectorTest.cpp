/*
 * Tests each stage of WindowDetector on synthetic gray bitmaps and Qt images. The stages are the
 * conversion to an 8-bit gray bitmap, edge maps that mark contrast steps, and line positions
 * picked from per-column and per-row edge counts. Candidate frames are built from those lines,
 * then checked for title-bar buttons and thinned by overlap suppression, with an optional platform
 * rectangle detector that breaks ties. Hand-built inputs put each threshold on both sides of its
 * limit, and detect() is run end to end for ordering and low contrast. Enclosure and
 * edge-visibility checks close the file.
 */
#include "imaging/WindowDetector.h"
#include "support/DetectorFixtures.h"
#include "support/DetectorPrinting.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using namespace quillfern;
using namespace quillfern::WindowDetector;
using namespace quillfern::fixtures;

namespace {

// ---- Gray conversion ------------------------------------------------------------------------

TEST(GrayBitmapTest, transparentPixelsReadAsDrawnOntoBlack)
{
    QImage image(9, 9, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 0));
    image.setPixel(1, 0, qRgba(255, 255, 255, 128)); // half-transparent white
    image.setPixel(2, 0, qRgba(255, 255, 255, 255));
    image.setPixel(3, 0, qRgba(0, 0, 255, 128));
    // Fully transparent white reads 0 and half-transparent white 128, as if composited over black.
    // The blue pixel is compared with premultipliedLuma of its premultiplied value.
    const auto gray = grayBitmap(image);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->at(0, 0), 0);
    EXPECT_EQ(gray->at(1, 0), 128);
    EXPECT_EQ(gray->at(2, 0), 255);
    EXPECT_EQ(gray->at(3, 0), premultipliedLuma(qPremultiply(qRgba(0, 0, 255, 128))));
}

TEST(GrayBitmapTest, oneSetOfColoursGivesTheSameBytesInEveryFormat)
{
    const QRgb colours[] = { qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255), qRgba(18, 200, 77, 255),
                             qRgba(255, 255, 255, 0), qRgba(200, 100, 50, 128), qRgba(10, 250, 130, 60) };
    QImage reference(9, 9, QImage::Format_ARGB32);
    reference.fill(qRgba(30, 40, 50, 255));
    for (int i = 0; i < int(std::size(colours)); ++i)
        reference.setPixel(i, 4, colours[i]);
    const auto expected = grayBitmap(reference);
    ASSERT_TRUE(expected);
    // Pure red gives (77*255+128)>>8 = (19635+128)>>8 = 77, a red weight of 77 out of 256 with
    // rounding.
    EXPECT_EQ(expected->at(0, 4), (77 * 255 + 128) >> 8);

    // Alpha-carrying formats, premultiplied or not and at 8 or 16 bits per channel, must all give
    // the bytes of the ARGB32 reading.
    for (QImage::Format format : { QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied,
                                   QImage::Format_RGBA64 }) {
        SCOPED_TRACE(int(format));
        const auto gray = grayBitmap(reference.convertToFormat(format));
        ASSERT_TRUE(gray);
        EXPECT_EQ(gray->bytes, expected->bytes);
    }
    // Formats without alpha: the opaque colours only.
    QImage opaque = reference.convertToFormat(QImage::Format_ARGB32);
    // Columns 4 to 6 hold the three colours with alpha below 255. They are painted back to the
    // background so that formats that drop alpha can be compared.
    for (int x = 4; x < 7; ++x)
        opaque.setPixel(x, 4, qRgba(30, 40, 50, 255));
    const auto opaqueExpected = grayBitmap(opaque);
    for (QImage::Format format : { QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGBX8888 }) {
        SCOPED_TRACE(int(format));
        const auto gray = grayBitmap(opaque.convertToFormat(format));
        ASSERT_TRUE(gray);
        EXPECT_EQ(gray->bytes, opaqueExpected->bytes);
    }
}

TEST(GrayBitmapTest, otherFormatsAreConvertedInStripsToTheSameBytes)
{
    // Taller than one strip of rows, with a transparent band.
    QImage image(130, 150, QImage::Format_ARGB32);
    // Rows 61 to 69 have alpha 0, so (5,65) reads 0 whatever its colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256, (y > 60 && y < 70) ? 0 : 255));
    const auto expected = grayBitmap(image);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->at(5, 65), 0);
    for (QImage::Format format : { QImage::Format_RGBA64, QImage::Format_RGBA8888, QImage::Format_ARGB32_Premultiplied }) {
        // These formats are not read directly; their converted bytes must still match the ARGB32
        // result exactly.
        const auto gray = grayBitmap(image.convertToFormat(format));
        ASSERT_TRUE(gray);
        EXPECT_EQ(gray->bytes, expected->bytes) << int(format);
    }
}

TEST(GrayBitmapTest, smallestReadImageIsNineByNine)
{
    struct Case {
        int width;
        int height;
        bool read;
    };
    // Either side under 9, including an empty image, gives no bitmap.
    for (const Case& c : { Case { 8, 100, false }, Case { 100, 8, false }, Case { 9, 9, true }, Case { 0, 0, false } }) {
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        EXPECT_EQ(grayBitmap(image).has_value(), c.read) << c.width << "x" << c.height;
    }
    // detect() on an image that cannot be read returns no windows.
    QImage narrow(8, 400, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    EXPECT_TRUE(detect(narrow).empty());
}

// ---- Edge maps --------------------------------------------------------------------------------

TEST(EdgeMapsTest, contrastMustExceedTheThreshold)
{
    struct Case {
        int contrast;
        int threshold;
        bool marked;
    };
    // The contrast must be strictly greater than the threshold. Equal values (16/16, 8/8) leave
    // the pixel unmarked, and one more (17/16, 9/8) marks it.
    for (const Case& c : { Case { 16, 16, false }, Case { 16, 8, true }, Case { 17, 16, true }, Case { 8, 8, false }, Case { 9, 8, true } }) {
        GrayBitmap g = uniformBitmap(12, 12, 100);
        // Columns 6 to 11 and rows 6 to 11 are lighter, so the step lies between 5 and 6 in both
        // directions.
        fillRect(g, 6, 0, 6, 12, std::uint8_t(100 + c.contrast)); // step between columns 5 and 6
        fillRect(g, 0, 6, 12, 6, std::uint8_t(100 + c.contrast));
        const EdgeMaps maps = edgeMaps(g, c.threshold);
        // At (5,3) the neighbours at columns 4 and 6 differ by the contrast. The horizontal map is
        // read at column 3, row 5, where the rows above and below differ.
        const std::size_t at = std::size_t(3) * 12 + 5; // (5, 3): neighbours 4 and 6 differ
        EXPECT_EQ(maps.verticalEdges[at], c.marked ? 1 : 0) << c.contrast << " at " << c.threshold;
        EXPECT_EQ(maps.horizontalEdges[std::size_t(5) * 12 + 3], c.marked ? 1 : 0);
    }
}

TEST(EdgeMapsTest, aOnePixelLineMarksItsNeighboursNotItself)
{
    GrayBitmap g = uniformBitmap(20, 10, 230);
    fillRect(g, 8, 0, 1, 10, 20);
    const EdgeMaps maps = edgeMaps(g, 16);
    // Columns 7 and 9 each have the dark column 8 as one neighbour, so they are marked on rows 1
    // to 8, giving 8 each. Column 8's own neighbours are both 230, so it is not marked.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(maps.columnCounts[std::size_t(x)], (x == 7 || x == 9) ? 8 : 0) << "column " << x;
    // Outermost rows are never marked.
    EXPECT_EQ(maps.verticalEdges[7], 0);
    EXPECT_EQ(maps.verticalEdges[std::size_t(9) * 20 + 7], 0);
    // Nothing changes down a column, so no horizontal edge is marked anywhere.
    EXPECT_EQ(std::accumulate(maps.rowCounts.begin(), maps.rowCounts.end(), 0), 0);
}

// ---- Line positions -----------------------------------------------------------------------

TEST(LinePositionsTest, peaksThresholdSpacingAndBorders)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> peaks; // position, count
        int extent;
        std::vector<int> expected;
    };
    // The count threshold scales with extent, 4% in both cases (40 of 1000, 72 of 1800), and a
    // count equal to it is kept. Peaks 5 apart merge, with the higher one or the left one on a
    // tie, while peaks 6 apart both stay. Positions 0 to 2 and n−3 to n−1 are never lines.
    const int n = 200;
    const std::vector<Case> cases {
        { "5 apart: the higher one", { { 50, 80 }, { 55, 90 } }, 1000, { 55 } },
        { "5 apart, equal: the left one", { { 50, 80 }, { 55, 80 } }, 1000, { 50 } },
        { "6 apart: both", { { 50, 80 }, { 56, 90 } }, 1000, { 50, 56 } },
        { "borders never", { { 0, 90 }, { 1, 90 }, { 2, 90 }, { 197, 90 }, { 198, 90 }, { 199, 90 } }, 1000, {} },
        { "first and last inner positions", { { 3, 90 }, { 196, 90 } }, 1000, { 3, 196 } },
        { "threshold 72 at 1800", { { 40, 71 }, { 80, 72 } }, 1800, { 80 } },
        { "threshold 40 at 1000", { { 40, 39 }, { 80, 40 } }, 1000, { 80 } },
    };
    for (const Case& c : cases) {
        std::vector<int> counts(n, 0);
        for (const auto& [position, count] : c.peaks)
            counts[std::size_t(position)] = count;
        EXPECT_EQ(linePositions(counts, c.extent, n), c.expected) << c.name;
    }
}

TEST(LinePositionsTest, aFlatTopGivesOneLineAtItsLeftEnd)
{
    std::vector<int> counts(100, 0);
    // Three equal neighbouring counts form one peak, reported at its leftmost position.
    counts[40] = counts[41] = counts[42] = 50;
    EXPECT_EQ(linePositions(counts, 1000, 100), std::vector<int>({ 40 }));
}

TEST(LinePositionsTest, keepsTheStrongest56)
{
    std::vector<int> counts(1000, 0);
    // Seventy peaks with counts 100 to 169 at positions 10, 20, … 700. Only i = 14 … 69 survive,
    // returned in position order, not strength order.
    for (int i = 0; i < 70; ++i)
        counts[std::size_t(10 + i * 10)] = 100 + i; // the last 56 are the strongest
    std::vector<int> expected;
    for (int i = 14; i < 70; ++i)
        expected.push_back(10 + i * 10);
    EXPECT_EQ(linePositions(counts, 1000, 1000), expected);
}

// ---- Candidates ---------------------------------------------------------------------------

// A filled box on a plain background: its edges become lines one column (row) before the box and
// at its last column (row), so the candidate has the box's width and height.
std::vector<Candidate> candidatesOfBox(int width, int height, int boxWidth, int boxHeight)
{
    // Background 200 against box 60 is a contrast of 140, far above threshold 16.
    GrayBitmap g = uniformBitmap(width, height, 200);
    fillRect(g, 40, 40, boxWidth, boxHeight, 60);
    return findCandidates(width, height, edgeMaps(g, 16));
}

TEST(FindCandidatesTest, minimumSizesAndAspect)
{
    struct Case {
        int width;
        int height;
        int boxWidth;
        int boxHeight;
        bool found;
    };
    // At 1000x800 a box needs at least 120 by 100, and 1440x1199 uses the same limits. At
    // 2880x1800 it needs 240 by 150. The 600x100 and 120x600 boxes try the aspect limits: 600/100
    // = 6 and 120/600 = 0.2 are rejected, while 599/100 and 121/600 pass.
    const Case cases[] = {
        { 1000, 800, 110, 130, false }, { 1000, 800, 130, 130, true },  { 1000, 800, 119, 130, false },
        { 1000, 800, 120, 130, true },  { 1000, 800, 130, 99, false },  { 1000, 800, 130, 100, true },
        { 2880, 1800, 239, 150, false }, { 2880, 1800, 240, 150, true }, { 2880, 1800, 240, 149, false },
        { 1440, 1199, 119, 120, false }, { 1440, 1199, 120, 99, false }, { 1440, 1199, 120, 100, true },
        { 1000, 800, 600, 100, false },  { 1000, 800, 599, 100, true },  { 1000, 700, 120, 600, false },
        { 1000, 700, 121, 600, true },
    };
    for (const Case& c : cases) {
        const auto found = candidatesOfBox(c.width, c.height, c.boxWidth, c.boxHeight);
        ASSERT_EQ(found.size(), c.found ? 1u : 0u) << c.width << "x" << c.height << " box " << c.boxWidth << "x" << c.boxHeight;
        if (c.found) {
            // Support is in the order left, right, top, bottom, as a share of the side's length. A
            // 130-high box gives 129/130 on its left and right sides.
            EXPECT_EQ(found[0].frame, QRectF(39, 39, c.boxWidth, c.boxHeight));
            // The corner rows of a filled box carry no edge across the side.
            EXPECT_EQ(found[0].support, (std::array<double, 4> { double(c.boxHeight - 1) / c.boxHeight, double(c.boxHeight - 1) / c.boxHeight,
                                                                   double(c.boxWidth - 1) / c.boxWidth, double(c.boxWidth - 1) / c.boxWidth }));
            EXPECT_FALSE(found[0].hasTitleBarButtons);
            EXPECT_FALSE(found[0].matchesVisionRectangle);
        }
    }
}

// Edge maps in which exactly the first supported pixels of each side of (100, 100, 200, 200) are marked.
EdgeMaps mapsWithSupports(int left, int right, int top, int bottom)
{
    // Vertical lines are at columns 100 and 300 and horizontal lines at rows 100 and 300, each 200
    // long. Each side's support is its marked run over 200.
    const int size = 400;
    EdgeMaps maps;
    maps.width = maps.height = size;
    maps.verticalEdges.assign(std::size_t(size) * size, 0);
    maps.horizontalEdges.assign(std::size_t(size) * size, 0);
    maps.columnCounts.assign(size, 0);
    maps.rowCounts.assign(size, 0);
    // Each mark also bumps its column count, so the lines are found just as from a real edge map.
    const auto vertical = [&](int x, int rows) {
        for (int r = 100; r < 100 + rows; ++r) {
            maps.verticalEdges[std::size_t(r) * size + std::size_t(x)] = 1;
            ++maps.columnCounts[std::size_t(x)];
        }
    };
    const auto horizontal = [&](int y, int columns) {
        for (int c = 100; c < 100 + columns; ++c) {
            maps.horizontalEdges[std::size_t(y) * size + std::size_t(c)] = 1;
            ++maps.rowCounts[std::size_t(y)];
        }
    };
    vertical(100, left);
    vertical(300, right);
    horizontal(100, top);
    horizontal(300, bottom);
    return maps;
}

TEST(FindCandidatesTest, threeStrongSidesAndNoWeakOne)
{
    struct Case {
        double left, right, top, bottom;
        bool accepted;
    };
    // A candidate is accepted when at least three sides reach 0.75 and none falls below 0.35. One
    // side at 0.74 passes if the other three are strong. Two sides at 0.74, or any side at 0.34,
    // reject it.
    const Case cases[] = {
        { 1.0, 1.0, 0.75, 0.35, true },
        { 1.0, 1.0, 0.74, 1.0, true },
        { 1.0, 0.74, 0.74, 1.0, false },
        { 1.0, 1.0, 1.0, 0.34, false },
    };
    for (const Case& c : cases) {
        const EdgeMaps maps = mapsWithSupports(int(c.left * 200), int(c.right * 200), int(c.top * 200), int(c.bottom * 200));
        const auto found = findCandidates(400, 400, maps);
        ASSERT_EQ(found.size(), c.accepted ? 1u : 0u) << c.left << " " << c.right << " " << c.top << " " << c.bottom;
        if (c.accepted) {
            // Support comes back as the fraction fed in, e.g. 150 of 200 rows for 0.75.
            EXPECT_EQ(found[0].support, (std::array<double, 4> { c.left, c.right, c.top, c.bottom }));
        }
    }
}

TEST(FindCandidatesTest, supportPrefixesCountRowsWithAnEdgeWithinTwoPixels)
{
    EdgeMaps maps = mapsWithSupports(0, 0, 0, 0);
    // Marks at distance 2 count, at distance 3 they do not; column 0 lies outside the band's limits.
    maps.verticalEdges[std::size_t(10) * 400 + 102] = 1;
    maps.verticalEdges[std::size_t(11) * 400 + 97] = 1;
    maps.verticalEdges[std::size_t(12) * 400 + 98] = 1;
    // The prefix for the line at column 100 has height + 1 entries, so any row range can be
    // counted by subtraction.
    const std::vector<int> prefix = verticalSupportPrefix(100, maps.verticalEdges, 400, 400);
    ASSERT_EQ(prefix.size(), 401u);
    // prefix[r] counts the qualifying rows before r. Row 10 (distance 2) counts, row 11 (distance
    // 3) does not, and row 12 (distance 2) does, giving 0, 1, 1, 2.
    EXPECT_EQ(prefix[10], 0);
    EXPECT_EQ(prefix[11], 1);
    EXPECT_EQ(prefix[12], 1);
    EXPECT_EQ(prefix[13], 2);
    EXPECT_EQ(prefix[400], 2);
    maps.horizontalEdges[std::size_t(396) * 400 + 5] = 1; // the band of row 399 is rows 397 and 398
    EXPECT_EQ(horizontalSupportPrefix(399, maps.horizontalEdges, 400, 400)[400], 0);
    // For the line at row 398 the band reaches back to row 396, so that mark now counts.
    EXPECT_EQ(horizontalSupportPrefix(398, maps.horizontalEdges, 400, 400)[400], 1);
}

TEST(DetectTest, uniformImagesHaveNoWindows)
{
    // Flat black, mid-gray and white images have no edges and so no detections.
    for (int value : { 0, 128, 255 }) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(qRgb(value, value, value));
        EXPECT_TRUE(detect(image).empty());
    }
}

TEST(DetectTest, lowContrastNeedsTheSecondRound)
{
    GrayBitmap g = uniformBitmap(800, 600, 200);
    fillRect(g, 200, 150, 300, 200, 212); // contrast 12: above 8, not above 16
    // The window must be found whole (isFullyDrawn), at 199,149, one pixel before its fill, with
    // the fill's size.
    const auto detections = detect(imageOf(g));
    ASSERT_EQ(detections.size(), 1u);
    EXPECT_EQ(detections[0].frame, QRectF(199, 149, 300, 200));
    EXPECT_TRUE(detections[0].isFullyDrawn);
}

// ---- Title-bar buttons --------------------------------------------------------------------

struct ButtonRow {
    std::array<int, 3> diameters { 12, 12, 12 };
    std::array<int, 2> gaps { 20, 20 }; // centre to centre
    // left is the first button's centre column; top is where the largest disc's box starts.
    int left = 20;
    int top = 10;
};

GrayBitmap titleBar(int width, int height, const ButtonRow& row)
{
    GrayBitmap g = uniformBitmap(width, height, 255);
    int centre = row.left; // centre of the first button's box, in half pixels doubled below
    for (std::size_t i = 0; i < 3; ++i) {
        const int d = row.diameters[i];
        const int largest = *std::max_element(row.diameters.begin(), row.diameters.end());
        // A smaller disc moves down by half the size difference so that all three share a vertical
        // centre. Each disc's box starts d/2 left of its centre.
        disc(g, centre - d / 2, row.top + (largest - d) / 2, d, 200);
        if (i < 2)
            centre += row.gaps[i];
    }
    return g;
}

TEST(TitleBarButtonsTest, threeEvenCirclesOfOneSize)
{
    struct Case {
        const char* name;
        ButtonRow row;
        bool found;
    };
    // A gap ratio of 25/20 = 1.25 passes and 27/20 = 1.35 fails. Diameters 16/12 ≈ 1.33 also fail,
    // so both spacing and size must be nearly even.
    const Case cases[] = {
        { "12 px, gaps 20 and 20", { { 12, 12, 12 }, { 20, 20 } }, true },
        { "gaps 20 and 27 (ratio 1.35)", { { 12, 12, 12 }, { 20, 27 } }, false },
        { "12, 12 and 16 px (ratio 1.33)", { { 12, 12, 16 }, { 20, 20 } }, false },
        { "gaps 20 and 25 (ratio 1.25)", { { 12, 12, 12 }, { 20, 25 } }, true },
    };
    for (const Case& c : cases) {
        const GrayBitmap g = titleBar(400, 300, c.row);
        // The frame is the whole bitmap, so the buttons near its top-left corner lie in the region
        // that is read.
        EXPECT_EQ(detectTitleBarButtons(QRectF(0, 0, 400, 300), g), c.found) << c.name;
    }
}

TEST(TitleBarButtonsTest, candidatesNarrowerThan122AreNeverChecked)
{
    const GrayBitmap g = titleBar(400, 300, ButtonRow { .left = 12 }); // inside the 61 columns of a 122-wide candidate
    // Below 122 columns the check returns false even though the buttons are there.
    EXPECT_FALSE(detectTitleBarButtons(QRectF(0, 0, 121, 300), g));
    EXPECT_TRUE(detectTitleBarButtons(QRectF(0, 0, 122, 300), g));
}

TEST(TitleBarButtonsTest, regionSize)
{
    struct Case {
        const char* name;
        QRectF frame;
        ButtonRow row;
        bool found;
    };
    // A 300-high candidate reads 100 rows, a 600-high one 170 rows, a 1000-wide one 320 columns.
    const Case cases[] = {
        { "300 high, last row 99", QRectF(0, 0, 400, 300), { .left = 20, .top = 88 }, true },
        { "300 high, from row 100", QRectF(0, 0, 400, 300), { .left = 20, .top = 100 }, false },
        { "600 high, last row 169", QRectF(0, 0, 400, 600), { .left = 20, .top = 158 }, true },
        { "600 high, from row 170", QRectF(0, 0, 400, 600), { .left = 20, .top = 170 }, false },
        { "1000 wide, last column 319", QRectF(0, 0, 1000, 300), { .left = 274, .top = 10 }, true },
        { "1000 wide, third from column 320", QRectF(0, 0, 1000, 300), { .left = 286, .top = 10 }, false },
    };
    // With 12-pixel discs, top 88 ends on row 99 and top 158 on row 169. Left 274 puts the third
    // disc on columns 308 to 319, and left 286 puts it on 320 to 331.
    for (const Case& c : cases) {
        const GrayBitmap g = titleBar(1100, 700, c.row);
        EXPECT_EQ(detectTitleBarButtons(c.frame, g), c.found) << c.name;
    }
}

// Three blobs of exactly `count` pixels in an s-by-s box each (corners removed), s + 12 apart.
GrayBitmap blobRow(int s, int count, int width, int height)
{
    GrayBitmap g = uniformBitmap(width, height, 255);
    for (int b = 0; b < 3; ++b) {
        const int left = 20 + b * (s + 12);
        fillRect(g, left, 10, s, s, 100);
        int toRemove = s * s - count;
        // Remove pixels from the four corners along growing diagonals, keeping the box's extent.
        for (int d = 0; toRemove > 0 && d < s / 2; ++d)
            for (int i = 0; i <= d && toRemove > 0; ++i)
                for (const auto& [cx, cy] : { std::pair { i, d - i }, std::pair { s - 1 - i, d - i }, std::pair { i, s - 1 - (d - i) },
                                              std::pair { s - 1 - i, s - 1 - (d - i) } })
                    if (toRemove > 0 && g.at(left + cx, 10 + cy) != 255) {
                        set(g, left + cx, 10 + cy, 255);
                        --toRemove;
                    }
    }
    return g;
}

TEST(TitleBarButtonsTest, blobSizeLimits)
{
    struct Case {
        int box;
        int count;
        bool found;
    };
    // Blobs of 40 and 6000 pixels pass, while 39 and 6001 fail. The 7-pixel boxes lose 10 or 9
    // corner pixels, and the 88-pixel boxes 1744 or 1743 of their 7744.
    for (const Case& c : { Case { 7, 39, false }, Case { 7, 40, true }, Case { 88, 6000, true }, Case { 88, 6001, false } }) {
        const GrayBitmap g = blobRow(c.box, c.count, 700, 700);
        EXPECT_EQ(detectTitleBarButtons(QRectF(0, 0, 680, 600), g), c.found) << c.count << " pixels";
    }
}

TEST(TitleBarButtonsTest, buttonShapeBounds)
{
    struct Case {
        Blob blob;
        bool shaped;
    };
    const Case cases[] = {
        { { 0, 0, 9, 9, 79 }, true },    // a disc fills about 0.79 of its box
        { { 0, 0, 9, 9, 55 }, true },    // fill 0.55 included
        { { 0, 0, 9, 9, 54 }, false },
        { { 0, 0, 9, 9, 96 }, true },    // fill 0.96 included
        { { 0, 0, 9, 9, 97 }, false },
        { { 0, 0, 6, 9, 50 }, true },    // aspect 0.7 included
        { { 0, 0, 5, 9, 45 }, false },   // aspect 0.6
        { { 0, 0, 28, 19, 450 }, true }, // aspect 1.45 included
        { { 0, 0, 29, 19, 450 }, false },
    };
    // The fills and aspects in the case comments take the last two fields as inclusive ends. So
    // {0,0,9,9,79} is 10 by 10 with fill 0.79, and {0,0,28,19} is 29 by 20, aspect 1.45.
    for (const Case& c : cases)
        EXPECT_EQ(c.blob.isButtonShaped(), c.shaped) << c.blob.width() << "x" << c.blob.height() << " " << c.blob.count;
}

// ---- Order, suppression and the rectangle detector ----------------------------------------

Candidate candidate(QRectF frame, std::array<double, 4> support = { 1, 1, 1, 1 })
{
    // Support defaults to full on every side, so only the frames decide unless a test sets it.
    Candidate c;
    c.frame = frame;
    c.support = support;
    return c;
}

TEST(SuppressOverlapsTest, largeOverlapIsAboveOnePartIn0_45)
{
    struct Case {
        int shift;
        std::size_t kept;
    };
    // 290-high frames shifted by 110 overlap by 180/400 = exactly 0.45; by 109, a little more.
    for (const Case& c : { Case { 110, 2 }, Case { 109, 1 }, Case { 111, 2 } }) {
        // An overlap of exactly 0.45 (shift 110) keeps both, so the limit is strict. Shift 109
        // shares 181 of 399 rows and keeps one.
        const auto kept = suppressOverlaps({ candidate({ 0, 0, 200, 290 }), candidate({ 0, double(c.shift), 200, 290 }) });
        EXPECT_EQ(kept.size(), c.kept) << "shift " << c.shift;
    }
}

TEST(SuppressOverlapsTest, aContainingCandidateReplacesOnlyWhenEverySideIsStrong)
{
    struct Case {
        std::array<double, 4> outerSupport;
        bool replaces;
    };
    // The outer frame (0,0,120,115) contains the inner one. With every side at 0.75 it takes the
    // inner frame's slot; with one side at 0.74 it is dropped and the inner frame stays.
    for (const Case& c : { Case { { 0.75, 0.75, 0.75, 0.75 }, true }, Case { { 1, 1, 1, 0.74 }, false } }) {
        const Candidate inner = candidate({ 10, 10, 100, 100 });
        const Candidate outer = candidate({ 0, 0, 120, 115 }, c.outerSupport);
        const Candidate apart = candidate({ 500, 500, 100, 100 });
        // apart comes first, so the test can see that a replacement keeps the second position.
        const auto kept = suppressOverlaps({ apart, inner, outer });
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].frame, apart.frame);
        EXPECT_EQ(kept[1].frame, c.replaces ? outer.frame : inner.frame) << "keeps its place in the kept list";
    }
}

TEST(SuppressOverlapsTest, theFirstKeptOverlapDecides)
{
    // The third overlaps both kept ones largely and contains only the second; the earlier kept
    // one decides, so it is dropped instead of replacing the second.
    const auto kept = suppressOverlaps({ candidate({ 0, 0, 100, 100 }), candidate({ 60, 0, 100, 100 }),
                                         candidate({ 20, 0, 140, 100 }) });
    // The third frame shares 0.5 of the union with the first and about 0.71 with the second.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].frame, QRectF(0, 0, 100, 100));
    EXPECT_EQ(kept[1].frame, QRectF(60, 0, 100, 100));
}

// Two perfectly drawn outlines A and B that overlap by more than 0.45 without containing each other:
// they score exactly the same, and every other candidate between their lines scores lower.
struct TiedOutlines {
    // White background, so the black outlines give the strongest possible edges.
    GrayBitmap gray = uniformBitmap(700, 600, 255);
    // A 1-pixel outline's lines lie just outside it.
    QRectF a { 99, 99, 302, 302 };
    QRectF b { 201, 105, 302, 302 };
    TiedOutlines()
    {
        // Outline drawn at 100,100 and 301 wide; its frame a starts one pixel before, at 99, and
        // is 302 wide.
        outline(gray, 100, 100, 301, 301, 0);
        // Shifted by 102 and 6, the frames share 200 by 296 pixels, about 0.48 of their union.
        // Neither contains the other.
        outline(gray, 202, 106, 301, 301, 0);
    }
};

class FakeRectangles final : public RectangleDetector {
public:
    std::vector<QRectF> boxes;
    bool fails = false;
    mutable int calls = 0;
    // Counts calls and checks the fixed request detect() sends (30 observations, minimum aspect
    // 0.1). When fails is set it throws, like an unavailable detector.
    std::vector<QRectF> detectRectangles(const QImage&, const Request& request) const override
    {
        ++calls;
        EXPECT_EQ(request.maximumObservations, 30);
        EXPECT_EQ(request.minimumAspectRatio, 0.1);
        if (fails)
            throw std::runtime_error("no detector");
        return boxes;
    }
};

QRectF normalizedBox(const QRectF& r, double width, double height)
{
    // Converts a top-left pixel rect into normalized units with a bottom-left origin, so y becomes
    // 1 − bottom / height.
    return QRectF(r.x() / width, 1.0 - (r.y() + r.height()) / height, r.width() / width, r.height() / height);
}

TEST(DetectTest, aPlatformRectangleBreaksAnExactTie)
{
    const TiedOutlines scene;
    const QImage image = imageOf(scene.gray);

    const auto live = detect(image);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live[0].frame, scene.a) << "without a match the earlier candidate stays first";

    FakeRectangles matchingB;
    // A box within a few pixels of b marks b as matching, which must move b ahead of a.
    matchingB.boxes = { normalizedBox(scene.b.adjusted(3, -2, 5, 1), 700, 600) };
    const auto withMatch = detect(image, matchingB);
    ASSERT_FALSE(withMatch.empty());
    EXPECT_EQ(withMatch[0].frame, scene.b);
    EXPECT_EQ(matchingB.calls, 1);

    FakeRectangles tooFar;
    tooFar.boxes = { normalizedBox(scene.b.adjusted(15, 0, 15, 0), 700, 600) }; // 0.02 x 700 = 14
    // Both x edges move 15 pixels, beyond 0.02 of 700 = 14, so there is no match and the result
    // equals the run without a detector.
    EXPECT_EQ(detect(image, tooFar), live);
}

TEST(DetectTest, aFailingRectangleDetectorStillGivesDetections)
{
    const TiedOutlines scene;
    const QImage image = imageOf(scene.gray);
    FakeRectangles failing;
    failing.fails = true;
    // A throwing detector yields no rectangles, and detect() gives the same result as without one.
    EXPECT_TRUE(visionRectangles(image, failing).empty());
    const auto detections = detect(image, failing);
    EXPECT_FALSE(detections.empty());
    EXPECT_EQ(detections, detect(image));
}

TEST(DetectTest, platformRectanglesAreTurnedIntoTopLeftPixels)
{
    FakeRectangles boxes;
    // On 400x200, (0.25, 0.5, 0.5, 0.25) gives x = 100 and width 200. Height is 50, and top is (1
    // − 0.5 − 0.25) × 200 = 50.
    boxes.boxes = { QRectF(0.25, 0.5, 0.5, 0.25) };
    QImage image(400, 200, QImage::Format_RGB32);
    const auto rects = visionRectangles(image, boxes);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], QRectF(100, 50, 200, 50));
}

TEST(DetectTest, equalAreasKeepTheirKeptOrder)
{
    // Two equal boxes; the right one is drawn whole and the left one with a gap, so the right one
    // scores higher and comes first in the kept list, and stays first among equal areas.
    GrayBitmap g = uniformBitmap(1100, 500, 255);
    outline(g, 100, 100, 301, 201, 0);
    // Clearing 20 rows of the left box's left line lowers that side's support.
    fillRect(g, 100, 150, 1, 20, 255);
    outline(g, 700, 100, 301, 201, 0);
    const auto detections = detect(imageOf(g));
    ASSERT_EQ(detections.size(), 2u);
    EXPECT_EQ(detections[0].frame, QRectF(699, 99, 302, 202));
    EXPECT_EQ(detections[1].frame, QRectF(99, 99, 302, 202));
}

TEST(DetectTest, largestFirst)
{
    GrayBitmap g = uniformBitmap(900, 600, 255);
    outline(g, 50, 50, 201, 151, 0);
    outline(g, 400, 100, 401, 401, 0);
    const auto detections = detect(imageOf(g));
    ASSERT_EQ(detections.size(), 2u);
    // Ordered by area: the 402x402 frame comes before the 202x152 one, though the smaller frame
    // lies further up and left.
    EXPECT_EQ(detections[0].frame, QRectF(399, 99, 402, 402));
    EXPECT_EQ(detections[1].frame, QRectF(49, 49, 202, 152));
}

// ---- Edge visibility ----------------------------------------------------------------------

// Detected frames come from lines at least 6 pixels apart, so a painted screenshot never shows a
// window sticking out of another by 1 to 5 pixels: the boundary is tried on the rule itself.
TEST(EnclosedTest, insideOrStickingOutByAtMostFourPixels)
{
    const QRectF outer(100, 100, 400, 300); // columns 100 … 500, rows 100 … 400
    struct Case {
        const char* name;
        QRectF frame;
        std::vector<QRectF> others;
        bool enclosed;
    };
    // A frame is enclosed when another frame holds it to within 4 pixels on every side; 5 pixels
    // on any side is too many. An identical frame does not enclose it, and any of several others
    // can.
    const Case cases[] = {
        { "well inside", QRectF(200, 150, 100, 100), { outer }, true },
        { "sharing two sides", QRectF(300, 100, 200, 150), { outer }, true },
        { "4 out on the left", QRectF(96, 150, 100, 100), { outer }, true },
        { "5 out on the left", QRectF(95, 150, 100, 100), { outer }, false },
        { "4 out at the top", QRectF(200, 96, 100, 100), { outer }, true },
        { "5 out at the top", QRectF(200, 95, 100, 100), { outer }, false },
        { "4 out on the right", QRectF(404, 150, 100, 100), { outer }, true },
        { "5 out on the right", QRectF(405, 150, 100, 100), { outer }, false },
        { "4 out at the bottom", QRectF(200, 304, 100, 100), { outer }, true },
        { "5 out at the bottom", QRectF(200, 305, 100, 100), { outer }, false },
        { "4 out on every side", QRectF(96, 96, 408, 308), { outer }, true },
        { "only itself", outer, { outer }, false },
        { "inside the second of two", QRectF(610, 120, 50, 50), { outer, QRectF(600, 100, 100, 100) }, true },
        { "beside it", QRectF(520, 150, 100, 100), { outer }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isEnclosed(c.frame, c.others), c.enclosed) << c.name;
}

TEST(EdgeVisibilityTest, runsOfSixteenOrMoreInsideTheShrunkFrame)
{
    GrayBitmap g = uniformBitmap(400, 400, 255);
    // A's left edge runs at column 150 inside B; rows 100..139 are drawn (40 rows), then a gap,
    // then 15 rows (too short to count).
    fillRect(g, 151, 100, 1, 40, 0);
    fillRect(g, 151, 160, 1, 15, 0);
    // The dark column 151 marks columns 150 and 152, so A's left edge at x = 150 carries the drawn
    // runs.
    const EdgeMaps maps = edgeMaps(g, 16);
    const QRectF a(150, 100, 300, 300); // left edge x = 150; right and bottom edges outside B
    const QRectF b(50, 50, 200, 300);   // inner: 58 … 242 by 58 … 342
    // A's left edge lies inside B's shrunk frame on rows 100 to 341, and its top edge on columns
    // 150 to 241. Its right and bottom edges fall outside.
    const auto visibility = edgeVisibility(a, b, maps);
    ASSERT_TRUE(visibility);
    // Rows 100 … 341 of A's left edge lie inside; the top edge (row 100) runs from 150 to 241.
    const double total = 242 + 92;
    // Only the 40-row run counts, over 242 + 92 = 334 edge pixels of A inside B.
    EXPECT_DOUBLE_EQ(*visibility, 40 / total);

    // A 16-wide B shrinks to nothing, and a frame wholly outside B leaves nothing to measure; both
    // give no value.
    EXPECT_FALSE(edgeVisibility(a, QRectF(0, 0, 16, 400), maps)) << "B too small once shrunk";
    EXPECT_FALSE(edgeVisibility(QRectF(300, 300, 50, 50), b, maps)) << "nothing of A inside B";
}

} // namespace
