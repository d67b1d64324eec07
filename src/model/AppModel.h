#pragma once

#include "imaging/AnalysisStatusRow.h"
#include "model/BackgroundIssue.h"
#include "model/DownloadRequest.h"
#include "model/DownloadState.h"
#include "model/FolderPanelStart.h"
#include "model/PopupAutoSaveScheduler.h"
#include "model/PromptNameEdit.h"
#include "model/PromptWindowExtraction.h"
#include "model/ReconcileRequest.h"
#include "model/ReconcileWorker.h"
#include "model/RecordIndex.h"
#include "model/RecordPaths.h"
#include "model/ScopedError.h"
#include "model/ScreenshotFolderMatch.h"
#include "model/ScreenshotLocationChange.h"
#include "platform/BackgroundRunner.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/MainThread.h"
#include "platform/Task.h"
#include "records/AnalysisError.h"
#include "records/FilenameRules.h"
#include "records/ScreenshotItem.h"
#include "records/TemporaryDuration.h"
#include "services/AppModelDependencies.h"
#include "services/AsyncGate.h"
#include "services/ExpirationScheduler.h"
#include "services/HotKeyRegistering.h"
#include "services/HotKeyShortcut.h"
#include "services/LoginItemService.h"
#include "watcher/WatcherStatus.h"

#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

class SystemEvents;
class SystemWakeSource;
namespace testing {
class ModelHarness;
}

// The one object that holds the program's state: the records, the person's settings, the popup
// queue, the state of the watched folder and of the system, and the handles of every task it runs.
// Views read its properties and call its operations; nothing else owns records. Main thread only:
// every operation checks it.
//
// Published properties notify through assignObserved: willChange() before every assignment (equal
// values included), then the value and its side effects, then xChanged(). Plain members notify
// nobody. Every write of `items` goes through setItems(), which drops the record index.
//
// The operations are split by concern: settings and queries (AppModelSettings.cpp), construction
// and start-up (AppModelStartup.cpp), saving (AppModelSaving.cpp), system events
// (AppModelSystemEvents.cpp), arrival of screenshots (AppModelArrival.cpp), the records' own
// bookmarks and access (AppModelItemAccess.cpp), reconciliation with the disk
// (AppModelReconcile.cpp), removing records (AppModelRemoval.cpp) and cloud downloads
// (AppModelDownloads.cpp).
class AppModel final : public QObject {
    Q_OBJECT

public:
    using RecordIndex = quillfern::RecordIndex;
    using ReconcileRequest = quillfern::ReconcileRequest;
    using ReconcileInput = quillfern::ReconcileInput;
    using ReconcileEnvironment = quillfern::ReconcileEnvironment;
    using ReconcileOutcome = quillfern::ReconcileOutcome;
    using DownloadState = quillfern::DownloadState;
    using DownloadRequest = quillfern::DownloadRequest;
    using WatchFolderPaths = quillfern::WatchFolderPaths;
    using ScreenshotLocationChange = quillfern::ScreenshotLocationChange;
    using PromptNameEdit = quillfern::PromptNameEdit;
    using PromptWindowExtraction = quillfern::PromptWindowExtraction;

    // Where a failure is shown: the popup, the Inbox window or the Settings window.
    enum class ErrorScope { prompt, inbox, settings };

    // What the model runs on, beside the services it reaches: the clock (the one that
    // `dependencies.now` reads), the main loop, the background runner, the wake from sleep that the
    // expiry timer and the watcher also hear, and the desktop's other events. All must outlive it.
    struct Runtime {
        Clock* clock = nullptr;
        MainLoop* loop = nullptr;
        BackgroundRunner* runner = nullptr;
        SystemWakeSource* wakeSource = nullptr;
        SystemEvents* systemEvents = nullptr;
    };

    // Reads the settings, loads the records and connects the watcher; touches nothing else.
    AppModel(AppModelDependencies dependencies, Runtime runtime, QObject* parent = nullptr);
    // Cancels every task it runs and removes its system observers.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The program's model on the live dependencies and runtime, made on first use (main thread)
    // and kept for the life of the process.
    static AppModel& shared();

