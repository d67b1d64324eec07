/*
 * Tests ThumbnailLoader and the static sizing and loading helpers of ScreenshotThumbnail without
 * any widget. It covers how a requested size is stepped, capped and enlarged for a crop, and how
 * decodes scale and turn. It also checks when the cache serves a load, when a change to the file
 * forces a new decode, and which inputs end as unreadable or not downloaded. The fixture clears
 * the cache before every test, and ThumbnailLoader::decodeCount is the counter read to tell a
 * fresh decode from a cache hit.
 */
#include "imaging/ImageReading.h"
#include "imaging/PngThumbnailDecoder.h"
#include "imaging/ScreenshotThumbnail.h"
#include "imaging/ThumbnailLoader.h"
#include "platform/RegularFile.h"
#include "support/ImagingFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using Kind = ThumbnailLoader::Outcome::Kind;

TEST(ThumbnailRequestedSize, StepsOf128CappedByTheLargestSize)
{
    struct Case {
        QSizeF view;
        double maxPointSize;
        double scale;
        int pixels;
    };
    // The cases pin a rule: take the larger side times scale, round it up to a multiple of 128,
    // cap it at maxPointSize times scale, and give 0 if any input is 0. So 200 at scale 2 is 400,
    // rounding to 512. 408 at 2 is 816, which rounding would lift to 896 but the cap holds. 1000
    // at 1 rounds to 1024 and is capped to 408, and 100 at 1.5 is 150, giving 256.
    const Case cases[] = {
        {{200, 150}, 408, 2, 512}, {{408, 300}, 408, 2, 816}, {{100, 80}, 408, 1, 128},
        {{129, 10}, 408, 1, 256},  {{1000, 900}, 408, 1, 408}, {{0, 0}, 408, 2, 0},
        {{200, 150}, 0, 2, 0},     {{200, 150}, 408, 0, 0},    {{80, 100}, 408, 1.5, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenshotThumbnail::requestedPixelSize(c.view, c.maxPointSize, c.scale), c.pixels)
            << c.view.width() << "x" << c.view.height() << " max " << c.maxPointSize << " @" << c.scale;
}

TEST(ThumbnailRequestedSize, CropAsksForJustEnoughOfTheWholeImage)
{
    // The whole image is asked for at the size that brings the crop's larger side to 512. Here
    // 3024 times 512/1000 is about 1548.3, rounded up to 1549, and a portrait image and crop give
    // the same.
    EXPECT_EQ(ScreenshotThumbnail::cropRequestPixels(QSize(3024, 1964), 512, QRectF(0, 0, 1000, 600)), 1549);
    EXPECT_EQ(ScreenshotThumbnail::cropRequestPixels(QSize(1964, 3024), 512, QRectF(0, 0, 600, 1000)), 1549);
    // A 100-wide crop would need about 15483, so the image's own 3024 is used instead.
    EXPECT_EQ(ScreenshotThumbnail::cropRequestPixels(QSize(3024, 1964), 512, QRectF(0, 0, 100, 60)), 3024); // never beyond full
}

class ThumbnailFiles : public ::testing::Test {
protected:
    void SetUp() override { ThumbnailLoader::clearCache(); }
    QTemporaryDir folder;
    QUrl write(const QString& name, const QByteArray& bytes) const
    {
        // Writes the bytes into the temporary folder and returns the file's URL; if the write
        // fails, the test is marked failed but goes on.
        EXPECT_TRUE(writeFile(folder.filePath(name), bytes));
        return QUrl::fromLocalFile(folder.filePath(name));
    }
    static void setModified(const QUrl& url, const QDateTime& time)
    {
        // setFileTime works only on an open file, hence the ReadWrite open.
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
};

TEST_F(ThumbnailFiles, DecodesDownscaledAndNeverUp)
{
    const QUrl url = write("a.png", encoded(quarteredImage(400, 200), "png"));
    // 400x200 fitted into 100 gives 100x50. A limit of 5000 leaves it at full size, never
    // enlarged, and a limit of 0 still gives a 1x1 image.
    const auto small = ThumbnailLoader::load(url, 100);
    ASSERT_EQ(small.kind, Kind::image);
    EXPECT_EQ(small.image.size(), QSize(100, 50));
    const auto large = ThumbnailLoader::load(url, 5000);
    EXPECT_EQ(large.image.size(), QSize(400, 200));
    const auto tiny = ThumbnailLoader::load(url, 0);
    EXPECT_EQ(tiny.image.size(), QSize(1, 1));
}

// PNG thumbnails are decoded straight to their size; every kind of PNG must come out as Qt's own
// scaled decode would, colours and alpha included.
TEST_F(ThumbnailFiles, ScaledPngDecodeMatchesQtForEveryKind)
{
    const QImage source = quarteredImage(203, 101, true);
    struct Case {
        const char* name;
        QImage image;
    };
    const Case cases[] = {
        {"rgb", source.convertToFormat(QImage::Format_RGB32)},
        {"rgba", source},
        {"rgba64", source.convertToFormat(QImage::Format_RGBA64)},
        {"gray", source.convertToFormat(QImage::Format_Grayscale8)},
        {"indexed", source.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8)},
    };
    for (const Case& c : cases) {
        const QUrl url = write(QStringLiteral("%1.png").arg(c.name), encoded(c.image, "png"));
        const auto outcome = ThumbnailLoader::load(url, 50);
        ASSERT_EQ(outcome.kind, Kind::image) << c.name;
        ASSERT_EQ(outcome.image.size(), QSize(50, 25)) << c.name;
        // Qt's own route is to convert to ARGB32, then smooth-scale to 50x25; each channel may
        // differ by 3. The four sample points fall in the four quarters of the thumbnail.
        const QImage expected = c.image.convertToFormat(QImage::Format_ARGB32).scaled(50, 25, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const QPoint at : {QPoint(5, 5), QPoint(45, 5), QPoint(5, 20), QPoint(45, 20)}) {
            const QColor got = outcome.image.pixelColor(at);
            const QColor want = expected.pixelColor(at);
            EXPECT_NEAR(got.red(), want.red(), 3) << c.name << " at " << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green(), 3) << c.name << " at " << at.x() << "," << at.y();
            EXPECT_NEAR(got.blue(), want.blue(), 3) << c.name << " at " << at.x() << "," << at.y();
            EXPECT_NEAR(got.alpha(), want.alpha(), 3) << c.name << " at " << at.x() << "," << at.y();
        }
    }
}

