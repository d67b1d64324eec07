/*
 * Drives the ScreenshotThumbnail widget through a queued ImagingQueueRunner. Each test sizes the
 * view, gives it inputs, then steps the runner's pending loads to check which loads start, which
 * outcome and image the view keeps, and whether the progress bar or a placeholder label shows. The
 * fixture clears the ThumbnailLoader cache before every test, so no test is served a decode
 * another one made. The last test swaps in a thread runner to show that the load leaves the main
 * thread.
 */
#include "imaging/ScreenshotThumbnail.h"
#include "imaging/ThumbnailLoader.h"
#include "support/ImagingFixtures.h"
#include "support/ImagingThreadRunner.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using Kind = ThumbnailLoader::Outcome::Kind;

class ThumbnailWidget : public ::testing::Test {
protected:
    // Without this, a thumbnail cached by an earlier test could satisfy a load here without any
    // decode.
    void SetUp() override { ThumbnailLoader::clearCache(); }
    QTemporaryDir folder;
    ImagingQueueRunner runner;
    // Writes the bytes into the temporary folder and returns the file's URL; if the write fails,
    // the test is marked failed but goes on.
    QUrl write(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(writeFile(folder.filePath(name), bytes));
        return QUrl::fromLocalFile(folder.filePath(name));
    }
    static ScreenshotThumbnail::Inputs inputsFor(const QUrl& url)
    {
        ScreenshotThumbnail::Inputs inputs;
        inputs.url = url;
        // 408 caps the requested pixel size; the views in these tests stay below it, so the key's
        // pixels follow the view size alone.
        inputs.maxPointSize = 408;
        inputs.accessibilityLabel = QStringLiteral("Screenshot");
        return inputs;
    }
    static bool progressShown(const ScreenshotThumbnail& view)
    {
        // True while the view's progress bar has not been hidden; the view is expected to own one.
        return !view.findChild<QProgressBar*>()->isHidden();
    }
    static QString placeholderText(const ScreenshotThumbnail& view)
    {
        // Returns the text of the first non-empty label whose parent is not hidden, or an empty
        // string when no placeholder shows.
        for (const QLabel* label : view.findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && !label->parentWidget()->isHidden())
                return label->text();
        }
        return {};
    }
};

TEST_F(ThumbnailWidget, ZeroSizeLoadsNothingAndShowsProgress)
{
    ScreenshotThumbnail view(runner);
    // A 0x0 view asks for 0 pixels, so setInputs queues no load and the outcome stays empty.
    view.resize(0, 0);
    view.setInputs(inputsFor(write("a.png", encoded(quarteredImage(64, 32), "png"))));
    EXPECT_EQ(runner.pendingCount(), 0u);
    EXPECT_TRUE(progressShown(view));
    EXPECT_FALSE(view.outcome().has_value());
}

TEST_F(ThumbnailWidget, ShowsTheImageThenKeepsItUntilTheNextLoadEnds)
{
    const QUrl first = write("a.png", encoded(quarteredImage(640, 320), "png"));
    ScreenshotThumbnail view(runner);
    view.resize(200, 150);
    view.show();
    view.setInputs(inputsFor(first));
    ASSERT_EQ(runner.pendingCount(), 1u);
    // The larger side, 200, rounds up to the next step of 128, giving 256 pixels; the 640x320
    // image then decodes to 256x128.
    EXPECT_EQ(view.currentKey()->pixels, 256);
    runner.runAll();
    EXPECT_EQ(view.outcome(), Kind::image);
    EXPECT_EQ(view.image().size(), QSize(256, 128));
    EXPECT_FALSE(progressShown(view));

    // The same key again starts nothing; a larger size does, and the old image stays meanwhile.
    view.resize(210, 150);
    EXPECT_EQ(runner.pendingCount(), 0u);
    // 210 still rounded to 256, but 300 rounds up to 384, which is a new key.
    view.resize(300, 150);
    ASSERT_EQ(runner.pendingCount(), 1u);
    EXPECT_EQ(view.image().size(), QSize(256, 128));
    runner.runAll();
    // 384 on the longer side of 640x320 gives 384x192.
    EXPECT_EQ(view.image().size(), QSize(384, 192));
}