    // ---- Published properties (AppModelSettings.cpp) -------------------------------------------

    const std::vector<ScreenshotItem>& items() const { return items_; }
    void setItems(std::vector<ScreenshotItem> items);
    // Writes one record in place (a write of `items`, published as such).
    void setItem(std::size_t position, ScreenshotItem item);
    const QSet<QUuid>& selectedItemIDs() const { return selectedItemIDs_; }
    void setSelectedItemIDs(QSet<QUuid> ids);
    TemporaryDuration lastTemporaryDuration() const { return lastTemporaryDuration_; }
    void setLastTemporaryDuration(TemporaryDuration duration);
    bool menuBarEnabled() const { return menuBarEnabled_; }
    void setMenuBarEnabled(bool enabled);
    LoginItemService::Status loginItemStatus() const { return loginItemStatus_; }
    void setLoginItemStatus(LoginItemService::Status status);
    bool showPopupThumbnail() const { return showPopupThumbnail_; }
    void setShowPopupThumbnail(bool show);
    bool analyzeScreenshots() const { return analyzeScreenshots_; }
    void setAnalyzeScreenshots(bool analyze);
    const QSet<QUuid>& analyzingIDs() const { return analyzingIDs_; }
    void setAnalyzingIDs(QSet<QUuid> ids);
    const std::optional<AnalysisError>& intelligenceUnavailability() const { return intelligenceUnavailability_; }
    void setIntelligenceUnavailability(std::optional<AnalysisError> unavailability);
    bool showsDeleteImmediately() const { return showsDeleteImmediately_; }
    void setShowsDeleteImmediately(bool shows);
    bool deletesChosenImmediately() const { return deletesChosenImmediately_; }
    void setDeletesChosenImmediately(bool deletes);
    bool deletesExpiredImmediately() const { return deletesExpiredImmediately_; }
    void setDeletesExpiredImmediately(bool deletes);
    bool popupAutoSaveEnabled() const { return popupAutoSaveEnabled_; }
    void setPopupAutoSaveEnabled(bool enabled);
    int popupAutoSaveSeconds() const { return popupAutoSaveSeconds_; }
    // Clamped to 3...300.
    void setPopupAutoSaveSeconds(int seconds);
    ScreenshotNaming screenshotNaming() const { return screenshotNaming_; }
    void setScreenshotNaming(ScreenshotNaming naming);
    bool includesNonCaptureImages() const { return includesNonCaptureImages_; }
    void setIncludesNonCaptureImages(bool includes);
    // Changed through the shortcut recorder's operation, which registers it too.
    const std::optional<HotKeyShortcut>& hotKeyShortcut() const { return hotKeyShortcut_; }
    const std::optional<QString>& hotKeyError() const { return hotKeyError_; }
    void setHotKeyError(std::optional<QString> error);
    const std::optional<ScopedError>& promptError() const { return promptError_; }
    void setPromptError(std::optional<ScopedError> error);
    const std::optional<ScopedError>& inboxError() const { return inboxError_; }
    void setInboxError(std::optional<ScopedError> error);
    const std::optional<ScopedError>& settingsError() const { return settingsError_; }
    void setSettingsError(std::optional<ScopedError> error);
    const std::optional<BackgroundIssue>& backgroundIssue() const { return backgroundIssue_; }
    void setBackgroundIssue(std::optional<BackgroundIssue> issue);
    const std::optional<QUrl>& watchFolderURL() const { return watchFolderURL_; }
    void setWatchFolderURL(std::optional<QUrl> url);
    WatcherStatus watcherStatus() const { return watcherStatus_; }
    void setWatcherStatus(WatcherStatus status);
    const std::optional<QUrl>& macOSScreenshotFolder() const { return macOSScreenshotFolder_; }
    void setMacOSScreenshotFolder(std::optional<QUrl> folder);
    const std::optional<ScreenshotLocationChange>& lastScreenshotLocationChange() const
    {
        return lastScreenshotLocationChange_;
    }
    void setLastScreenshotLocationChange(std::optional<ScreenshotLocationChange> change);
    bool watchFolderHasReceivedScreenshot() const { return watchFolderHasReceivedScreenshot_; }
    // Stores and writes the preference when the value changes; the same value does nothing.
    void setWatchFolderHasReceivedScreenshot(bool received);
    const std::optional<QString>& dismissedLocationMismatchPath() const { return dismissedLocationMismatchPath_; }
    void setDismissedLocationMismatchPath(std::optional<QString> path);
    bool hasSeenWelcome() const { return hasSeenWelcome_; }
    void setHasSeenWelcome(bool seen);
    const QSet<QUuid>& unavailableItemIDs() const { return unavailableItemIDs_; }
    void setUnavailableItemIDs(QSet<QUuid> ids);
    const QSet<QUuid>& evictedItemIDs() const { return evictedItemIDs_; }
    void setEvictedItemIDs(QSet<QUuid> ids);
    const QSet<QUuid>& iCloudItemIDs() const { return iCloudItemIDs_; }
    void setICloudItemIDs(QSet<QUuid> ids);
    const QHash<QUuid, DownloadState>& downloadStates() const { return downloadStates_; }
    void setDownloadStates(QHash<QUuid, DownloadState> states);
    const std::vector<QUuid>& promptQueue() const { return promptQueue_; }
    void setPromptQueue(std::vector<QUuid> queue);
    std::int64_t promptFocusRequest() const { return promptFocusRequest_; }
    void setPromptFocusRequest(std::int64_t request);
    std::int64_t promptContentGeneration() const { return promptContentGeneration_; }
    void setPromptContentGeneration(std::int64_t generation);
    const std::optional<PromptWindowExtraction>& promptWindowExtraction() const { return promptWindowExtraction_; }
    void setPromptWindowExtraction(std::optional<PromptWindowExtraction> extraction);

