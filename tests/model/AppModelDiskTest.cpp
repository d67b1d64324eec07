// The model on real files: live file identities, bookmarks and probes, the real record file, and
// the watcher's reports fired in the order the watcher makes them.

#include "model/AppModel.h"

#include "services/LiveFileOperations.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/ServicesTemporaryHome.h"
#include "watcher/FileProbes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using State = ScreenshotItem::State;

class AppModelDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(folder));
        h.watchFolderStore->folder = QUrl::fromLocalFile(folder);
        // The records on disk are compared after every step: no analysis writes them later.
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        AppModelDependencies dependencies = h.dependencies();
        dependencies.securityScope = scope;
        dependencies.fileIdentity = &FileIdentity::fromUrl;
        dependencies.fileExists = &fileExists;
        dependencies.isInTrash = &isInTrash;
        dependencies.isFolderReachable = &isFolderReachable;
        model = &h.make(std::move(dependencies));
        model->start();
        h.settle();
    }
    QUrl shot(const QString& name) const { return QUrl::fromLocalFile(folder + QLatin1Char('/') + name); }
    void rename(const QString& from, const QString& to)
    {
        ASSERT_TRUE(QFile::rename(shot(from).toLocalFile(), shot(to).toLocalFile()));
    }
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }

    ServicesTemporaryHome home;
    const QString folder = QDir(home.path()).canonicalPath() + QStringLiteral("/Pictures/Screenshots");
    ModelHarness h;
    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>();
    AppModel* model = nullptr;
};

TEST_F(AppModelDiskTest, AScreenshotIsFollowedThroughRenamesUntilItGoesToTheTrash)
{
    writeAll(shot(QStringLiteral("Screenshot 1.png")).toLocalFile(), "png bytes");
    h.monitor->reportScreenshot(shot(QStringLiteral("Screenshot 1.png")));
    h.monitor->reportScreenshot(shot(QStringLiteral("Screenshot 1.png")));
    ASSERT_EQ(model->items().size(), 1u);
    const ScreenshotItem arrived = model->items().front();
    EXPECT_EQ(arrived.state, State::pending);
    EXPECT_EQ(h.presenter->shown, std::vector<QUuid>{arrived.id});
    EXPECT_EQ(onDisk(), model->items());

    // Renamed in the file manager: the watcher reports the removal, then the new name.
    rename(QStringLiteral("Screenshot 1.png"), QStringLiteral("Receipt.png"));
    h.monitor->reportRemoval({shot(QStringLiteral("Screenshot 1.png"))});
    h.monitor->reportScreenshot(shot(QStringLiteral("Receipt.png")));
    h.settle();
    const bool recordsBirthTimes = arrived.fileIdentity && arrived.fileIdentity->isComplete();
    ASSERT_EQ(model->items().size(), 1u);
    ScreenshotItem current = model->items().front();
    EXPECT_EQ(current.id, arrived.id);
    EXPECT_EQ(current.createdAt, arrived.createdAt);
    EXPECT_EQ(current.url, shot(QStringLiteral("Receipt.png")));
    EXPECT_EQ(current.state, State::pending);
    EXPECT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_EQ(onDisk(), model->items());

    // The new name first, with the run the removal asks for held back.
    if (recordsBirthTimes) {
        rename(QStringLiteral("Receipt.png"), QStringLiteral("Receipt 2.png"));
        h.monitor->reportScreenshot(shot(QStringLiteral("Receipt 2.png")));
        h.monitor->reportRemoval({shot(QStringLiteral("Receipt.png"))});
        ASSERT_EQ(model->items().size(), 1u);
        EXPECT_EQ(model->items().front().id, arrived.id);
        EXPECT_EQ(model->items().front().url, shot(QStringLiteral("Receipt 2.png")));
        h.settle();
        EXPECT_EQ(model->items().size(), 1u);
        EXPECT_EQ(h.presenter->shown.size(), 1u);
    }

    // Into the Trash as a file manager puts it there.
    const QUrl last = model->items().front().url;
    ASSERT_TRUE(LiveFileOperations().trashItem(last));
    h.monitor->reportRemoval({last});
    h.settle();
    // The folder's only screenshot gone is the whole folder missing: believed at a second look,
    // some seconds later.
    EXPECT_EQ(model->items().size(), 1u);
    h.loop.advance(std::chrono::seconds(10));
    h.settle();
    EXPECT_TRUE(model->items().empty());
    EXPECT_FALSE(h.presenter->visibleID);
    EXPECT_TRUE(onDisk().empty());
    if (!recordsBirthTimes)
        GTEST_SKIP() << "this file system records no birth times: a new name reported first is not followed";
}

} // namespace
} // namespace quillfern