TEST_F(ThumbnailWidget, PlaceholdersForUnreadableAndNotDownloaded)
{
    struct Case {
        const char* name;
        bool dataless;
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"broken.png", false, Kind::unreadable, "Preview Unavailable"},
        {"evicted.png", true, Kind::notDownloaded, "Not Downloaded"},
    };
    // Both files hold the same non-image bytes, so only the dataless predicate given to the view
    // separates the two outcomes.
    for (const Case& c : cases) {
        const QUrl url = write(c.name, "not an image");
        ScreenshotThumbnail view(runner, [dataless = c.dataless](const QUrl&) { return dataless; });
        view.resize(100, 100);
        view.setInputs(inputsFor(url));
        runner.runAll();
        EXPECT_EQ(view.outcome(), c.kind) << c.name;
        EXPECT_TRUE(view.image().isNull());
        EXPECT_EQ(placeholderText(view), QString::fromUtf8(c.text)) << c.name;
        EXPECT_FALSE(progressShown(view));
    }
}

TEST_F(ThumbnailWidget, OutsideCropShowsPreviewUnavailable)
{
    ScreenshotThumbnail view(runner);
    view.resize(100, 100);
    auto inputs = inputsFor(write("a.png", encoded(quarteredImage(64, 32), "png")));
    // A crop lying wholly beyond the 64x32 image leaves nothing to show.
    inputs.crop = QRectF(100, 100, 20, 20);
    view.setInputs(inputs);
    runner.runAll();
    EXPECT_EQ(view.outcome(), Kind::unreadable);
    EXPECT_EQ(placeholderText(view), "Preview Unavailable");
}

TEST_F(ThumbnailWidget, AStaleLoadChangesNothing)
{
    const QUrl first = write("a.png", encoded(quarteredImage(64, 32), "png"));
    const QUrl second = write("b.png", encoded(quarteredImage(32, 64), "png"));
    ScreenshotThumbnail view(runner);
    view.resize(100, 100);
    view.setInputs(inputsFor(first));
    view.setInputs(inputsFor(second));
    // The second setInputs leaves the first load queued rather than removing it.
    ASSERT_EQ(runner.pendingCount(), 2u);
    runner.runNext(); // the first load ends after the second began: dropped
    EXPECT_FALSE(view.outcome().has_value());
    runner.runNext();
    EXPECT_EQ(view.image().size(), QSize(32, 64));
}

TEST_F(ThumbnailWidget, IdentityAndDownloadStateAreInTheKey)
{
    ScreenshotThumbnail view(runner);
    view.resize(100, 100);
    auto inputs = inputsFor(write("a.png", encoded(quarteredImage(64, 32), "png")));
    view.setInputs(inputs);
    runner.runAll();
    // A new identity changes the key, so one load is queued.
    inputs.identity = FileIdentity{QStringLiteral("vol"), 42, std::nullopt, 100};
    view.setInputs(inputs);
    EXPECT_EQ(runner.pendingCount(), 1u);
    inputs.hasImageData = false;
    view.setInputs(inputs);
    EXPECT_EQ(runner.pendingCount(), 2u);
    // The accessibility label is not part of the key, so no third load is queued.
    inputs.accessibilityLabel = QStringLiteral("Another label");
    view.setInputs(inputs);
    EXPECT_EQ(runner.pendingCount(), 2u);
    // Drains the two queued loads while the view still exists.
    runner.runAll();
}

TEST(ThumbnailWidgetThreads, LoadsOffTheMainThread)
{
    // A plain TEST has no fixture, so it clears the cache itself.
    ThumbnailLoader::clearCache();
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath("a.png"), encoded(quarteredImage(64, 32), "png")));
    ImagingThreadRunner runner;
    ScreenshotThumbnail view(runner);
    view.resize(100, 100);
    ScreenshotThumbnail::Inputs inputs;
    inputs.url = QUrl::fromLocalFile(folder.filePath("a.png"));
    inputs.maxPointSize = 408;
    view.setInputs(inputs);
    runner.waitUntilIdle();
    EXPECT_FALSE(runner.ranOnMainThread());
    EXPECT_EQ(view.outcome(), Kind::image);
}

} // namespace
} // namespace quillfern