    // ---- Plain state, read by the views and the popup ------------------------------------------

    const AppModelDependencies& dependencies() const { return dependencies_; }
    const Runtime& runtime() const { return runtime_; }
    ExpirationScheduler& expirationScheduler() { return expirationScheduler_; }
    PopupAutoSaveScheduler& popupAutoSaveScheduler() { return popupAutoSaveScheduler_; }
    bool didStart() const { return didStart_; }
    const std::optional<QUrl>& folderAccessURL() const { return folderAccessURL_; }
    const std::optional<WatchFolderPaths>& watchFolderPaths() const { return watchFolderPaths_; }
    const QHash<QUuid, QUrl>& itemAccess() const { return itemAccess_; }
    const QHash<QUuid, std::int64_t>& unreachableExpirations() const { return unreachableExpirations_; }
    // True only while one reconciliation's outcomes are applied: a popup brought up then is
    // announced at low priority.
    bool announcesPromptChangesPolitely() const { return announcesPromptChangesPolitely_; }
    const QHash<QUuid, TaskHandle>& analysisTasks() const { return analysisTasks_; }
    const QHash<QUuid, QUuid>& analysisGenerations() const { return analysisGenerations_; }
    const QHash<QUuid, TaskHandle>& ocrTasks() const { return ocrTasks_; }
    const QHash<QUuid, TaskHandle>& downloadWatches() const { return downloadWatches_; }
    bool modelWasUnavailable() const { return modelWasUnavailable_; }
    const QSet<QUuid>& protectedItems() const { return protectedItems_; }
    const QHash<QUuid, std::int64_t>& expirationFailures() const { return expirationFailures_; }
    const std::optional<TaskHandle>& saveTask() const { return saveTask_; }
    bool recordsReadOnly() const { return recordsReadOnly_; }
    const std::optional<HotKeyToken>& hotKeyToken() const { return hotKeyToken_; }
    bool hotKeysSuspended() const { return hotKeysSuspended_; }
    const std::optional<QUuid>& lastVisiblePromptID() const { return lastVisiblePromptID_; }
    const std::optional<TaskHandle>& locationCheckTask() const { return locationCheckTask_; }
    int observerCount() const { return static_cast<int>(observers_.size()); }
    bool screensAsleep() const { return screensAsleep_; }
    bool sessionLocked() const { return sessionLocked_; }
    bool hasRecordIndexCache() const { return recordIndexCache_.has_value(); }
    const std::optional<TaskHandle>& reconcileTask() const { return reconcileTask_; }
    const std::optional<ReconcileRequest>& queuedReconcile() const { return queuedReconcile_; }
    const std::optional<PromptNameEdit>& promptNameEdit() const { return promptNameEdit_; }
    // The popup's filename field reports itself here; nobody is notified.
    void setPromptNameEdit(std::optional<PromptNameEdit> edit)
    {
        assertMainThread();
        promptNameEdit_ = std::move(edit);
    }
    const std::optional<QImage>& promptExtractionImage() const { return promptExtractionImage_; }
    const std::optional<std::uint64_t>& promptWindowScan() const { return promptWindowScan_; }

