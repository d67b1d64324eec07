#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/FolderLook.h"
#include "platform/FolderPicker.h"
#include "platform/PreferenceStore.h"
#include "platform/SavePanel.h"
#include "services/CapturePromptPresenting.h"
#include "services/FileOperations.h"
#include "services/HotKeyRegistering.h"
#include "services/LoginItemService.h"
#include "services/ScreenshotAnalyzing.h"
#include "services/ScreenshotLocationProviding.h"
#include "watcher/ScreenshotMonitoring.h"
#include "services/SecurityScopeAccess.h"
#include "watcher/WatchFolderStore.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillfern {

enum class ReplacementStep;

class ScreenshotRecordStore;
struct FileIdentity;
enum class CaptureKind;
namespace ImageOperations {
struct WindowScan;
}

// Everything the application model reaches outside itself. Every field is a plain member that a
// test may replace. Function fields may be called from any thread unless noted.
struct AppModelDependencies {
    using URLProbe = std::function<bool(const QUrl&)>;

    std::shared_ptr<const ScreenshotRecordStore> recordStore;
    std::shared_ptr<PreferenceStore> defaults;
    std::shared_ptr<FileOperations> fileOperations;
    std::shared_ptr<SecurityScopeAccess> securityScope;
    std::shared_ptr<WatchFolderStore> watchFolderStore;
    std::shared_ptr<CapturePromptPresenting> promptPresenter;
    std::shared_ptr<ScreenshotMonitoring> monitor;
    std::shared_ptr<LoginItemService> loginItems;
    std::shared_ptr<HotKeyRegistering> hotKeys;
    std::shared_ptr<ScreenshotAnalyzing> analyzer;
    // Where Move and Rename asks for the new folder and name. Main thread only.
    std::shared_ptr<SavePanel> savePanel;
    // Main thread only.
    std::function<Date()> now;
    Duration saveCoalescingDelay = std::chrono::milliseconds(750);
    // How long quitting waits for a write of the records already under way.
    std::chrono::milliseconds saveFinishLimit = std::chrono::seconds(5);
    // How long quitting waits for the whole record file before it writes the changes into the
    // short journal beside it instead (within saveFinishLimit). None in the program: the journal
    // of a Keep is a few kilobytes synced in milliseconds, where the whole file of a long list
    // takes seconds that a logout does not give; the next start folds the journal into its first
    // whole write.
    std::chrono::milliseconds saveJournalAfter = std::chrono::milliseconds(0);
    URLProbe isInTrash;
    std::shared_ptr<ScreenshotLocationProviding> screenshotLocation;
    Duration screenshotLocationCheckInterval = std::chrono::seconds(60);
    std::function<std::optional<FileIdentity>(const QUrl&)> fileIdentity;
    std::function<std::optional<CaptureKind>(const QUrl&)> captureKind;
    URLProbe isFolderReachable;
    // Something exists at the path; a symbolic link counts by its target.
    URLProbe fileExists;
    // Nothing is at the path (its lookup fails with ENOENT or ENOTDIR); none counts every file
    // that does not exist as absent.
    URLProbe isFileAbsent;
    // What is at a folder's path now (FolderLook::at); none leaves the watched folder's identity
    // untested, and its reachability to isFolderReachable alone.
    std::function<FolderLook(const QUrl&)> lookAtFolder;
    URLProbe isVolumeMounted;
    URLProbe isDataless;
    URLProbe isUbiquitous;
    // Whether the two probes above can ever answer true. No cloud provider is probed on this
    // system, so the live value is false and Download, which could never be enabled, is not shown.
    bool reportsCloudFiles = true;
    URLProbe startDownload;
    Duration downloadPollInterval = std::chrono::seconds(2);
    Duration downloadStallTimeout = std::chrono::seconds(120);
    double unavailableRetryDelay = 60.0;
    // renameat2(folderFd, a, folderFd, b, RENAME_EXCHANGE) for a replacement of a screenshot's
    // image, from a worker; empty: the kernel's.
    std::function<int(int folderFd, const char* a, const char* b)> exchangeNames;
    // Called on the worker at each step of a replacement that leaves state on the disk; empty:
    // nothing. Tests look at the disk, or at the model, halfway through.
    std::function<void(ReplacementStep)> replacementReached;
    // Blocks while it decodes and scans; run it off the main thread. Throws OperationError.
    std::function<ImageOperations::WindowScan(const QUrl&, std::stop_token)> scanWindows;
    // Asks the person for the folder to watch. Main thread; its wait runs a nested event loop.
    std::shared_ptr<FolderPicker> folderPicker;

    // The live value as far as this layer and those below it reach: every field but the analyzer
    // and the window scan, which the imaging layer adds (liveDependencies), and the popup's
    // presenter, which the popup adds. The watcher is ScreenshotInboxMonitor::live(), idle, on the
    // process's loop and the watcher's own runner; the preferences are read and written on the
    // writer's runner; the hot keys are a new LiveHotKeys. Main thread, after the
    // application object exists; called once. `defaults`, when given, is the preference store
    // (made earlier, so that its file is read while the program starts), else one is made here.
    static AppModelDependencies live(std::shared_ptr<PreferenceStore> defaults = {});
};

} // namespace quillfern
