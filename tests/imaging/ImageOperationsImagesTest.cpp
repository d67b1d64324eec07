/*
 * Tests the pixel-level image operations: rounding a fractional rectangle outward to whole pixels,
 * cropping with that rounding and refusing rectangles that are not a real crop, encoding to PNG
 * and JPEG and loading back, applying the EXIF orientation on load, refusing empty, damaged or
 * oversized files with OperationError::unreadable, and logging one line when a file is refused for
 * its size. Images come from fixture helpers, and files are written into a QTemporaryDir owned by
 * the fixture.
 */
#include "imaging/ImageOperations.h"
#include "platform/ImageFileChecks.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfern {
namespace {

using namespace quillfern::testing;
namespace ops = ImageOperations;

// Non-finite coordinates and sizes that crop must refuse.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ImageOperationsRounding, RoundsOutwardsToWholePixels)
{
    struct Case {
        QRectF input;
        QRectF expected;
    };
    // The left and top edges floor and the right and bottom edges ceil: (0.5, 0.5, 10, 10) spans
    // 0.5 to 10.5 and becomes (0, 0, 11, 11); (-1.5, -0.5, 1, 1) spans -1.5 to -0.5 across, giving
    // -2 to 0, and -0.5 to 0.5 down, giving -1 to 1, so the result is 2 by 2.
    const Case cases[] = {
        {QRectF(0.5, 0.5, 10, 10), QRectF(0, 0, 11, 11)},
        {QRectF(2, 3, 4, 5), QRectF(2, 3, 4, 5)},
        {QRectF(0.1, 0.9, 0.2, 0.05), QRectF(0, 0, 1, 1)},
        {QRectF(-1.5, -0.5, 1, 1), QRectF(-2, -1, 2, 2)},
        {QRectF(10, 10, -4.5, -2.5), QRectF(5, 7, 5, 3)}, // standardized first
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops::roundedOutward(c.input), c.expected) << c.input.x() << "," << c.input.y();
}

TEST(ImageOperationsCrop, CutsTheRoundedRectangle)
{
    const QImage image = quarteredImage(40, 20);
    const QImage whole = ops::crop(image, QRectF(0, 0, 40, 20));
    EXPECT_EQ(whole, image);

    const QImage cut = ops::crop(image, QRectF(0.5, 0.5, 10, 10));
    EXPECT_EQ(cut.size(), QSize(11, 11));
    EXPECT_EQ(cut, image.copy(0, 0, 11, 11));

    // The last pixel of the 40 by 20 image is in the blue quarter, so a 1 by 1 crop at (39, 19) is
    // still allowed.
    const QImage onePixel = ops::crop(image, QRectF(39, 19, 1, 1));
    EXPECT_EQ(onePixel.pixelColor(0, 0), QColor(0, 0, 255));

    const QImage flipped = ops::crop(image, QRectF(30, 15, -10, -5)); // standardized
    EXPECT_EQ(flipped, image.copy(20, 10, 10, 5));
}

TEST(ImageOperationsCrop, RefusesRectanglesThatAreNotACrop)
{
    const QImage image = quarteredImage(40, 20);
    // Sizes under one pixel are refused even though they would round up to one, and so are
    // non-finite values, rectangles that reach outside the image by any fraction, and values so
    // large that their sum overflows.
    const QRectF cases[] = {
        QRectF(0, 0, 0.5, 10),
        QRectF(0, 0, 10, 0.99),
        QRectF(0, 0, 0, 0),
        QRectF(kInf, 0, 10, 10),
        QRectF(0, kNaN, 10, 10),
        QRectF(0, 0, kNaN, 10),
        QRectF(0, 0, 10, kInf),
        QRectF(0, 0, 40.5, 20),  // sticks out by part of a pixel
        QRectF(-0.5, 0, 10, 10),
        QRectF(35, 15, 10, 10),
        QRectF(100, 100, 5, 5),
        QRectF(1e300, 0, 1e300, 1),
    };
    for (const QRectF& rect : cases) {
        try {
            ops::crop(image, rect);
            ADD_FAILURE() << "no error for " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
        } catch (OperationError error) {
            EXPECT_EQ(error, OperationError::invalidCrop);
        }
    }
}

class ImageOperationsFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path(const QString& name) const { return folder.filePath(name); }
    // Uses EXPECT_TRUE because gtest's ASSERT macros can only be used in functions that return
    // void.
    QUrl write(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(writeFile(path(name), bytes));
        return QUrl::fromLocalFile(path(name));
    }
};

TEST_F(ImageOperationsFiles, PngRoundTripKeepsPixelsAndAlpha)
{
    const QImage image = quarteredImage(30, 16, true);
    const QByteArray png = ops::encode(image, QStringLiteral("image/png"));
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage loaded = ops::loadImage(write("a.png", png));
    ASSERT_TRUE(loaded.hasAlphaChannel());
    // The loaded image is converted to ARGB32 first, because the decoder may choose a different
    // pixel format with the same pixels.
    EXPECT_EQ(loaded.convertToFormat(QImage::Format_ARGB32), image);
}