    // ---- Queries (AppModelSettings.cpp) --------------------------------------------------------

    std::optional<QUuid> currentPromptID() const;
    // None when nothing waits, so the quit confirmation asks only when it has something to say.
    std::optional<std::int64_t> pendingPromptCount() const;
    bool launchesAtLogin() const;
    bool isWatching() const;
    // The selected id when exactly one record is selected.
    std::optional<QUuid> selectedItemID() const;
    // Selects exactly that id, or nothing for none.
    void setSelectedItemID(std::optional<QUuid> id);
    std::optional<ScreenshotItem> selectedItem() const;
    std::vector<ScreenshotItem> itemsMatching(const QSet<QUuid>& ids) const;
    // Its image can be read now.
    bool isAvailable(const QUuid& id) const;
    bool canDownload(const QUuid& id) const;
    AnalysisAvailability analysisAvailability() const;

    // ---- Operations on the model's own state (AppModelSettings.cpp) ---------------------------

    void clearWindowExtraction();
    void cancelAllAnalysis();
    void cancelAnalysis(const QUuid& id);
    void updateCloudState(const QUuid& id, const QUrl& url);

    // ---- Start-up (AppModelStartup.cpp) --------------------------------------------------------

    // Connects the model to the system in a fixed order; once.
    void start();
    void openWatchFolder(const std::optional<QUrl>& folder);
    void refreshMacOSScreenshotFolder();
    void updateLocationCheck();
    void registerHotKey();
    void finishStartupReconcile();
    void enqueuePrompt(const QUuid& id);
    void analysePending();
    bool shouldShowWelcome() const;
    void markWelcomeSeen();

    // Calls the operation with the arguments while the model exists; a callback the model handed
    // out goes through here, so that it does nothing once the model is gone.
    template <class Operation, class... Arguments>
    static void callIfAlive(const QPointer<AppModel>& model, Operation operation, Arguments&&... arguments)
    {
        if (model)
            (model.data()->*operation)(std::forward<Arguments>(arguments)...);
    }

    // ---- Saving (AppModelSaving.cpp) -----------------------------------------------------------

    // Writes the records now, or puts up the banner that says why not. Absorbs a waiting save.
    void saveNow();
    // Asks for a save within the coalescing delay; a waiting save already covers this change.
    void scheduleSave();
    // The Inbox banner's button.
    void dismissBackgroundIssue();
    void refreshExpiryFailureIssue();
    // Writes a waiting coalesced save at once; nothing when none waits. The application calls it
    // as it quits.
    void flushPendingSave();

    // ---- System events (AppModelSystemEvents.cpp) ----------------------------------------------

    void installSystemObservers();
    void applicationDidBecomeActive();
    void systemDidWake();
    void refreshLoginItemStatus();
    void refreshIntelligenceAvailability();
    void retryHotKeyRegistration();