TEST_F(ThumbnailFiles, OneKeyDecodesOnceAndAChangedFileDecodesAgain)
{
    const QUrl url = write("a.png", encoded(quarteredImage(64, 32), "png"));
    // A fixed modification time makes the later change a known 5 seconds.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
    setModified(url, when);
    const quint64 start = ThumbnailLoader::decodeCount();
    ASSERT_EQ(ThumbnailLoader::load(url, 128).kind, Kind::image);
    ASSERT_EQ(ThumbnailLoader::load(url, 128).kind, Kind::image);
    // The second load is served from the cache.
    EXPECT_EQ(ThumbnailLoader::decodeCount() - start, 1u);

    setModified(url, when.addSecs(5));
    ASSERT_EQ(ThumbnailLoader::load(url, 128).kind, Kind::image);
    EXPECT_EQ(ThumbnailLoader::decodeCount() - start, 2u);

    // Replaced under the same name with the same modification time (cp -p, a restore).
    const QUrl other = write("other.png", encoded(quarteredImage(32, 64), "png"));
    setModified(other, when.addSecs(5));
    ASSERT_TRUE(QFile::remove(url.toLocalFile()));
    // The replacement keeps the name and the modification time yet is decoded again, so the cache
    // key depends on more than those two.
    ASSERT_TRUE(QFile::rename(other.toLocalFile(), url.toLocalFile()));
    const auto replaced = ThumbnailLoader::load(url, 128);
    EXPECT_EQ(ThumbnailLoader::decodeCount() - start, 3u);
    EXPECT_EQ(replaced.image.size(), QSize(32, 64));
}

TEST_F(ThumbnailFiles, OrientationTurnsTheSizeAndTheImage)
{
    // EXIF orientations 5, 6 and 8 swap width and height, while 1 and 3 do not. The 40-pixel load
    // then fits the turned size: 80x40 becomes 40x20, and 40x80 becomes 20x40.
    const QByteArray jpeg = encoded(quarteredImage(80, 40), "jpeg", 95);
    struct Case {
        quint16 orientation;
        QSize size;
    };
    const Case cases[] = {{1, {80, 40}}, {3, {80, 40}}, {6, {40, 80}}, {8, {40, 80}}, {5, {40, 80}}};
    for (const Case& c : cases) {
        const QUrl url = write(QStringLiteral("o%1.jpg").arg(c.orientation), withExifOrientation(jpeg, c.orientation));
        EXPECT_EQ(ThumbnailLoader::pixelSize(url), c.size) << c.orientation;
        const auto outcome = ThumbnailLoader::load(url, 40);
        EXPECT_EQ(outcome.image.size(), c.size.scaled(40, 40, Qt::KeepAspectRatio)) << c.orientation;
    }
}

TEST_F(ThumbnailFiles, UnreadableAndNotDownloaded)
{
    const QByteArray png = encoded(quarteredImage(64, 64), "png");
    // A text file, an empty file, a truncated PNG, a file written by zeroPng and a missing file
    // must all load as unreadable.
    const QUrl cases[] = {
        write("text.png", "words"),
        write("empty.png", {}),
        write("cut.png", png.left(png.size() - 30)),
        write("bomb.png", zeroPng(100000, 100000, 8, 6, false)),
        QUrl::fromLocalFile(folder.filePath("missing.png")),
    };
    for (const QUrl& url : cases) {
        EXPECT_EQ(ThumbnailLoader::load(url, 128).kind, Kind::unreadable) << url.toLocalFile().toStdString();
        EXPECT_FALSE(ThumbnailLoader::pixelSize(url).has_value() && url.fileName() == "text.png");
    }
    // A dataless file is not read at all: here it does not even exist.
    const quint64 start = ThumbnailLoader::decodeCount();
    auto dataless = [](const QUrl&) { return true; };
    EXPECT_EQ(ThumbnailLoader::load(cases[4], 128, {}, dataless).kind, Kind::notDownloaded);
    // The crop path checks the dataless predicate too, before any decode.
    ScreenshotThumbnail::LoadKey cropped{cases[4], 128, std::nullopt, true, QRectF(0, 0, 10, 10)};
    EXPECT_EQ(ScreenshotThumbnail::loadOutcome(cropped, dataless, {}).kind, Kind::notDownloaded);
    // Neither call decoded anything.
    EXPECT_EQ(ThumbnailLoader::decodeCount(), start);
}

