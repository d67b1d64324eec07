/*
 * Checks how a screenshot's pixel size is read, cached and turned into a preview height. On a miss
 * in the PixelSizeCache, previewPixelSize first asks the dataless test, then the reader. It keeps
 * only sizes actually read, keyed by MeasuredImage, a file URL plus an optional file identity.
 * Files answers both callbacks from its tables and counts reads per file name, which is how hits
 * and misses show. MostRecentlyUsedCache is checked on its own with int keys.
 */
#include "popup/MeasuredImage.h"
#include "popup/MostRecentlyUsedCache.h"
#include "popup/PromptPreviewLayout.h"

#include <gtest/gtest.h>

#include <map>

using namespace quillfern;

namespace {

MeasuredImage image(const QString& name, std::optional<FileIdentity> identity = std::nullopt)
{
    return {QUrl::fromLocalFile(QStringLiteral("/shots/") + name), std::move(identity)};
}

// Each parameter has a default so the equality test can vary one identity field at a time: volume,
// inode, size and creation date.
FileIdentity identity(std::uint64_t inode, const char* volume = "00000000000000aa", std::int64_t size = 1000,
                      std::optional<Date> created = std::nullopt)
{
    return FileIdentity{QString::fromLatin1(volume), inode, created, size};
}

// Answers sizes from a table and counts what it was asked.
struct Files {
    std::map<QString, QSize> sizes;
    QStringList evicted;
    std::map<QString, int> reads;

    DatalessTest datalessTest()
    {
        // The lambda holds this and reads evicted on each call, so the Files object must outlive
        // it, and clearing evicted makes the file readable from then on.
        return [this](const QUrl& url) { return evicted.contains(url.fileName()); };
    }
    PixelSizeReader reader()
    {
        return [this](const QUrl& url) -> std::optional<QSize> {
            // The count rises before the lookup, so a name missing from sizes still counts as a
            // read.
            ++reads[url.fileName()];
            const auto found = sizes.find(url.fileName());
            return found == sizes.end() ? std::nullopt : std::optional<QSize>(found->second);
        };
    }
};

} // namespace

TEST(ContentMeasurement, PreviewHeightFollowsTheScreenshotsShape)
{
    struct Case {
        std::optional<QSize> pixelSize;
        double height;
    };
    // The expectations fit 408 × height ÷ width, rounded and kept between 96 and 230: 3000×1000
    // gives 136, 4000×400 gives 40.8 and so 96, and 1000×3000 gives 1224 and so 230. A missing,
    // zero or negative dimension gives 160.
    const Case cases[] = {
        {QSize(1920, 1080), 230}, // 229.5 rounds away from zero
        {QSize(3000, 1000), 136},
        {QSize(4000, 400), 96},
        {QSize(1000, 3000), 230},
        {QSize(2000, 1000), 204},
        {std::nullopt, 160},
        {QSize(0, 1000), 160},
        {QSize(1000, 0), 160},
        {QSize(-1000, 500), 160},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewHeight(c.pixelSize), c.height) << (c.pixelSize ? c.pixelSize->width() : -1);
}