    // ---- The popup (AppModelStartup.cpp) -------------------------------------------------------

    void presentNextPrompt();
    void startPromptCountdown(const QUuid& id);
    // The action registered for the review shortcut: holds the model weakly.
    std::function<void()> reviewHotKeyAction();
    void reviewScreenshot();
    // Writes the popup's extracted window over the screenshot; throws when it cannot.
    void saveExtractedWindow(const QUuid& id);

    // ---- Errors and the watched folder (AppModelWatchFolder.cpp) -------------------------------

    using FolderPanelStart = quillfern::FolderPanelStart;

    // The one channel through which the model shows a failure to a window. The popup's error is
    // also spoken.
    void reportError(const ScopedError& error, ErrorScope scope);
    // Where the folder picker opens: the preferred folder, else the watched one, else where
    // screenshots are saved, else the home Desktop. Reads the screenshot tool's location afresh.
    FolderPanelStart folderPanelStart(const std::optional<QUrl>& preferred);
    // Asks the person for a folder and watches it. Returns once the picker has closed; while it is
    // open (a nested event loop) a second call does nothing.
    void chooseWatchFolder(const std::optional<QUrl>& preferred, ErrorScope scope);
    // Watches `folder` from now on: stores its bookmark (a failure is reported to `scope` and
    // changes nothing), gives every record a way back to its file, re-points the watcher and
    // reconciles every record.
    void useWatchFolder(const QUrl& folder, ErrorScope scope);
    // Follows the stored bookmark when it now leads to another reachable folder (a renamed or
    // moved folder), rewriting the records' paths below the old one. After start only.
    void retryWatchFolder();

    // ---- The popup countdown (AppModelCountdown.cpp) --------------------------------------------

    // Whether the countdown of `id` holds now. Asked four times a second for every countdown:
    // reads the model's memory and the popup's engagement only.
    bool isCountdownPaused(const QUuid& id) const;
    // The pause test the countdown is given: it holds the model weakly, and a model that is gone
    // holds every countdown.
    static std::function<bool(const QUuid&)> countdownPauseTest(const QPointer<AppModel>& model);
    // The countdown of `id` ran out: a pending screenshot is kept as the popup shows it (the
    // suggested name when the naming asks for it, an extracted window), and leaves the queue.
    // A failure shows only as the Inbox banner.
    void handlePromptTimeout(const QUuid& id);
    // The popup's filename field holds an edit for `id`, or has keyboard focus.
    bool isEditingPromptName(const QUuid& id) const;
    // Extract Window is still looking for the window in `id`'s screenshot.
    bool isDetectingWindow(const QUuid& id) const;

    // ---- Expiry of Temporary screenshots (AppModelExpiry.cpp) -----------------------------------

    // The expiry timer's call for a due id: the file goes to the Trash (or is deleted) and the
    // record with it, or the record follows its file or becomes Saved, or the attempt is retried
    // later. Only a regular file inside the watched folder that is still the record's own is ever
    // disposed of; a record is never lost to a failure.
    void handleExpiration(const QUuid& id);
    // A disposal of `id`'s file failed: retried after 60 s, doubling up to an hour, seven times;
    // the Inbox banner counts the failing screenshots. Saves.
    void recordExpiryFailure(const QUuid& id);

    // ---- Where screenshots are saved (AppModelScreenshotLocation.cpp) ---------------------------

    using ScreenshotFolderMatch = quillfern::ScreenshotFolderMatch;

    ScreenshotFolderMatch screenshotFolderMatch() const;
    // The Inbox's warning that screenshots are saved elsewhere: until one arrives in the watched
    // folder, or the person dismisses it for that folder.
    bool showsLocationMismatch() const;
    // Dismisses the warning for the folder screenshots are saved to now; another folder brings it back.
    void dismissLocationMismatch();
    bool canPointMacOSAtWatchFolder() const;
    // Makes the screenshot tool save into the watched folder, checked by reading the setting back;
    // failures go to Settings. A change that took effect can be undone until the program quits.
    void pointMacOSAtWatchFolder();
    void undoScreenshotLocationChange();

