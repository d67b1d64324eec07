/*
 * Tests how a pixel scale of 1, 2 or 3 is derived from a stored resolution: first as plain
 * arithmetic, then from PNG pHYs chunks and from JPEG JFIF density with an EXIF fallback. Files
 * that are unreadable, cut short or missing give no scale.
 */
#include "imaging/ImageOperations.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace quillfern {
namespace {

using namespace quillfern::testing;
namespace ops = ImageOperations;

TEST(PixelScale, ResolutionArithmetic)
{
    struct Case {
        double dpi;
        std::optional<double> scale;
    };
    // Only 72, 144 and 216 dpi map to a scale, and each accepts values less than one dpi away. So
    // 144.5 and 71.01 pass, 73 and 71 do not, and 288 has no scale at all.
    const Case cases[] = {
        {72, 1.0},   {144, 2.0},  {216, 3.0},  {144.5, 2.0}, {71.01, 1.0}, {143.99, 2.0},
        {73, std::nullopt},   {71, std::nullopt},  {288, std::nullopt}, {100, std::nullopt},
        {36, std::nullopt},   {0, std::nullopt},   {-72, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops::pixelScaleForResolution(c.dpi), c.scale) << c.dpi;
}

class PixelScaleFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Writes the bytes under the given name and reads the scale through the file URL, so the
    // extension can differ from the real content.
    std::optional<double> scaleOf(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return ops::pixelScale(QUrl::fromLocalFile(path));
    }
};

TEST_F(PixelScaleFiles, ReadsThePngHeader)
{
    QImage image = quarteredImage(8, 8);
    image.setDotsPerMeterX(5669); // 143.99 dpi
    image.setDotsPerMeterY(5669);
    const QByteArray png = encoded(image, "png");
    EXPECT_EQ(scaleOf("retina.png", png), 2.0);
    // Qt always writes a pHYs; without one there is no resolution (Qt would report 96 dpi).
    EXPECT_EQ(scaleOf("bare.png", withoutPngChunk(png, "pHYs")), std::nullopt);
    // Unit 0 states only the aspect ratio.
    QByteArray unitless = withoutPngChunk(png, "pHYs");
    const QByteArray phys = pngChunk("pHYs", bigEndian32(5669) + bigEndian32(5669) + QByteArray(1, '\0'));
    // The 8 is the PNG signature and the 25 is the IHDR chunk (4 length, 4 type, 13 data and 4 CRC
    // bytes), so the new pHYs becomes the first chunk after the header.
    unitless.insert(8 + 25, phys); // after IHDR
    EXPECT_EQ(scaleOf("unitless.png", unitless), std::nullopt);
}

TEST_F(PixelScaleFiles, ReadsTheJpegDensityThenExif)
{
    const QByteArray jpeg = encoded(quarteredImage(8, 8), "jpeg");
    EXPECT_EQ(scaleOf("72.jpg", withJfifDensity(jpeg, 1, 72)), 1.0);
    EXPECT_EQ(scaleOf("73.jpg", withJfifDensity(jpeg, 1, 73)), std::nullopt);
    EXPECT_EQ(scaleOf("216.jpg", withJfifDensity(jpeg, 1, 216)), 3.0);
    EXPECT_EQ(scaleOf("cm.jpg", withJfifDensity(jpeg, 2, 57)), 2.0); // 144.78 dpi
    EXPECT_EQ(scaleOf("aspect.jpg", withJfifDensity(jpeg, 0, 1)), std::nullopt);

    // No JFIF density: EXIF XResolution 144/1 in inches.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08\x00\x01", 10);
    tiff += QByteArray("\x01\x1a\x00\x05\x00\x00\x00\x01\x00\x00\x00\x1a", 12); // XResolution at 26
    tiff += QByteArray(4, '\0');
    tiff += bigEndian32(144) + bigEndian32(1);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The JPEG segment length is big-endian and counts its own two bytes, hence the plus 2.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    // Unit 0 leaves the JFIF header with no density, so only the EXIF segment can supply a scale.
    const QByteArray aspectOnly = withJfifDensity(jpeg, 0, 1);
    const QByteArray withExif = aspectOnly.left(20) + segment + payload + aspectOnly.mid(20);
    EXPECT_EQ(scaleOf("exif.jpg", withExif), 2.0);
}

TEST_F(PixelScaleFiles, NotAnImageHasNoScale)
{
    EXPECT_EQ(scaleOf("text.png", "not an image"), std::nullopt);
    EXPECT_EQ(scaleOf("empty.jpg", QByteArray()), std::nullopt);
    // A PNG signature followed by two bytes, cut short before the first chunk is complete.
    EXPECT_EQ(scaleOf("cut.png", QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10)), std::nullopt);
    EXPECT_EQ(ops::pixelScale(QUrl::fromLocalFile(folder.filePath("missing.png"))), std::nullopt);
}

} // namespace
} // namespace quillfern
