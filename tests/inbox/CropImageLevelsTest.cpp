/*
 * Checks that CropImageLevels keeps the decoded image as it is alongside halved copies and scales
 * a requested area from them to a target size. Also checks that fittedSize fits a shape into a
 * box, keeping its proportions.
 */
#include "inbox/CropImageLevels.h"

#include <QColor>

#include <gtest/gtest.h>

using namespace quillfern;

TEST(CropImageLevels, KeepsTheDecodedImageAndHalvesItDownToASmallSide)
{
    QImage decoded(1920, 1080, QImage::Format_ARGB32);
    decoded.fill(QColor(200, 100, 50, 77));
    const CropImageLevels levels(decoded);
    EXPECT_EQ(levels.full(), decoded) << "the actions crop the image exactly as decoded";
    EXPECT_EQ(levels.full().format(), QImage::Format_ARGB32);
    // The four widths halve in turn: 1920, 960, 480, 240, with heights 1080 to 135.
    EXPECT_EQ(levels.levelCount(), 4) << "1920, 960, 480 and 240 wide: the next would be under 128 high";
    EXPECT_TRUE(CropImageLevels(QImage()).isNull());
}

TEST(CropImageLevels, ScalesAnAreaFromACopyWithEnoughPixels)
{
    // Left half red, right half blue: the copies keep the split.
    QImage decoded(2048, 1024, QImage::Format_RGB32);
    // Red fills the image, then columns from 1024 on turn blue, so the split sits at x = 1024.
    decoded.fill(Qt::red);
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = decoded.width() / 2; x < decoded.width(); ++x)
            decoded.setPixel(x, y, qRgb(0, 0, 255));
    const CropImageLevels levels(decoded);
    struct Case {
        const char* name;
        QRect area;
        QSize target;
        QRgb left;
        QRgb right;
    };
    // The third area's columns 1020 to 1027 straddle the split, so its two ends differ. The last
    // area is cut back to 1024..2048, all blue.
    const Case cases[] = {
        {"whole image, small", {0, 0, 2048, 1024}, {256, 128}, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"right half only", {1024, 0, 1024, 1024}, {100, 100}, qRgb(0, 0, 255), qRgb(0, 0, 255)},
        {"a few pixels scaled up", {1020, 500, 8, 4}, {80, 40}, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"an area reaching past the image is held inside", {1024, 0, 4096, 1024}, {64, 32}, qRgb(0, 0, 255),
         qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        const QImage scaled = levels.scaledArea(c.area, c.target);
        ASSERT_EQ(scaled.size(), c.target) << c.name;
        // The 0xffffff mask compares colour without alpha; x = 1 and width − 2 sample just inside
        // each end of the middle row.
        EXPECT_EQ(scaled.pixel(1, c.target.height() / 2) & 0xffffff, c.left & 0xffffff) << c.name;
        EXPECT_EQ(scaled.pixel(c.target.width() - 2, c.target.height() / 2) & 0xffffff, c.right & 0xffffff) << c.name;
    }
    // An empty target, or an area wholly outside the image, gives a null image.
    EXPECT_TRUE(levels.scaledArea({0, 0, 10, 10}, {}).isNull());
    EXPECT_TRUE(levels.scaledArea({5000, 5000, 10, 10}, {10, 10}).isNull());
}

TEST(CropImageLevels, FitsAShapeInABox)
{
    // The height limits here: 140 / 1080 × 1920 ≈ 248.9, rounded to 249.
    EXPECT_EQ(fittedSize({1920, 1080}, {260, 140}), QSize(249, 140));
    EXPECT_EQ(fittedSize({100, 10}, {260, 140}), QSize(260, 26));
    // The width would be about 0.0014 and is held at 1.
    EXPECT_EQ(fittedSize({1, 100000}, {260, 140}), QSize(1, 140));
    EXPECT_TRUE(fittedSize({0, 10}, {260, 140}).isEmpty());
}