    // ---- Arrival (AppModelArrival.cpp) ----------------------------------------------------------

    // The watcher's report of a new file: nothing for a known path, the record follows a moved
    // file, else a new record (pending, or Saved when it arrived already made).
    void receiveScreenshot(const QUrl& url, bool arrivedFromElsewhere);
    QString recordPathKey(const QUrl& url) const;
    // The records by path key and file number, built on demand and kept until `items` or the
    // watched folder changes. A copy that shares the cache's data.
    RecordIndex recordIndex();

    // ---- The records' bookmarks and access (AppModelItemAccess.cpp) ---------------------------

    // A fresh bookmark of the record's file; when none can be made the record keeps its own, or
    // takes `fallback` when it has none. Nothing is saved.
    void refreshItemBookmark(std::size_t position, std::optional<QByteArray> fallback);
    // Access to the record's file: the folder's access when it covers the file, else its own,
    // through `knownURL` or its bookmark.
    void openItemAccess(std::size_t position, const std::optional<QUrl>& knownURL);
    // Holds access to `url` for the record; false when it cannot be started.
    bool beginItemAccess(const QUuid& id, const QUrl& url);

    // ---- Reconciliation with the disk (AppModelReconcile.cpp) ---------------------------------

    // After start only: a run over every record, or over one.
    void reconcileAll();
    void reconcileItem(const QUuid& id);
    // Starts a run now; callers check first that none runs (requestReconcile does).
    void reconcile(ReconcileRequest request);
    // Starts a run, or merges the request into the queued one while a run is active.
    void requestReconcile(ReconcileRequest request);
    // Applies one run's outcomes on the main thread. An outcome is skipped when its record is gone
    // or its file, bookmark or identity changed since the inputs were taken.
    void applyReconcileOutcomes(const QHash<QUuid, ReconcileOutcome>& outcomes, const std::vector<ReconcileInput>& inputs,
                                bool polite, bool dropsUnavailableFromQueue);
    void watcherStatusDidChange(WatcherStatus status);
    void handleRemovedFiles(const std::vector<QUrl>& urls);
    std::optional<std::size_t> indexOfItem(const QUuid& id) const;
    // Where the record's bookmark points now, when that is another existing file outside the Trash.
    std::optional<QUrl> relocatedURL(std::size_t position);
    // The record takes the new URL; a Temporary record, or a pending one that leaves the watched
    // folder, becomes Saved.
    void relocateItem(std::size_t position, const QUrl& url, const std::optional<QUrl>& scopedURL);

    // ---- Removing records (AppModelRemoval.cpp) -------------------------------------------------

    // Saved for good: no expiry, no pending expiry failure. The prompt is left to the caller.
    void makePermanent(std::size_t position);
    // The records leave the popup queue and their countdowns stop; the popup moves on when it
    // showed one of them.
    void resolvePrompts(const QSet<QUuid>& ids);
    // Stops tracking the records; their files are not touched. None of the three saves.
    void removeRecords(const QSet<QUuid>& ids);

    // ---- Cloud downloads (AppModelDownloads.cpp) ------------------------------------------------

    // Starts following a download of an evicted cloud file; nothing while one is followed.
    void requestDownload(const QUuid& id);
    void cancelDownload(const QUuid& id);
    void cancelAllDownloads();

    // ---- Operations whose full work comes with later parts of the model ------------------------

    void startAnalysis(const ScreenshotItem& item);

signals:
    void willChange();