TEST_F(ImageOperationsFiles, JpegRoundTripKeepsSizeAndColours)
{
    const QImage image = quarteredImage(64, 32);
    const QByteArray jpeg = ops::encode(image, QStringLiteral("image/jpeg"));
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QImage loaded = ops::loadImage(write("a.jpg", jpeg));
    EXPECT_EQ(loaded.size(), QSize(64, 32));
    const QColor topLeft = loaded.pixelColor(8, 8);
    // JPEG is lossy, so the colours are checked against thresholds rather than for exact equality.
    EXPECT_GT(topLeft.red(), 200);
    EXPECT_LT(topLeft.green(), 60);
}

TEST_F(ImageOperationsFiles, ExifOrientationSixLoadsTurnedAtFullSize)
{
    const QImage stored = quarteredImage(80, 40);
    // The 80 by 40 image is stored unturned, and EXIF orientation 6 in the file makes the loader
    // turn it into a 40 by 80 image.
    const QUrl url = write("turned.jpg", withExifOrientation(encoded(stored, "jpeg", 95), 6));
    const QImage loaded = ops::loadImage(url);
    ASSERT_EQ(loaded.size(), QSize(40, 80));
    // Turned a quarter clockwise: the stored top-left (red) is now at the top right.
    EXPECT_GT(loaded.pixelColor(35, 5).red(), 200);
    EXPECT_LT(loaded.pixelColor(35, 5).blue(), 60);
    // and the stored bottom-left (yellow) at the top left.
    EXPECT_GT(loaded.pixelColor(5, 5).green(), 200);
}

TEST_F(ImageOperationsFiles, AnythingButACompleteImageIsUnreadable)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // An empty file, text under a .png name, a PNG whose header claims 100000 by 100000 pixels,
    // and a truncated HEIC must all give unreadable.
    const Case cases[] = {
        {"empty.png", QByteArray()},
        {"text.png", QByteArray("just some words, not an image\n")},
        {"bomb.png", zeroPng(100000, 100000, 8, 6, false)},
        {"broken.heic", QByteArray("\x00\x00\x00\x18" "ftypheic", 12) + QByteArray(64, 'x')},
    };
    for (const Case& c : cases) {
        try {
            ops::loadImage(write(c.name, c.bytes));
            ADD_FAILURE() << c.name << " loaded";
        } catch (OperationError error) {
            EXPECT_EQ(error, OperationError::unreadable) << c.name;
        }
    }
    // A path that does not exist, and a URL that is not a local file, also throw OperationError.
    EXPECT_THROW(ops::loadImage(QUrl::fromLocalFile(path("missing.png"))), OperationError);
    EXPECT_THROW(ops::loadImage(QUrl(QStringLiteral("https://example.invalid/a.png"))), OperationError);
}

// Global because qInstallMessageHandler takes a plain function pointer, so the handler lambda
// below cannot capture anything.
QStringList gMessages;

TEST_F(ImageOperationsFiles, BombIsRefusedBeforeDecodingWithALogLine)
{
    const QUrl url = write("bomb.png", zeroPng(100000, 100000, 8, 6, false));
    gMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { gMessages << message; });
    EXPECT_THROW(ops::loadImage(url), OperationError);
    qInstallMessageHandler(previous);
    // The refused file gives exactly one log line, which must name the path, the declared size and
    // the allocation limit.
    ASSERT_EQ(gMessages.size(), 1) << gMessages.join('\n').toStdString();
    const QString line = gMessages.first();
    EXPECT_TRUE(line.contains(url.toLocalFile())) << line.toStdString();
    EXPECT_TRUE(line.contains("100000")) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::number(kImageAllocationLimitBytes))) << line.toStdString();
}

TEST_F(ImageOperationsFiles, LargeSixteenBitCaptureOpens)
{
    // 7680x4320 at 16 bits per channel is over Qt's default allocation limit.
    const QImage image = ops::loadImage(write("8k.png", zeroPng(7680, 4320, 16, 6)));
    EXPECT_EQ(image.size(), QSize(7680, 4320));
}

TEST(ImageOperationsEncode, TypesWithoutAWriterGiveEncoding)
{
    const QImage image = quarteredImage(8, 8);
    // HEIF and HEIC are accepted by imageType but have no writer here, so encoding them gives
    // OperationError::encoding just like unknown types do.
    for (const char* type : {"image/heif", "image/heic", "application/octet-stream", "text/plain", "nonsense"}) {
        try {
            ops::encode(image, QString::fromLatin1(type));
            ADD_FAILURE() << type << " encoded";
        } catch (OperationError error) {
            EXPECT_EQ(error, OperationError::encoding) << type;
        }
    }
    // A null image is refused even for a type that has a writer.
    EXPECT_THROW(ops::encode(QImage(), QStringLiteral("image/png")), OperationError);
}

} // namespace
} // namespace quillfern
