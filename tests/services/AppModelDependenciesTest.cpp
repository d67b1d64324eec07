/*
 * Checks that AppModelDependencies::live() supplies every service, the expected timing constants
 * and working file probes. It runs under a ServicesTemporaryHome so nothing reaches the real user
 * directories. The live value is built once, and its probes are run against a freshly created
 * empty file in a folder under the temporary home. A preference is then written to show that the
 * live defaults store persists under that home.
 */
#include "services/AppModelDependencies.h"

#include "platform/LiveFolderPicker.h"
#include "platform/LiveSavePanel.h"
#include "records/CaptureKind.h"
#include "records/FileIdentity.h"
#include "support/ServicesTemporaryHome.h"

#include <chrono>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace std::chrono_literals;

TEST(AppModelDependencies, LiveValueHasTheServicesIntervalsAndProbes)
{
    ServicesTemporaryHome home;
    const AppModelDependencies live = AppModelDependencies::live();
    EXPECT_TRUE(live.recordStore);
    EXPECT_TRUE(live.defaults);
    EXPECT_TRUE(live.fileOperations);
    EXPECT_TRUE(live.securityScope);
    EXPECT_TRUE(live.watchFolderStore);
    EXPECT_TRUE(live.loginItems);
    EXPECT_TRUE(live.monitor);
    EXPECT_TRUE(live.hotKeys);
    EXPECT_TRUE(dynamic_cast<LiveSavePanel*>(live.savePanel.get()));
    // Created idle: nothing is watched until the model points the watcher at a folder.
    EXPECT_FALSE(live.monitor->includesNonCaptureImages());
    EXPECT_TRUE(live.screenshotLocation);
    EXPECT_TRUE(dynamic_cast<LiveFolderPicker*>(live.folderPicker.get()));
    // Durations are compared as chrono values; unavailableRetryDelay is a plain double of seconds,
    // unlike the others.
    EXPECT_EQ(live.saveCoalescingDelay, 750ms);
    EXPECT_EQ(live.screenshotLocationCheckInterval, 60s);
    EXPECT_EQ(live.downloadPollInterval, 2s);
    EXPECT_EQ(live.downloadStallTimeout, 120s);
    EXPECT_EQ(live.unavailableRetryDelay, 60.0);

    const QString folder = home.path() + "/Shots";
    QDir().mkpath(folder);
    const QString file = folder + "/a.png";
    // An empty local file is not trashed, dataless or ubiquitous and has no capture kind, so each
    // probe below should answer false and its identity size should be 0.
    QFile(file).open(QIODevice::WriteOnly);
    const QUrl url = QUrl::fromLocalFile(file);
    EXPECT_TRUE(live.isFolderReachable(QUrl::fromLocalFile(folder)));
    EXPECT_TRUE(live.isVolumeMounted(QUrl::fromLocalFile(folder)));
    EXPECT_FALSE(live.isInTrash(url));
    EXPECT_FALSE(live.isDataless(url));
    EXPECT_FALSE(live.isUbiquitous(url));
    EXPECT_FALSE(live.startDownload(url));
    EXPECT_FALSE(live.captureKind(url));
    const auto identity = live.fileIdentity(url);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->size, 0);
    const double now = live.now().unixSeconds();
    // This is only a lower bound, which rules out a zero or unset clock.
    EXPECT_GT(now, 1.7e9);

    // Preferences written through the live store land under the temporary home.
    live.defaults->setValue("quillfern.welcome-seen", true);
    EXPECT_FALSE(live.defaults->finishWriting(std::chrono::seconds(10)));
    const QString preferences =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillfern/preferences.json";
    // Proves that GenericConfigLocation was redirected by the temporary home, so the write did not
    // reach the real configuration folder.
    EXPECT_TRUE(preferences.startsWith(home.path()));
    EXPECT_TRUE(QFile::exists(preferences));
}

} // namespace
} // namespace quillfern