    void itemsChanged();
    void selectedItemIDsChanged();
    void lastTemporaryDurationChanged();
    void menuBarEnabledChanged();
    void loginItemStatusChanged();
    void showPopupThumbnailChanged();
    void analyzeScreenshotsChanged();
    void analyzingIDsChanged();
    void intelligenceUnavailabilityChanged();
    void showsDeleteImmediatelyChanged();
    void deletesChosenImmediatelyChanged();
    void deletesExpiredImmediatelyChanged();
    void popupAutoSaveEnabledChanged();
    void popupAutoSaveSecondsChanged();
    void screenshotNamingChanged();
    void includesNonCaptureImagesChanged();
    void hotKeyShortcutChanged();
    void hotKeyErrorChanged();
    void promptErrorChanged();
    void inboxErrorChanged();
    void settingsErrorChanged();
    void backgroundIssueChanged();
    void watchFolderURLChanged();
    void watcherStatusChanged();
    void macOSScreenshotFolderChanged();
    void lastScreenshotLocationChangeChanged();
    void watchFolderHasReceivedScreenshotChanged();
    void dismissedLocationMismatchPathChanged();
    void hasSeenWelcomeChanged();
    void unavailableItemIDsChanged();
    void evictedItemIDsChanged();
    void iCloudItemIDsChanged();
    void downloadStatesChanged();
    void promptQueueChanged();
    void promptFocusRequestChanged();
    void promptContentGenerationChanged();
    void promptWindowExtractionChanged();

private:
    // Tests set up the state that later parts of the model write.
    friend class testing::ModelHarness;

    using PauseFlag = bool AppModel::*;

    void assignHotKeyShortcut(std::optional<HotKeyShortcut> shortcut);
    void readPreferences();
    void installWatcherCallbacks();
    void writePreference(const char* key, const PreferenceStore::Value& value);
    void restartPromptCountdown();
    std::optional<AnalysisError> currentUnavailability();
    void finishReconcileRun();
    void cancelDownloadWatches();

    // Registers `handler` for one signal of `center`, with the model as the connection's context,
    // and keeps the connection in `observers`.
    template <class Center, class Signal, class Handler>
    void observeNotification(Center* center, Signal signal, Handler handler)
    {
        if (!center)
            return;
        observers_.push_back(connect(center, signal, this, [this, handler] { handler(*this); }));
    }
    void setSystemPauseFlag(PauseFlag flag);
    void clearSystemPauseFlag(PauseFlag flag, PauseFlag other);

    static Task<void> runDelayedSave(QPointer<AppModel> model, Duration delay);
    static Task<void> runLocationCheck(QPointer<AppModel> model, Duration interval);
    static Task<void> runReconcile(QPointer<AppModel> model, std::vector<ReconcileInput> inputs,
                                   ReconcileEnvironment environment, ReconcileRequest request);
    static Task<void> runDownloadWatch(QPointer<AppModel> model, QUuid id, QUrl url, std::optional<QByteArray> bookmark);
    ReconcileEnvironment reconcileEnvironment();
    void finishDownload(const QUuid& id, std::optional<DownloadState> state);
    void setDownloadState(const QUuid& id, DownloadState state);
    void forgetDownloadState(const QUuid& id);

    // ---- Helpers of the expiry and the watched folder ----------------------------------------

    // Stores the timer's date for `id`, replacing an earlier one, and reschedules.
    void setExpirationDate(const QUuid& id, Date date);
    void retryUnreachableExpiration(const QUuid& id);
    // Drops the record (its file stays) and saves, unless the model went away meanwhile.
    void removeExpiredRecord(const QUuid& id);
    // Opens `folder` in place of the watched one: the records inside the old folder (by
    // standardized path, `oldPrefix` with its final "/") are rewritten to the new one when a
    // prefix is given, every record gets its access, the old folder's access is released and the
    // watcher re-pointed. False when the model went away in the watcher's report.
    bool reopenWatchFolder(const QUrl& folder, const std::optional<QString>& oldPrefix);