TEST(ContentMeasurement, PixelSizesAreReadOnceAndNeverForEvictedFiles)
{
    Files files;
    files.sizes = {{"a.png", QSize(1920, 1080)}, {"cloud.png", QSize(800, 600)}};
    files.evicted = {"cloud.png"};
    PixelSizeCache cache(kPixelSizeCacheLimit);

    EXPECT_EQ(previewPixelSize(cache, image("a.png", identity(1)), files.datalessTest(), files.reader()), QSize(1920, 1080));
    EXPECT_EQ(previewPixelSize(cache, image("a.png", identity(1)), files.datalessTest(), files.reader()), QSize(1920, 1080));
    EXPECT_EQ(files.reads["a.png"], 1);

    // Replaced in place: same URL, another identity, read again.
    files.sizes["a.png"] = QSize(640, 480);
    EXPECT_EQ(previewPixelSize(cache, image("a.png", identity(2)), files.datalessTest(), files.reader()), QSize(640, 480));
    // An image with no identity is its own key, distinct from identity(2), so this is the third
    // read.
    EXPECT_EQ(previewPixelSize(cache, image("a.png"), files.datalessTest(), files.reader()), QSize(640, 480));
    EXPECT_EQ(files.reads["a.png"], 3);

    // Evicted: not opened, not kept; once downloaded it is read.
    EXPECT_EQ(previewPixelSize(cache, image("cloud.png"), files.datalessTest(), files.reader()), std::nullopt);
    EXPECT_EQ(previewPixelSize(cache, image("cloud.png"), files.datalessTest(), files.reader()), std::nullopt);
    // The dataless test runs before the reader and its answer is not cached, so the file is
    // checked again on each call and read once it is downloaded.
    EXPECT_EQ(files.reads["cloud.png"], 0);
    files.evicted.clear();
    EXPECT_EQ(previewPixelSize(cache, image("cloud.png"), files.datalessTest(), files.reader()), QSize(800, 600));

    // Unreadable: asked again every time, never kept.
    EXPECT_EQ(previewPixelSize(cache, image("broken.png"), files.datalessTest(), files.reader()), std::nullopt);
    EXPECT_EQ(previewPixelSize(cache, image("broken.png"), files.datalessTest(), files.reader()), std::nullopt);
    EXPECT_EQ(files.reads["broken.png"], 2);
    // Four entries remain: a.png with identity 1, with identity 2 and with none, and cloud.png
    // once read. broken.png and the dataless answers left nothing.
    EXPECT_EQ(cache.size(), 4u);
}

TEST(ContentMeasurement, PixelSizeCacheEmptiesWhenFull)
{
    Files files;
    for (int i = 0; i <= 33; ++i)
        files.sizes[QStringLiteral("%1.png").arg(i)] = QSize(100 + i, 100);
    PixelSizeCache cache(kPixelSizeCacheLimit);
    for (int i = 0; i < 33; ++i)
        previewPixelSize(cache, image(QStringLiteral("%1.png").arg(i)), {}, files.reader());
    EXPECT_EQ(cache.size(), 33u);
    previewPixelSize(cache, image("0.png"), {}, files.reader());
    // A hit neither reads nor stores, so the cache still holds 33 and the next miss finds it full.
    EXPECT_EQ(files.reads["0.png"], 1) << "a hit stores nothing";

    // A 34th distinct entry meets the full cache, which is emptied rather than trimmed and then
    // holds only 33.png.
    previewPixelSize(cache, image("33.png"), {}, files.reader());
    EXPECT_EQ(cache.size(), 1u);
    // 0.png went with everything else, so it is read a second time.
    EXPECT_EQ(previewPixelSize(cache, image("0.png"), {}, files.reader()), QSize(100, 100));
    EXPECT_EQ(files.reads["0.png"], 2);
}

// Equality and qHash must change with the URL, with the identity's presence and with each identity
// field, or a file replaced in place would get the old size. Distinct hashes are only asserted for
// these values.
TEST(ContentMeasurement, MeasuredImagesDifferByUrlAndEveryIdentityField)
{
    const MeasuredImage base = image("a.png", identity(7));
    const MeasuredImage variants[] = {image("b.png", identity(7)), image("a.png", identity(8)), image("a.png"),
        image("a.png", identity(7, "00000000000000bb")), image("a.png", identity(7, "00000000000000aa", 1001)),
        image("a.png", identity(7, "00000000000000aa", 1000, Date{1000}))};
    EXPECT_EQ(qHash(base), qHash(image("a.png", identity(7))));
    for (const MeasuredImage& variant : variants) {
        EXPECT_NE(variant, base);
        EXPECT_NE(qHash(variant), qHash(base));
    }
}

TEST(ContentMeasurement, MeasurementsKeepTheEightMostRecentlyUsed)
{
    MostRecentlyUsedCache<int, double> cache(8);
    EXPECT_EQ(cache.find(1), nullptr);
    cache.insertFront(1, 100);
    for (int key = 2; key <= 8; ++key)
        cache.insertFront(key, key * 100.0);
    // This find also marks 1 as the most recently used, which is why 9 below pushes out 2 instead.
    ASSERT_NE(cache.find(1), nullptr) << "eight fit";
    EXPECT_EQ(*cache.find(1), 100);

    // 1 was used last: the next new entry pushes out 2, the least recently used.
    cache.insertFront(9, 900);
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_NE(cache.find(1), nullptr);

    // Eight further different entries push 1 out as well.
    for (int key = 10; key < 18; ++key)
        cache.insertFront(key, key);
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_EQ(cache.size(), 8u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}
