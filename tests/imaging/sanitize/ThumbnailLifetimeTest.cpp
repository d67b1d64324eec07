#include "imaging/ScreenshotThumbnail.h"
#include "imaging/ThumbnailLoader.h"
#include "support/ImagingFixtures.h"
#include "support/ImagingThreadRunner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// A load whose view is destroyed before it ends delivers nothing (under ASan a delivery would be
// a use after free), and its job sees the stop request.
TEST(ThumbnailLifetime, NothingReachesADestroyedView)
{
    ThumbnailLoader::clearCache();
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath("a.png"), encoded(quarteredImage(64, 32), "png")));
    ImagingQueueRunner runner;
    {
        auto* view = new ScreenshotThumbnail(runner);
        view->resize(100, 100);
        ScreenshotThumbnail::Inputs inputs;
        inputs.url = QUrl::fromLocalFile(folder.filePath("a.png"));
        inputs.maxPointSize = 408;
        view->setInputs(inputs);
        ASSERT_EQ(runner.pendingCount(), 1u);
        delete view;
    }
    const quint64 decodes = ThumbnailLoader::decodeCount();
    runner.runAll();
    EXPECT_EQ(ThumbnailLoader::decodeCount(), decodes); // stopped before decoding
}

} // namespace
} // namespace quillfern
