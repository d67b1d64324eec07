#include "records/AppModelDependencies.h"

#include "platform/JsonPreferenceStore.h"
#include "platform/MountTable.h"
#include "records/CaptureKind.h"
#include "records/FileIdentity.h"
#include "records/FileProbes.h"
#include "records/LiveFileOperations.h"
#include "records/LiveHotKeys.h"
#include "records/LiveLoginItemService.h"
#include "records/LiveScreenshotLocationProvider.h"
#include "records/LiveSecurityScopeAccess.h"
#include "records/LiveWatchFolderStore.h"
#include "records/ScreenCaptureAttributes.h"
#include "records/ScreenshotRecordStore.h"

namespace quillfern {

AppModelDependencies AppModelDependencies::live()
{
    // Made here, on the main thread, so the table can listen for mount changes.
    (void)MountTable::shared();

    AppModelDependencies dependencies;
    // The process's one record store lives as long as the process; nothing owns it here.
    dependencies.recordStore =
        std::shared_ptr<const ScreenshotRecordStore>(&ScreenshotRecordStore::live(), [](const ScreenshotRecordStore*) {});
    dependencies.defaults = std::make_shared<JsonPreferenceStore>(JsonPreferenceStore::defaultFilePath());
    dependencies.fileOperations = std::make_shared<LiveFileOperations>();
    auto securityScope = std::make_shared<LiveSecurityScopeAccess>();
    dependencies.securityScope = securityScope;
    dependencies.watchFolderStore = std::make_shared<LiveWatchFolderStore>(dependencies.defaults, securityScope);
    // promptPresenter, monitor, analyzer and scanWindows are filled by the popup, the folder
    // watcher, the analysis and the image operations where they are built.
    dependencies.loginItems = std::make_shared<LiveLoginItemService>();
    // An idle centre: it connects to the display at the first registration.
    dependencies.hotKeys = std::make_shared<LiveHotKeys>();
    auto clock = std::make_shared<LiveClock>();
    dependencies.now = [clock] { return clock->now(); };
    dependencies.isInTrash = &quillfern::isInTrash;
    dependencies.screenshotLocation = std::make_shared<LiveScreenshotLocationProvider>();
    dependencies.fileIdentity = &FileIdentity::fromUrl;
    dependencies.captureKind = &screenCaptureKind;
    dependencies.isFolderReachable = &quillfern::isFolderReachable;
    dependencies.isVolumeMounted = &quillfern::isVolumeMounted;
    dependencies.isDataless = &isDatalessFile;
    dependencies.isUbiquitous = &isUbiquitousItem;
    dependencies.startDownload = &startDownloadingItem;
    return dependencies;
}

} // namespace quillfern
