#include "services/AppModelDependencies.h"

#include "platform/JsonPreferenceStore.h"
#include "services/BookmarkFailureMemo.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveFolderPicker.h"
#include "platform/LiveSavePanel.h"
#include "platform/MountTable.h"
#include "records/CaptureKind.h"
#include "records/FileIdentity.h"
#include "watcher/FileProbes.h"
#include "services/LiveFileOperations.h"
#include "services/LiveHotKeys.h"
#include "services/LiveLoginItemService.h"
#include "services/LiveScreenshotLocationProvider.h"
#include "services/LiveSecurityScopeAccess.h"
#include "watcher/LiveWatchFolderStore.h"
#include "watcher/ScreenCaptureAttributes.h"
#include "watcher/ScreenshotInboxMonitor.h"
#include "records/ScreenshotRecordStore.h"

namespace quillfern {

AppModelDependencies AppModelDependencies::live(std::shared_ptr<PreferenceStore> defaults)
{
    // Made here, on the main thread, so the table can listen for mount changes.
    (void)MountTable::shared();

    AppModelDependencies dependencies;
    // The process's one record store lives as long as the process; nothing owns it here.
    dependencies.recordStore =
        std::shared_ptr<const ScreenshotRecordStore>(&ScreenshotRecordStore::live(), [](const ScreenshotRecordStore*) {});
    // Settings answer from memory; the file is read and written off the main thread.
    dependencies.defaults = defaults ? std::move(defaults)
                                     : std::make_shared<JsonPreferenceStore>(
                                           JsonPreferenceStore::defaultFilePath(),
                                           &LiveBackgroundRunner::shared().lane(LiveBackgroundRunner::Lane::writer));
    dependencies.fileOperations = std::make_shared<LiveFileOperations>();
    auto securityScope = std::make_shared<LiveSecurityScopeAccess>();
    // The records' bookmarks: one that fails is not tried again this session.
    dependencies.securityScope = std::make_shared<BookmarkFailureMemo>(securityScope);
    dependencies.watchFolderStore = std::make_shared<LiveWatchFolderStore>(dependencies.defaults, securityScope);
    dependencies.monitor = ScreenshotInboxMonitor::live();
    dependencies.loginItems = std::make_shared<LiveLoginItemService>();
    dependencies.hotKeys = std::make_shared<LiveHotKeys>();
    dependencies.savePanel = std::make_shared<LiveSavePanel>();
    dependencies.now = [] { return LiveClock().now(); };
    dependencies.isInTrash = &quillfern::isInTrash;
    dependencies.screenshotLocation = std::make_shared<LiveScreenshotLocationProvider>();
    dependencies.fileIdentity = &FileIdentity::fromUrl;
    dependencies.captureKind = &screenCaptureKind;
    dependencies.isFolderReachable = &quillfern::isFolderReachable;
    dependencies.fileExists = &quillfern::fileExists;
    dependencies.isFileAbsent = &quillfern::isFileAbsent;
    dependencies.lookAtFolder = [](const QUrl& url) { return FolderLook::at(url.toLocalFile()); };
    dependencies.isVolumeMounted = &quillfern::isVolumeMounted;
    dependencies.isDataless = &isDatalessFile;
    dependencies.isUbiquitous = &isUbiquitousItem;
    dependencies.reportsCloudFiles = false;
    dependencies.startDownload = &startDownloadingItem;
    dependencies.folderPicker = std::make_shared<LiveFolderPicker>();
    // analyzer and scanWindows: liveDependencies() of the imaging layer; promptPresenter: the popup.
    return dependencies;
}

} // namespace quillfern