TEST_F(ThumbnailFiles, StoppedLoadGivesUnreadable)
{
    const QUrl url = write("a.png", encoded(quarteredImage(64, 32), "png"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(ThumbnailLoader::load(url, 128, stop.get_token()).kind, Kind::unreadable);
}

// A load the person has moved on from stops decoding, and never starts a second, whole decode in
// place of the scaled one it gave up.
TEST_F(ThumbnailFiles, AStoppedDecodeGivesNothingAndDecodesNoMore)
{
    const QUrl url = write("a.png", encoded(quarteredImage(400, 200), "png"));
    std::stop_source stopped;
    stopped.request_stop();
    for (const std::optional<QSize>& size : {std::optional<QSize>(QSize(100, 50)), std::optional<QSize>()}) {
        SCOPED_TRACE(size ? "scaled" : "whole");
        // For both a scaled and a whole read, a stopped token fails the read. A new open read
        // without a stop then succeeds, so the failure comes from the stop alone.
        const std::unique_ptr<OpenImageFile> file = openImageFile(url.toLocalFile());
        ASSERT_TRUE(file);
        EXPECT_FALSE(readCompleteImage(*file, size, stopped.get_token()));
        const std::unique_ptr<OpenImageFile> again = openImageFile(url.toLocalFile());
        ASSERT_TRUE(again);
        EXPECT_TRUE(readCompleteImage(*again, size, {}));
    }
    // decodePngScaled fails the same way under a stopped token and succeeds without one.
    EXPECT_FALSE(decodePngScaled(RegularFile::open(url.toLocalFile()), QSize(100, 50), stopped.get_token()));
    EXPECT_TRUE(decodePngScaled(RegularFile::open(url.toLocalFile()), QSize(100, 50)));
}

TEST_F(ThumbnailFiles, CroppedPreviewDecodesOnlyWhatTheCropNeeds)
{
    const QUrl url = write("wide.png", encoded(quarteredImage(3024, 1964), "png"));
    const QRectF crop(1512, 0, 1000, 600); // inside the green top-right quarter
    const quint64 start = ThumbnailLoader::decodeCount();
    // cropRequestPixels gives 1549 here, so one decode of the whole image at 1549 wide, a scale of
    // 1549/3024, turns the 1000x600 crop into about 512x307; hence the tolerance of 2.
    const auto outcome = ScreenshotThumbnail::loadOutcome({url, 512, std::nullopt, true, crop}, {}, {});
    ASSERT_EQ(outcome.kind, Kind::image);
    EXPECT_NEAR(outcome.image.width(), 512, 2);
    EXPECT_NEAR(outcome.image.height(), 308, 2);
    EXPECT_GT(outcome.image.pixelColor(outcome.image.width() / 2, outcome.image.height() / 2).green(), 200);
    EXPECT_EQ(ThumbnailLoader::decodeCount() - start, 1u);
    // That decode was the 1549-pixel thumbnail: it is in the cache under that size.
    const auto whole = ThumbnailLoader::load(url, 1549);
    EXPECT_EQ(whole.image.width(), 1549);
    // Still one decode: the crop's decode is reused.
    EXPECT_EQ(ThumbnailLoader::decodeCount() - start, 1u);
}

TEST_F(ThumbnailFiles, CropsThatCannotBeShownAreUnreadable)
{
    const QUrl url = write("a.png", encoded(quarteredImage(300, 200), "png"));
    // A crop beyond the 300x200 image, one narrower than a pixel and one with a NaN width all give
    // unreadable, as does a valid crop of a file that is not an image.
    const QRectF crops[] = {QRectF(400, 300, 50, 50), QRectF(0, 0, 0.5, 10), QRectF(0, 0, qQNaN(), 10)};
    for (const QRectF& crop : crops)
        EXPECT_EQ(ScreenshotThumbnail::loadOutcome({url, 128, std::nullopt, true, crop}, {}, {}).kind, Kind::unreadable);
    const QUrl text = write("t.png", "words");
    EXPECT_EQ(ScreenshotThumbnail::loadOutcome({text, 128, std::nullopt, true, QRectF(0, 0, 5, 5)}, {}, {}).kind,
              Kind::unreadable);
}

} // namespace
} // namespace quillfern