    // The stored properties, in declaration order.
    std::vector<ScreenshotItem> items_;
    QSet<QUuid> selectedItemIDs_;
    TemporaryDuration lastTemporaryDuration_ = TemporaryDuration::fiveMinutes;
    bool menuBarEnabled_ = true;
    LoginItemService::Status loginItemStatus_ = LoginItemService::Status::notRegistered;
    bool showPopupThumbnail_ = true;
    bool analyzeScreenshots_ = true;
    QSet<QUuid> analyzingIDs_;
    std::optional<AnalysisError> intelligenceUnavailability_;
    bool showsDeleteImmediately_ = false;
    bool deletesChosenImmediately_ = false;
    bool deletesExpiredImmediately_ = false;
    bool popupAutoSaveEnabled_ = false;
    int popupAutoSaveSeconds_ = 10;
    ScreenshotNaming screenshotNaming_ = ScreenshotNaming::original;
    bool includesNonCaptureImages_ = false;
    std::optional<HotKeyShortcut> hotKeyShortcut_;
    std::optional<QString> hotKeyError_;
    std::optional<ScopedError> promptError_;
    std::optional<ScopedError> inboxError_;
    std::optional<ScopedError> settingsError_;
    std::optional<BackgroundIssue> backgroundIssue_;
    std::optional<QUrl> watchFolderURL_;
    WatcherStatus watcherStatus_ = WatcherStatus::notChosen;
    std::optional<QUrl> macOSScreenshotFolder_;
    std::optional<ScreenshotLocationChange> lastScreenshotLocationChange_;
    bool watchFolderHasReceivedScreenshot_ = false;
    std::optional<QString> dismissedLocationMismatchPath_;
    bool hasSeenWelcome_ = false;
    QSet<QUuid> unavailableItemIDs_;
    QSet<QUuid> evictedItemIDs_;
    QSet<QUuid> iCloudItemIDs_;
    QHash<QUuid, DownloadState> downloadStates_;
    std::vector<QUuid> promptQueue_;
    std::int64_t promptFocusRequest_ = 0;
    std::int64_t promptContentGeneration_ = 0;
    AppModelDependencies dependencies_;
    // Beside the dependencies: what the model runs on rather than what it reaches.
    Runtime runtime_;
    ExpirationScheduler expirationScheduler_;
    PopupAutoSaveScheduler popupAutoSaveScheduler_;
    AsyncGate modelGate_{1};
    AsyncGate ocrGate_{2};
    bool didStart_ = false;
    std::optional<QUrl> folderAccessURL_;
    std::optional<WatchFolderPaths> watchFolderPaths_;
    QHash<QUuid, QUrl> itemAccess_;
    QHash<QUuid, TaskHandle> analysisTasks_;
    QHash<QUuid, TaskHandle> downloadWatches_;
    QHash<QUuid, QUuid> analysisGenerations_;
    QHash<QUuid, TaskHandle> ocrTasks_;
    bool modelWasUnavailable_ = false;
    QSet<QUuid> protectedItems_;
    QHash<QUuid, std::int64_t> expirationFailures_;
    QHash<QUuid, std::int64_t> unreachableExpirations_;
    std::optional<TaskHandle> saveTask_;
    bool recordsReadOnly_ = false;
    std::optional<HotKeyToken> hotKeyToken_;
    bool hotKeysSuspended_ = false;
    bool announcesPromptChangesPolitely_ = false;
    bool announcesShortcutHint_ = true;
    std::optional<QUuid> lastVisiblePromptID_;
    std::optional<TaskHandle> locationCheckTask_;
    std::vector<QMetaObject::Connection> observers_;
    bool screensAsleep_ = false;
    bool sessionLocked_ = false;
    std::optional<RecordIndex> recordIndexCache_;
    std::optional<TaskHandle> reconcileTask_;
    std::optional<ReconcileRequest> queuedReconcile_;
    std::optional<PromptNameEdit> promptNameEdit_;
    std::optional<PromptWindowExtraction> promptWindowExtraction_;
    std::optional<QImage> promptExtractionImage_;
    // Which window scan may still apply its result: the scan's own number.
    std::optional<std::uint64_t> promptWindowScan_;

    // The folder picker is open: its nested event loop may call in again.
    bool choosingWatchFolder_ = false;
};

} // namespace quillfern
