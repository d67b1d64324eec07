// A screenshot that is gone by the time the model looks at it (deleted at once, or its look held
// up behind a share that stopped answering): the look finds nothing to keep a bookmark of.

#include "model/AppModel.h"

#include "services/LiveSecurityScopeAccess.h"
#include "support/ModelHarness.h"
#include "support/ScreenshotFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::ScreenshotFolder;

TEST(AppModelVanishedArrivalTest, AScreenshotGoneBeforeItsLookIsRecordedWithoutABookmarkAndTheModelGoesOn)
{
    ModelHarness h;
    ScreenshotFolder folder;
    h.watchFolderStore->folder = QUrl::fromLocalFile(folder.path);
    AppModel& model = h.make(h.diskDependencies(std::make_shared<LiveSecurityScopeAccess>()));
    model.start();
    h.settle();
    // The looks wait until the test lets them run.
    h.monitor->afterReport = nullptr;

    const QUrl gone = folder.write(QStringLiteral("Gone.png"), ScreenshotFolder::picture(16, 12));
    h.monitor->reportScreenshot(gone);
    ASSERT_TRUE(model.arrivalsPending());
    ASSERT_TRUE(QFile::remove(gone.toLocalFile()));
    // The look runs on the worker; on this runner, here.
    h.settle();

    EXPECT_FALSE(model.arrivalsPending());
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items().front().url, gone);
    EXPECT_FALSE(model.items().front().fileBookmark);

    // The next screenshot is looked at and recorded as ever.
    const QUrl next = folder.write(QStringLiteral("Next.png"), ScreenshotFolder::picture(16, 12));
    h.monitor->reportScreenshot(next);
    h.settle();
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items().front().url, next);
    EXPECT_TRUE(model.items().front().fileBookmark);
}

} // namespace
} // namespace quillfern
