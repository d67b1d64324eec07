#pragma once

#include "imaging/AnalysisStatusRow.h"
#include "imaging/ImageOperationsWindows.h"
#include "imaging/ScreenshotFileTransfer.h"
#include "model/BackgroundIssue.h"
#include "model/DownloadRequest.h"
#include "model/DescribeOutcome.h"
#include "model/DownloadState.h"
#include "model/FileDisposal.h"
#include "model/FolderPanelStart.h"
#include "model/FolderRecordsSearch.h"
#include "model/PopupAutoSaveScheduler.h"
#include "model/PromptNameEdit.h"
#include "model/PromptPreviewNotice.h"
#include "model/PromptWindowExtraction.h"
#include "model/ReconcileRequest.h"
#include "model/ReconcileWorker.h"
#include "model/RecordIndex.h"
#include "model/RecordPaths.h"
#include "model/RecordTurns.h"
#include "model/RenameStep.h"
#include "model/ScopedError.h"
#include "model/ScreenshotFolderMatch.h"
#include "model/ScreenshotLocationChange.h"
#include "model/WaitingRecords.h"
#include "platform/BackgroundRunner.h"
#include "platform/ClipboardRefusal.h"
#include "platform/Clock.h"
#include "platform/FileStamp.h"
#include "platform/LooksInTurn.h"
#include "platform/MainLoop.h"
#include "platform/MainThread.h"
#include "platform/PatientLook.h"
#include "platform/RecognizedText.h"
#include "platform/SerialWriter.h"
#include "platform/SharedTask.h"
#include "platform/Task.h"
#include "records/RecordFileText.h"
#include "records/RecordJournal.h"
#include "records/RecordRuns.h"
#include "records/SeenArrival.h"
#include "records/AnalysisError.h"
#include "records/FilenameRules.h"
#include "records/ScreenshotItem.h"
#include "records/ScreenshotRecordStore.h"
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
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

class Pasteboard;
class SystemEvents;
class SystemWakeSource;
namespace testing {
class ModelHarness;
}

// What the start-up settling of interrupted steps found for records.
struct SettledSteps {
    // The records whose interrupted replacement was finished, with their new file's identity.
    std::vector<std::pair<QUuid, std::optional<FileIdentity>>> replaced;
    // The records whose move was cut short once the original was gone and the copy whole: where
    // the record was, where the copy stands, its identity and bookmark there.
    struct Moved {
        QUuid id;
        QUrl from;
        QUrl to;
        std::optional<FileIdentity> identity;
        std::optional<QByteArray> bookmark;
        // The move's journal, removed once the record file holds the new place.
        QString journal;
        // A rename of the program's own: the record keeps its decision.
        bool renamed = false;
    };
    std::vector<Moved> moved;
};

// The one object that holds the program's state: the records, the person's settings, the popup
// queue, the state of the watched folder and of the system, and the handles of every task it runs.
// Views read its properties and call its operations; nothing else owns records. Main thread only:
// every operation checks it.
//
// Published properties notify through assignObserved: willChange() before every assignment (equal
// values included), then the value and its side effects, then xChanged(). Plain members notify
// nobody. Every write of `items` goes through setItems() (the whole list: drops the record index)
// or one of the writes setItem(), insertItem(), insertItems() and removeItems(), which patch the
// index and the writer's runs in place.
//
// The operations are split by concern: settings and queries (AppModelSettings.cpp), construction
// and start-up (AppModelStartup.cpp), saving (AppModelSaving.cpp), system events
// (AppModelSystemEvents.cpp), arrival of screenshots (AppModelArrival.cpp), the records' own
// bookmarks and access (AppModelItemAccess.cpp), reconciliation with the disk
// (AppModelReconcile.cpp), removing records (AppModelRemoval.cpp), cloud downloads
// (AppModelDownloads.cpp), the popup countdown (AppModelCountdown.cpp), expiry
// (AppModelExpiry.cpp), the watched folder (AppModelWatchFolder.cpp), where screenshots are saved
// (AppModelScreenshotLocation.cpp), and what is done with a recorded screenshot (the files named
// in its section below).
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
        // Where the record file's writes run, one at a time; the background runner when none.
        BackgroundRunner* writer = nullptr;
        // Where the looks at the watched folder, its stored reference, the screenshot tool's
        // folder and the records' bookmarks run; the background runner when none.
        BackgroundRunner* folderLooks = nullptr;
        // Where the record journal's batches are appended, one at a time, never behind a whole
        // write of the record file; the writer when none.
        BackgroundRunner* journal = nullptr;

        // The program's: the process's loop, the shared pool, and runners of their own for the
        // writer and the folder looks, so that neither waits behind work stuck on a volume whose
        // server stopped answering. `clock` times everything. Main thread, once the application
        // object exists.
        static Runtime live(Clock& clock);
    };

    // When the record file is read: before the constructor returns, or on the background runner
    // while the event loop already runs (the program: a large file would keep a relaunch waiting).
    enum class RecordLoading { now, inBackground };

    // Reads the settings, loads the records (or starts loading them) and connects the watcher;
    // touches nothing else.
    AppModel(AppModelDependencies dependencies, Runtime runtime, QObject* parent = nullptr,
             RecordLoading loading = RecordLoading::now);
    // Cancels every task it runs and removes its system observers.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // ---- Published properties (AppModelSettings.cpp) -------------------------------------------

    const std::vector<ScreenshotItem>& items() const { return items_; }
    void setItems(std::vector<ScreenshotItem> items);
    // Writes one record in place (a write of `items`, published as such).
    void setItem(std::size_t position, ScreenshotItem item);
    // The same write, made by `change` on the record where it stands: a change of a field or two
    // copies the record once, for what it was.
    void updateItem(std::size_t position, const std::function<void(ScreenshotItem&)>& change);
    // `change` made on each record at `positions`, as one write of `items`: an itemReplaced for
    // each, then one itemsChanged.
    void updateItems(const std::vector<std::size_t>& positions, const std::function<void(ScreenshotItem&)>& change);
    // Inserts one record at `position` (a write of `items`, published as such).
    void insertItem(std::size_t position, ScreenshotItem item);
    // Inserts `items` at `position`, in their order, as one write: the list moves once, the index,
    // the writer's runs and the views follow the span of them.
    void insertItems(std::size_t position, std::vector<ScreenshotItem> items);
    // Removes the records with these ids, keeping the order of the others; published once when any
    // was there. Returns how many were removed.
    std::size_t removeItems(const QSet<QUuid>& ids);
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
    // Why the preference file lacks the latest settings (the store's reason); none while it holds them.
    const std::optional<QString>& preferencesWriteFailure() const { return preferencesWriteFailure_; }
    void setPreferencesWriteFailure(std::optional<QString> failure);
    const std::optional<QString>& hotKeyError() const { return hotKeyError_; }
    void setHotKeyError(std::optional<QString> error);
    // Set while the shortcut recorder holds the hot keys off, so a failed registration is not
    // retried underneath it. Notifies nobody.
    void setHotKeysSuspended(bool suspended);
    const std::optional<ScopedError>& promptError() const { return promptError_; }
    void setPromptError(std::optional<ScopedError> error);
    const std::optional<ScopedError>& inboxError() const { return inboxError_; }
    void setInboxError(std::optional<ScopedError> error);
    const std::optional<ScopedError>& settingsError() const { return settingsError_; }
    void setSettingsError(std::optional<ScopedError> error);
    const std::optional<BackgroundIssue>& backgroundIssue() const { return backgroundIssue_; }
    void setBackgroundIssue(std::optional<BackgroundIssue> issue);
    const std::optional<QUrl>& watchFolderURL() const { return watchFolderURL_; }
    // Without paths, those of the folder as written (the disk is not asked where its links lead).
    void setWatchFolderURL(std::optional<QUrl> url, std::optional<WatchFolderPaths> paths = std::nullopt);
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
    // The watched folder's volume and inode, from its bookmark, or read at the first open that
    // found it; a folder with others at the path is not the watched folder.
    const std::optional<FolderIdentity>& watchFolderIdentity() const { return watchFolderIdentity_; }
    // Records whose files one run found missing together with most of the folder's: they wait,
    // unavailable, for a second run to agree before they are removed.
    const QSet<QUuid>& unconfirmedRemovals() const { return unconfirmedRemovals_; }
    const QHash<QUuid, QUrl>& itemAccess() const { return itemAccess_; }
    const QHash<QUuid, std::int64_t>& unreachableExpirations() const { return unreachableExpirations_; }
    // True only while one reconciliation's outcomes are applied: a popup brought up then is
    // announced at low priority.
    bool announcesPromptChangesPolitely() const { return announcesPromptChangesPolitely_; }
    const QHash<QUuid, TaskHandle>& analysisTasks() const { return analysisTasks_; }
    const QHash<QUuid, QUuid>& analysisGenerations() const { return analysisGenerations_; }
    const QHash<QUuid, SharedTask<RecognizedText>>& ocrTasks() const { return ocrTasks_; }
    const QHash<QUuid, TaskHandle>& downloadWatches() const { return downloadWatches_; }
    bool modelWasUnavailable() const { return modelWasUnavailable_; }
    const QSet<QUuid>& protectedItems() const { return protectedItems_; }
    const QHash<QUuid, std::int64_t>& expirationFailures() const { return expirationFailures_; }
    const std::optional<TaskHandle>& saveTask() const { return saveTask_; }
    const std::optional<TaskHandle>& saveRetryTask() const { return saveRetryTask_; }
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
    // How many screenshots the next start offers in the popup again: every pending record that
    // can be reached, also those dismissed from the popup meanwhile. The quit question counts these,
    // and the Review command asks whether there are any. Kept by every write: no walk of the list.
    std::int64_t waitingAtNextStartCount() const;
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

    // Connects the model to the system in a fixed order; once. Before the records are loaded it
    // waits for them, and starts on the loaded list.
    void start();
    // The records are in memory: loaded, or being loaded in the background.
    bool recordsLoaded() const { return recordsLoaded_; }
    // The model is starting (or loading its records to start) and has not yet had the answer for
    // the folder chosen in an earlier run: watchFolderURL() being none does not mean none is chosen.
    bool awaitsStoredFolder() const { return awaitsStoredFolder_; }
    // Runs `action` on the main thread once the model has started on its loaded records: at once
    // when it has, else after the start the load brings. Nothing runs when the model is gone.
    void afterStart(std::function<void()> action);
    // Makes `folder` the watched one once a worker has looked at it (at once when the look answers
    // in place); a look that does not answer in time counts as a disk that is not connected.
    void openWatchFolder(const std::optional<QUrl>& folder);
    // Why the watched folder (or `folder`, which the watched folder may become) cannot be watched
    // now, or none when it is the watched folder and can be listed and searched.
    std::optional<WatcherStatus> watchFolderProblem(const std::optional<QUrl>& folder = std::nullopt) const;
    // The same from the probes alone, for a worker: `expected` is the chosen folder's identity.
    static std::optional<WatcherStatus> folderProblemWith(const AppModelDependencies& probes, const QUrl& folder,
                                                          const std::optional<FolderIdentity>& expected);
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

    // Hands the records to the writer now, or puts up the banner that says why not. Absorbs a
    // waiting save. What changed goes into the record journal at once, appended and synced on a
    // runner of its own; the writer encodes and writes the whole file after it, off the main
    // thread, one write at a time; a failure raises the banner when it comes back and leaves the
    // records marked unsaved.
    // When thousands of records changed since the last write (a decision or removal of many),
    // the writer's copy of them is made a slice per turn first and the write asked for after:
    // saveTask() waits meanwhile, and a quit writes at once.
    void saveNow();
    // Asks for a save within the coalescing delay; a waiting save already covers this change.
    void scheduleSave();
    // Saves in a later turn of the loop, sooner than a coalesced save.
    void saveInALaterTurn();
    // The Inbox banner's button.
    void dismissBackgroundIssue();
    void refreshExpiryFailureIssue();
    // As the program quits, or the session saves its state (the program may go on after it):
    // writes what it knows into the record journal first (every change, and the screenshots seen
    // arriving), after stopping a whole write under way that would hold the room it needs; then
    // looks at the watched folder for screenshots that landed since the watcher's last look and
    // writes those down too. Within `saveFinishLimit` (a test may give the whole write
    // `saveJournalAfter` first). None when the records on disk (file and journal) are the latest;
    // else why not, for a person. A program that goes on writes the whole file afterwards.
    std::optional<QString> flushPendingSave();
    // A write failed and no later one has succeeded: the file lacks changes the model holds.
    bool hasUnsavedRecords() const { return recordsUnsaved_; }
    const SerialWriter& recordsWriter() const { return *recordsWriter_; }
    const SerialWriter& journalWriter() const { return *journalWriter_; }

    // ---- System events (AppModelSystemEvents.cpp) ----------------------------------------------

    void installSystemObservers();
    void applicationDidBecomeActive();
    void systemDidWake();
    void refreshLoginItemStatus();
    void refreshIntelligenceAvailability();
    void retryHotKeyRegistration();

    // ---- The popup (AppModelStartup.cpp, AppModelPopupQueue.cpp, AppModelPromptDecisions.cpp) --

    void presentNextPrompt();
    void startPromptCountdown(const QUuid& id);
    // The action registered for the review shortcut: holds the model weakly.
    std::function<void()> reviewHotKeyAction();
    void reviewScreenshot();
    // How long a review asked for while screenshots are still on their way (landed, their record
    // not made yet, or the folder changed and not looked at yet) waits for the first of them to
    // come up.
    static constexpr Duration kReviewWaitsForArrival = std::chrono::seconds(5);
    // A review is waiting for a screenshot on its way.
    bool reviewAwaitsArrival() const { return reviewAwaitsArrival_; }
    // Inside a task: writes the popup's extracted window over the screenshot; throws when it cannot.
    // Meanwhile the popup's decisions wait, as while the window is looked for.
    Task<void> saveExtractedWindow(const QUuid& id);
    // The popup's extracted window of `id` is being written over the screenshot.
    bool isSavingWindow(const QUuid& id) const { return savingWindowID_ == id; }

    // ---- Errors and the watched folder (AppModelWatchFolder.cpp) -------------------------------

    using FolderPanelStart = quillfern::FolderPanelStart;

    // The one channel through which the model shows a failure to a window. The popup's error is
    // also spoken.
    void reportError(const ScopedError& error, ErrorScope scope);
    // Where the folder picker opens: the preferred folder, else the watched one, else where
    // screenshots are saved, else the pictures folder, else the home folder. The screenshot tool's
    // location is read afresh and the folders looked at on a worker; `then` gets the start on this
    // thread once the look has answered, or the home folder when it has not within its time (a
    // folder on a server that stopped answering is never waited for).
    void folderPanelStart(const std::optional<QUrl>& preferred, std::function<void(const FolderPanelStart&)> then);
    // Asks the person for a folder and watches it. Returns at once; the picker opens once its start
    // is known (see folderPanelStart). `closed` runs once the picker has closed and the chosen
    // folder is in use or was refused (not when the model is gone by then). A second call while
    // the start is looked for does nothing; one while the picker is open opens it anew, and the
    // first call's picker closes with none chosen.
    void chooseWatchFolder(const std::optional<QUrl>& preferred, ErrorScope scope, std::function<void()> closed = {});
    // Watches `folder` from now on: stores its bookmark (a failure is reported to `scope` and
    // changes nothing), gives every record a way back to its file, re-points the watcher and
    // reconciles every record. `then` runs once the folder is in use, or was refused.
    void useWatchFolder(const QUrl& folder, ErrorScope scope, std::function<void()> then = {});
    // Follows the stored bookmark when it now leads to another reachable folder (a renamed or
    // moved folder), rewriting the records' paths below the old one. After start only.
    void retryWatchFolder();
    // A folder beside the watched one's path that holds the watched folder's screenshots, offered
    // while the watched folder cannot be found on a volume where only its screenshots tell it
    // (a folder renamed on a stick). Never taken on the model's own: the person who chooses it
    // (useWatchFolder) takes it for the folder renamed, and the records follow it.
    const std::optional<QUrl>& offeredWatchFolder() const { return offeredWatchFolder_; }
    // The person said no: that folder is not offered again until a folder is chosen.
    void declineWatchFolderOffer();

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
    // The same for every id that came due together: the records are found in one pass, their
    // files looked at and disposed of by a few workers' jobs, and the records that go are removed
    // together, with one save.
    void handleExpirations(const QList<QUuid>& ids);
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
    // The screenshot tool has a folder setting of its own that the person could change there.
    bool screenshotToolHasLocationSetting() const;
    // Makes the screenshot tool save into the watched folder, checked by reading the setting back;
    // failures go to Settings. A change that took effect can be undone until the program quits.
    void pointMacOSAtWatchFolder();
    void undoScreenshotLocationChange();

    // ---- Arrival (AppModelArrival.cpp) ----------------------------------------------------------

    // The watcher's report of a new file: nothing for a known path, the record follows a moved
    // file, else a new record (pending, or Saved when it arrived already made).
    // Queues the arrival; what it needs to know of the file is read on the background runner and
    // the record is made on a later turn, in the order the files arrived.
    void receiveScreenshot(const QUrl& url, bool arrivedFromElsewhere);
    // Arrivals handed over whose files are still being looked at.
    bool arrivalsPending() const { return !arrivals_.empty(); }
    // The record path key, formed without touching the disk from the folders workers resolved
    // (AppModelRecordKeys.cpp); a folder not resolved yet is keyed by a guess and looked at on a
    // worker, and the keys formed from the guess are formed again once the answer is in.
    QString recordPathKey(const QUrl& url) const;
    // Takes what a worker found of the folders that hold records: keys that change with it are
    // formed again (the record index is dropped).
    void learnResolvedFolders(const ResolvedFolders& folders);
    // The records by path key and file number, built on demand, patched by every one-record write
    // and dropped when the whole list or the watched folder changes. Valid until the next write.
    const RecordIndex& recordIndex();

    // ---- The records' bookmarks and access (AppModelItemAccess.cpp) ---------------------------

    // A fresh bookmark of the record's file, made on a worker: until it comes the record keeps its
    // own, or takes `fallback` when it has none, and it keeps them when none can be made. The new
    // bookmark lands only while the record still names that file and no later bookmark was asked
    // for; one that lands after this call is saved with the coalesced save, else nothing is saved.
    void refreshItemBookmark(std::size_t position, std::optional<QByteArray> fallback);
    // As refreshItemBookmark, with the bookmark already made (none when it could not be); a
    // bookmark asked for before and not come yet no longer lands.
    void storeItemBookmark(std::size_t position, std::optional<QByteArray> made, std::optional<QByteArray> fallback);
    // Access to the record's file: the folder's access when it covers the file, else its own,
    // through `knownURL` or its bookmark, which is resolved on a worker (the access opens when the
    // answer comes, if the record still has that file and bookmark).
    void openItemAccess(std::size_t position, const std::optional<QUrl>& knownURL);
    // Holds access to `url` for the record; false when it cannot be started.
    bool beginItemAccess(const QUuid& id, const QUrl& url);

    // ---- Reconciliation with the disk (AppModelReconcile.cpp) ---------------------------------

    // After start only: a run over every record, or over one.
    void reconcileAll();
    // As reconcileAll, but nothing while a run is under way or queued (a window's activation).
    void reconcileAllUnlessPending();
    void reconcileItem(const QUuid& id);
    // Starts a run now; callers check first that none runs (requestReconcile does).
    void reconcile(ReconcileRequest request);
    // Starts a run, or merges the request into the queued one while a run is active.
    void requestReconcile(ReconcileRequest request);
    // Applies one run's outcomes on the main thread. An outcome is skipped when its record is gone
    // or its file, bookmark or identity changed since the inputs were taken.
    void applyReconcileOutcomes(const QHash<QUuid, ReconcileOutcome>& outcomes, const std::vector<ReconcileInput>& inputs,
                                bool polite, bool dropsUnavailableFromQueue);
    // The same for a run's sorted outcomes (what the program applies): it looks at the records that
    // changed and at those the model keeps a mark, a download, access or a held prompt for.
    void applyReconcileVerdicts(const ReconcileVerdicts& verdicts, const std::vector<ReconcileInput>& inputs,
                                bool polite, bool dropsUnavailableFromQueue);
    void watcherStatusDidChange(WatcherStatus status);
    void offerPromptsAgain(const std::vector<QUuid>& ids);
    void handleRemovedFiles(const std::vector<QUrl>& urls);
    // The watcher saw a file of the watched folder renamed within it (its own paired move events).
    void handleRenamedFile(const QUrl& from, const QUrl& to);
    // The records that the file arriving at `url` with `identity` is the own file of, moved: by a
    // complete identity, or, where file numbers do not last, by a rename the watcher saw from the
    // record's path and the size and times the record knows.
    std::vector<QUuid> recordsMovedTo(const QUrl& url, const FileIdentity& identity);
    std::optional<std::size_t> indexOfItem(const QUuid& id) const;
    // Where a record stood when an answer about it was asked for: while no record came or went
    // since, it still stands there, and its answer finds it without walking the list.
    struct ItemPlace {
        std::size_t position = 0;
        std::uint64_t placesRevision = 0;
    };
    ItemPlace itemPlace(std::size_t position) const { return ItemPlace{position, itemPlacesRevision_}; }
    // indexOfItem, looking first where the record stood, when that is known.
    std::optional<std::size_t> indexOfItem(const QUuid& id, std::optional<ItemPlace> known) const;
    // Where the record's bookmark points now, when that is another existing file outside the Trash.
    std::optional<QUrl> relocatedURL(std::size_t position);
    // The record takes the new URL; a Temporary record, or a pending one that leaves the watched
    // folder, becomes Saved.
    void relocateItem(std::size_t position, const QUrl& url, const std::optional<QUrl>& scopedURL);

    // ---- Removing records (AppModelRemoval.cpp) -------------------------------------------------

    // Saved for good: no expiry, no pending expiry failure. The prompt is left to the caller.
    void makePermanent(std::size_t position);
    // The same for many records, as one write.
    void makePermanent(const std::vector<std::size_t>& positions);
    // The records leave the popup queue and their countdowns stop; the popup moves on when it
    // showed one of them.
    void resolvePrompts(const QSet<QUuid>& ids);
    // Stops tracking the records; their files are not touched. None of the three saves.
    void removeRecords(const QSet<QUuid>& ids);
    // The same for thousands, `kRecordsRemovedPerTurn` a turn from `from` on (each removal closes the
    // list's gaps once, and the window answers between); then a save and `then`. Gone with the model,
    // nothing more is done.
    void removeRecordsByTurns(std::shared_ptr<const std::vector<QUuid>> ids, std::size_t from,
                              std::function<void()> then);
    static constexpr std::size_t kRecordsRemovedPerTurn = 1000;

    // ---- Cloud downloads (AppModelDownloads.cpp) ------------------------------------------------

    // Starts following a download of an evicted cloud file; nothing while one is followed.
    void requestDownload(const QUuid& id);
    void cancelDownload(const QUuid& id);
    void cancelAllDownloads();

    // ---- Analysis (AppModelAnalysis.cpp) -------------------------------------------------------

    // Reads and describes the screenshot in the background; nothing while one runs for it.
    void startAnalysis(const ScreenshotItem& item);

    // ==== What the model does with a recorded screenshot ========================================
    // The popup queue (AppModelPopupQueue.cpp), renaming (AppModelRename.cpp), Temporary and Keep
    // (AppModelTemporaryAndKeep.cpp), the Trash (AppModelTrash.cpp), text recognition and
    // descriptions (AppModelAnalysis.cpp), Extract Window (AppModelExtractWindow.cpp), the popup's
    // decisions (AppModelPromptDecisions.cpp), copying (AppModelCopy.cpp), crop and move
    // (AppModelCropAndMove.cpp), the login item and the review shortcut
    // (AppModelLoginAndShortcut.cpp).

    using DescribeOutcome = quillfern::DescribeOutcome;
    using PromptPreviewNotice = quillfern::PromptPreviewNotice;
    using DownloadStateMap = QHash<QUuid, DownloadState>;

    using RenameOutcome = quillfern::RenameOutcome;
    // Why a screenshot goes away; with the two delete-immediately settings it decides whether the
    // file is deleted rather than moved to the Trash. `trashOnly` is a question that promised the
    // Trash being confirmed: it never deletes, whatever the settings say by then.
    enum class DisposalReason { chosen, expired, deleteImmediately, trashOnly };
    // `notOwnFile`: another item has the record's name now, and nothing was disposed of; `noTrash`:
    // the file's drive has no Trash, and the file stays.
    // `diskFull`: failed because the file's disk has no room.
    enum class TrashOutcome { removed, notTracked, inUse, failed, diskFull, unreachable, notOwnFile, noTrash };
    // How many screenshots of a list stayed, and why.
    struct DisposalCounts {
        int inUse = 0;
        int failed = 0;
        int unreachable = 0;
        int moved = 0;
        int noTrash = 0;
        // Chosen before the last quit, and changed since.
        int changed = 0;
        // The ids counted in `noTrash`.
        QList<QUuid> withoutTrash;
    };

    // What the window scan gave: the scan, or the error it threw. `kind` is the capture kind read
    // from the file, when the scan was asked to read it; a window capture is not scanned.
    struct WindowScanResult {
        std::optional<ImageOperations::WindowScan> scan;
        std::exception_ptr error;
        std::optional<CaptureKind> kind;
    };

    // ---- The popup queue ------------------------------------------------------------------------

    // Notes the screenshot the popup shows; a change drops the previous one's name edit and window
    // extraction and counts a new content generation.
    void setVisiblePrompt(const std::optional<QUuid>& id);
    // What a screen reader says when a screenshot comes up.
    QString promptAnnouncement(bool includesShortcutHint) const;
    // The shown screenshot leaves the queue undecided; it stays pending in the Inbox.
    void dismissPrompt();

    // ---- Renaming -------------------------------------------------------------------------------

    // Each rename runs on a worker (the file may lie on a server that stopped answering), in turn
    // with the other renames of the record: the last name asked for is the one the file keeps. Its
    // answer comes on the main thread, never once the model is gone; an answer that has nothing
    // to do comes within the call.
    // Renames the record's file in its own folder to the sanitized name, never replacing a file.
    // Neither saves nor reports.
    void renameFile(std::size_t position, const QString& typedName, std::function<void(RenameOutcome)> done = {});
    // As renameFile, reporting a failure to the scope; `done` gets true when renamed or unchanged.
    // Does not save.
    void renameItemAtIndex(std::size_t position, const QString& typedName, ErrorScope scope,
                           std::function<void(bool)> done = {});
    // The name typed in the popup, for its Keep or Temporary: a refusal is reported to the popup
    // while it shows the screenshot and raises the Inbox's banner, which outlives the popup's next
    // screenshot. Saves once the file got its new name (the decision has saved before).
    void renameFromPrompt(std::size_t position, const QString& typedName);
    // By id; saves when the file got a new name. False at once for a record that is not there.
    void renameItem(const QUuid& id, const QString& typedName, ErrorScope scope, std::function<void(bool)> done = {});
    // A rename of the record's file is under way or waits for its turn.
    bool isRenaming(const QUuid& id) const { return renameTurns_.isBusy(id); }
    void useSuggestedNames(const std::vector<ScreenshotItem>& items, ErrorScope scope);
    static std::optional<ScopedError> renameSummaryError(int failed, int unavailable, int moved = 0);
    static QString renameUnavailableMessage(const QString& fileName);
    static QString renameFailedMessage(const QString& fileName);
    static QString renameDiskFullMessage(const QString& fileName);
    static QString renameMissingMessage(const QString& fileName);
    // What a failed rename of `fileName` says: which screenshot, and why.
    static QString renameErrorMessage(const QString& fileName, RenameOutcome outcome);

    // ---- Temporary and Keep ---------------------------------------------------------------------

    // The popup's Temporary for a pending screenshot, renamed first when a name is typed.
    void makeTemporary(const QUuid& id, TemporaryDuration duration, const std::optional<QString>& typedName);
    // Only pending, reachable screenshots become Temporary: a Saved one is never given an expiry.
    // By id, the records as they are now are decided: a choice of thousands is not copied.
    void makeItemsTemporary(const std::vector<QUuid>& ids, TemporaryDuration duration);
    void makeItemsTemporary(const std::vector<ScreenshotItem>& items, TemporaryDuration duration);
    // Reachable screenshots not yet Saved become Saved.
    void keepItems(const std::vector<QUuid>& ids);
    void keepItems(const std::vector<ScreenshotItem>& items);

    // ---- The Trash ------------------------------------------------------------------------------

    // Moves the record's file to the Trash, or deletes it, on a worker once it is found to be the
    // record's own file; `done` gets the outcome on the main thread (at once when the record is in
    // use or unknown; never once the model is gone). The record is left to the caller.
    void disposeFile(const ScreenshotItem& item, bool deleting, std::function<void(TrashOutcome)> done);
    // The disposal, then the record's removal or the error; `done`, when given, follows both.
    void moveToTrash(const ScreenshotItem& item, ErrorScope scope, DisposalReason reason,
                     std::function<void(TrashOutcome)> done = {});
    // One worker run for the whole list, then one removal, one save and at most one error.
    void moveItemsToTrash(const std::vector<ScreenshotItem>& items, ErrorScope scope, DisposalReason reason);
    // The same for the records with these ids, as they stand now.
    void moveItemsToTrash(const std::vector<QUuid>& ids, ErrorScope scope, DisposalReason reason);
    static QString disposalErrorTitle(bool deleting);
    static std::optional<ScopedError> trashSummaryError(int inUse, int failed, int unreachable, bool deleting);
    static std::optional<ScopedError> trashSummaryError(const DisposalCounts& counts, bool deleting);
    // Forgets every record; the files stay.
    void clearRecords();
    // On its way to the Trash, or to deletion (the person's choice, written on the record, or its
    // expiry): the record takes no other decision until the disposal has answered.
    bool isBeingDisposed(const QUuid& id) const;
    bool isBeingDisposed(const ScreenshotItem& item) const;
    // For the quit, before it writes: the records whose files a disposal under way has already
    // thrown away leave the list, so that what it did is recorded; what it had not done yet stays
    // written on the records for the next start.
    void recordDisposalsDone();

    // ---- Text recognition and descriptions -------------------------------------------------------

    // At most one description, and two text recognitions, at a time.
    const AsyncGate& modelGate() const { return modelGate_; }
    const AsyncGate& ocrGate() const { return ocrGate_; }
    // Ends the id's analysis state, only for the analysis of that generation.
    void finishAnalysis(const QUuid& id, const QUuid& generation);
    // Inside a task: the record's text, stored or recognized (sharing a recognition under way).
    // Never writes the record.
    Task<std::optional<QString>> recognizeText(const ScreenshotItem& item);
    // Inside a task: recognizes and stores the record's text; "" only for an image read whole that
    // holds none.
    Task<void> extractText(const QUuid& id);

    // ---- Extract Window --------------------------------------------------------------------------

    // Inside a task: the popup's Extract Window toggle for the screenshot it shows; gives the
    // notice to show, if any.
    Task<std::optional<PromptPreviewNotice>> setWindowExtraction(bool on);
    // Inside a task: the window scan of the file, off the main thread in the line of the file's
    // volume; never throws. With `readsKind`, the file's capture kind is read there first.
    Task<WindowScanResult> runWindowScan(const QUrl& url, bool readsKind = false);
    // The crop editor's last "Include window shadow" choice: every editor opened later starts with
    // it, and while it is on Extract Window takes in the window's shadow too. False at launch,
    // never saved; not published (nothing shows it).
    bool rememberedIncludesShadow() const { return rememberedIncludesShadow_; }
    void setRememberedIncludesShadow(bool on) { rememberedIncludesShadow_ = on; }

    // ---- The popup's decisions -------------------------------------------------------------------

    // The record still exists, can be reached and has the snapshot's file; with `decoded`, the stamp
    // of the file when its image was read, also that the record's file is that one. Reads no file:
    // the replacement itself compares the file with `decoded` before it touches anything.
    bool isSnapshotCurrent(const ScreenshotItem& snapshot, const std::optional<FileStamp>& decoded = std::nullopt) const;
    // Inside a task: writes the cropped image in place of the screenshot's file on a worker (see
    // replaceImageFile); the old file goes to the Trash, and the record, found again by id and still
    // on the same file, forgets what it knew of the old image. Throws, changing nothing, when it
    // cannot. `image` and `decoded` come from the same read of the file.
    Task<void> replaceImage(const ScreenshotItem& snapshot, QImage image, QRectF crop,
                            std::optional<FileStamp> decoded = std::nullopt);
    // Inside a task: false when the decision must wait or the window could not be saved (reported
    // to the popup).
    Task<bool> commitExtractedWindow(const QUuid& id);
    void keepFromPrompt(const QUuid& id, const QString& typedName);
    void makeTemporaryFromPrompt(const QUuid& id, TemporaryDuration duration, const QString& typedName);

    // ---- Copying ---------------------------------------------------------------------------------

    // The extracted window, or else the screenshot (as copyScreenshot).
    bool copyFromPrompt(const ScreenshotItem& item, std::shared_ptr<Pasteboard> pasteboard);
    // Reads the screenshot's file on a worker, then writes it to `pasteboard`: "copied" is announced
    // only once the clipboard took it, else the error is reported. False when it is refused at once
    // (no such record, unreachable, not on this computer); true when the read started. A newer copy
    // replaces one still reading.
    bool copyScreenshot(const QUuid& id, std::shared_ptr<Pasteboard> pasteboard, ErrorScope scope);
    // Inside a task; `pasteboard` must outlive it. A clipboard that refuses the text is reported to
    // the popup, with no notice.
    Task<std::optional<PromptPreviewNotice>> copyTextFromPrompt(const QUuid& id, Pasteboard& pasteboard);
    static void announceScreenshotCopied();
    static ScopedError copyUnreadableError(const QUrl& url);
    static ScopedError copyUnreachableError(const QUrl& url);
    static ScopedError copyEvictedError(const QUrl& url);
    // The clipboard did not take the copy (another program holds it); the file is fine.
    static ScopedError copyRefusedError(ClipboardContent content);

    // ---- Protection (AppModelProtection.cpp) ------------------------------------------------------

    // While the crop editor holds a screenshot, the Trash, the expiry and reconciliation leave it
    // alone and its popup countdown pauses; a record reconciliation passed over meanwhile is looked
    // at again once released. Releasing an id not held changes nothing. Main thread.
    void protectItem(const QUuid& id);
    void releaseItem(const QUuid& id);
    // Held by the crop editor, a step on the record's file (a replacement, a move, a rename) or a
    // disposal: reconciliation neither moves nor removes the record meanwhile.
    bool isHeld(const QUuid& id) const;

    // ---- Crop and move ---------------------------------------------------------------------------

    // Inside a task: a crop as a new Saved screenshot in the watched folder, selected; cropped,
    // encoded and written on a worker. Throws, writing nothing.
    Task<void> saveCropAsNew(const ScreenshotItem& source, QImage image, QRectF crop);
    // Asks where to, then moves on a worker; errors go to the Inbox. The screenshot stays held
    // until the move has ended.
    void moveAndRename(QUuid id);
    // Inside a task: moves the file on a worker without replacing anything (to another file
    // system, a copy) and keeps the screenshot, unless its record changed meanwhile. Throws.
    Task<void> moveScreenshot(const ScreenshotItem& item, const QUrl& destination);
    static QString moveErrorMessage(const std::exception_ptr& error);
    // What dragging the screenshot carries: its file; none when it cannot be reached.
    std::optional<ScreenshotFileTransfer> fileTransfer(const QUuid& id) const;

    // ---- Login item and review shortcut ----------------------------------------------------------

    void setLaunchAtLogin(bool on);
    // Stores and registers the shortcut (none: no shortcut); the same one again retries a failed
    // registration.
    void setHotKeyShortcut(std::optional<HotKeyShortcut> shortcut);

    // ---- Bindable properties: a write goes through the setter, with its side effects -------------

    Q_PROPERTY(std::vector<ScreenshotItem> items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QSet<QUuid> selectedItemIDs READ selectedItemIDs WRITE setSelectedItemIDs NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(TemporaryDuration lastTemporaryDuration READ lastTemporaryDuration WRITE setLastTemporaryDuration
                   NOTIFY lastTemporaryDurationChanged)
    Q_PROPERTY(bool menuBarEnabled READ menuBarEnabled WRITE setMenuBarEnabled NOTIFY menuBarEnabledChanged)
    Q_PROPERTY(LoginItemService::Status loginItemStatus READ loginItemStatus WRITE setLoginItemStatus
                   NOTIFY loginItemStatusChanged)
    Q_PROPERTY(bool showPopupThumbnail READ showPopupThumbnail WRITE setShowPopupThumbnail NOTIFY showPopupThumbnailChanged)
    Q_PROPERTY(bool analyzeScreenshots READ analyzeScreenshots WRITE setAnalyzeScreenshots NOTIFY analyzeScreenshotsChanged)
    Q_PROPERTY(QSet<QUuid> analyzingIDs READ analyzingIDs WRITE setAnalyzingIDs NOTIFY analyzingIDsChanged)
    Q_PROPERTY(std::optional<AnalysisError> intelligenceUnavailability READ intelligenceUnavailability
                   WRITE setIntelligenceUnavailability NOTIFY intelligenceUnavailabilityChanged)
    Q_PROPERTY(bool showsDeleteImmediately READ showsDeleteImmediately WRITE setShowsDeleteImmediately
                   NOTIFY showsDeleteImmediatelyChanged)
    Q_PROPERTY(bool deletesChosenImmediately READ deletesChosenImmediately WRITE setDeletesChosenImmediately
                   NOTIFY deletesChosenImmediatelyChanged)
    Q_PROPERTY(bool deletesExpiredImmediately READ deletesExpiredImmediately WRITE setDeletesExpiredImmediately
                   NOTIFY deletesExpiredImmediatelyChanged)
    Q_PROPERTY(bool popupAutoSaveEnabled READ popupAutoSaveEnabled WRITE setPopupAutoSaveEnabled
                   NOTIFY popupAutoSaveEnabledChanged)
    Q_PROPERTY(int popupAutoSaveSeconds READ popupAutoSaveSeconds WRITE setPopupAutoSaveSeconds
                   NOTIFY popupAutoSaveSecondsChanged)
    Q_PROPERTY(ScreenshotNaming screenshotNaming READ screenshotNaming WRITE setScreenshotNaming NOTIFY screenshotNamingChanged)
    Q_PROPERTY(bool includesNonCaptureImages READ includesNonCaptureImages WRITE setIncludesNonCaptureImages
                   NOTIFY includesNonCaptureImagesChanged)
    // A binding only assigns it; storing and registering is setHotKeyShortcut.
    Q_PROPERTY(std::optional<HotKeyShortcut> hotKeyShortcut READ hotKeyShortcut WRITE assignHotKeyShortcut
                   NOTIFY hotKeyShortcutChanged)
    Q_PROPERTY(std::optional<QString> hotKeyError READ hotKeyError WRITE setHotKeyError NOTIFY hotKeyErrorChanged)
    Q_PROPERTY(std::optional<QString> preferencesWriteFailure READ preferencesWriteFailure
                   WRITE setPreferencesWriteFailure NOTIFY preferencesWriteFailureChanged)
    Q_PROPERTY(std::optional<ScopedError> promptError READ promptError WRITE setPromptError NOTIFY promptErrorChanged)
    Q_PROPERTY(std::optional<ScopedError> inboxError READ inboxError WRITE setInboxError NOTIFY inboxErrorChanged)
    Q_PROPERTY(std::optional<ScopedError> settingsError READ settingsError WRITE setSettingsError NOTIFY settingsErrorChanged)
    Q_PROPERTY(std::optional<BackgroundIssue> backgroundIssue READ backgroundIssue WRITE setBackgroundIssue
                   NOTIFY backgroundIssueChanged)
    Q_PROPERTY(std::optional<QUrl> watchFolderURL READ watchFolderURL WRITE setWatchFolderURL NOTIFY watchFolderURLChanged)
    Q_PROPERTY(WatcherStatus watcherStatus READ watcherStatus WRITE setWatcherStatus NOTIFY watcherStatusChanged)
    Q_PROPERTY(std::optional<QUrl> macOSScreenshotFolder READ macOSScreenshotFolder WRITE setMacOSScreenshotFolder
                   NOTIFY macOSScreenshotFolderChanged)
    Q_PROPERTY(std::optional<ScreenshotLocationChange> lastScreenshotLocationChange READ lastScreenshotLocationChange
                   WRITE setLastScreenshotLocationChange NOTIFY lastScreenshotLocationChangeChanged)
    Q_PROPERTY(bool watchFolderHasReceivedScreenshot READ watchFolderHasReceivedScreenshot
                   WRITE setWatchFolderHasReceivedScreenshot NOTIFY watchFolderHasReceivedScreenshotChanged)
    Q_PROPERTY(std::optional<QString> dismissedLocationMismatchPath READ dismissedLocationMismatchPath
                   WRITE setDismissedLocationMismatchPath NOTIFY dismissedLocationMismatchPathChanged)
    Q_PROPERTY(bool hasSeenWelcome READ hasSeenWelcome WRITE setHasSeenWelcome NOTIFY hasSeenWelcomeChanged)
    Q_PROPERTY(QSet<QUuid> unavailableItemIDs READ unavailableItemIDs WRITE setUnavailableItemIDs
                   NOTIFY unavailableItemIDsChanged)
    Q_PROPERTY(QSet<QUuid> evictedItemIDs READ evictedItemIDs WRITE setEvictedItemIDs NOTIFY evictedItemIDsChanged)
    Q_PROPERTY(QSet<QUuid> iCloudItemIDs READ iCloudItemIDs WRITE setICloudItemIDs NOTIFY iCloudItemIDsChanged)
    Q_PROPERTY(DownloadStateMap downloadStates READ downloadStates WRITE setDownloadStates NOTIFY downloadStatesChanged)
    Q_PROPERTY(std::vector<QUuid> promptQueue READ promptQueue WRITE setPromptQueue NOTIFY promptQueueChanged)
    Q_PROPERTY(std::int64_t promptFocusRequest READ promptFocusRequest WRITE setPromptFocusRequest
                   NOTIFY promptFocusRequestChanged)
    Q_PROPERTY(std::int64_t promptContentGeneration READ promptContentGeneration WRITE setPromptContentGeneration
                   NOTIFY promptContentGenerationChanged)
    Q_PROPERTY(std::optional<PromptWindowExtraction> promptWindowExtraction READ promptWindowExtraction
                   WRITE setPromptWindowExtraction NOTIFY promptWindowExtractionChanged)

signals:
    void willChange();
    // Sent just before the itemsChanged of a write, so that a view can follow the records it
    // touched alone: removed from / written in place at `position` of `items`. A record written in
    // place comes with what it was, so that a view tells apart a change it shows from one it does
    // not; a write of several records in place sends one for each (updateItems). A wholesale write
    // of the list sends none of these.
    // `count` records inserted together at `position` (one or a batch of arrivals): they stand at
    // `position` ... `position + count - 1` of `items`.
    void itemsInserted(std::size_t position, std::size_t count);
    void itemRemoved(std::size_t position);
    void itemReplaced(std::size_t position, const quillfern::ScreenshotItem& before);
    // Sent just before the itemsChanged of a removal of several records at once: their ids, and
    // the places they had in `items` before (ascending), so that a view drops their rows alone
    // instead of taking the whole list again.
    void itemsRemoved(const std::vector<QUuid>& ids, const std::vector<std::size_t>& positions);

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
    void preferencesWriteFailureChanged();
    void promptErrorChanged();
    void inboxErrorChanged();
    void settingsErrorChanged();
    void backgroundIssueChanged();
    void watchFolderURLChanged();
    void watcherStatusChanged();
    void offeredWatchFolderChanged();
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
    void savingWindowChanged();

private:
    // Tests set up the state that later parts of the model write.
    friend class testing::ModelHarness;

    using PauseFlag = bool AppModel::*;

    void assignHotKeyShortcut(std::optional<HotKeyShortcut> shortcut);
    // A start, or the review shortcut with nothing queued, queues this record in the popup.
    bool offersPromptAtStart(const ScreenshotItem& item) const;
    void readPreferences();
    std::unique_ptr<SerialWriter> makeRecordsWriter();
    std::unique_ptr<SerialWriter> makeJournalWriter();
    // Appends what changed to the journal now, waiting at most `bound`; none when written.
    std::optional<QString> journalWithin(std::chrono::milliseconds bound);
    // The record file as read, the journal applied to it, and the runs the writer takes it in,
    // made off the main thread.
    struct LoadedRecords {
        ScreenshotRecordStore::LoadResult result;
        RecordRuns runs;
        RecordRuns::Snapshot asRead;
        bool journalApplied = false;
        // What the journal said was lost, or could not give back.
        std::optional<QString> lostAtQuit;
    };
    static LoadedRecords loadRecords(const ScreenshotRecordStore& store, RecordJournal& journal);
    // The revision of the list right after it took the loaded records.
    std::uint64_t applyLoadedRecords(LoadedRecords loaded);
    void recordsWritten(const SerialWriter::Outcome& outcome);
    void installWatcherCallbacks();
    void writePreference(const char* key, const PreferenceStore::Value& value);
    void restartPromptCountdown();
    std::optional<AnalysisError> currentUnavailability();
    void finishReconcileRun();
    void lookAgainOnceFree(const QUuid& id);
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

    // Saves after `delay`, or in the next turn of the loop without one.
    static Task<void> runDelayedSave(QPointer<AppModel> model, std::optional<Duration> delay);
    static Task<void> runSaveRetry(QPointer<AppModel> model, Duration delay);
    // The write of saveNow() without the slices: the writer takes the list in this turn.
    void writeRecordsNow();
    // Makes the writer's runs of the records changed a slice per turn, then writes.
    static Task<void> runPreparedSave(QPointer<AppModel> model);
    // Encodes the record file's text ahead on the writer's runner, after the runs are made a slice
    // per turn, so that the first save (the one at quit, too) encodes only what changed since.
    static Task<void> preparingRecordsText(QPointer<AppModel> model);
    // Hands the Temporary records among `expiring` to the expiry timer, a slice per turn, each as it
    // stands when its slice comes: armStartExpiries arms the slice from `from` and returns where the
    // next begins; the task arms the rest, from `from` on, a slice a turn.
    std::size_t armStartExpiries(std::vector<std::pair<QUuid, ItemPlace>>& expiring, std::size_t from);
    static Task<void> armingStartExpiries(QPointer<AppModel> model, std::vector<std::pair<QUuid, ItemPlace>> expiring,
                                          std::size_t from);
    static Task<void> runLocationCheck(QPointer<AppModel> model, Duration interval);
    using SettledReplacements = SettledSteps;
    // What a run takes from the list on the window's thread: copies, shared with the worker.
    struct ReconcileSnapshot {
        // The records the run examines, in list order.
        std::shared_ptr<const std::vector<ReconcileInput>> inputs;
        // Every record in list order (the inputs themselves when the run covers them all), when the
        // worker builds the record index or settles replacements.
        std::shared_ptr<const std::vector<ReconcileInput>> everyRecord;
        // The record index's paths when the model had one; else the worker builds the index.
        std::optional<QHash<QString, QUuid>> trackedPaths;
        std::uint64_t itemsRevision = 0;
    };
    static Task<void> runReconcile(QPointer<AppModel> model, ReconcileSnapshot snapshot,
                                   ReconcileEnvironment environment, ReconcileRequest request,
                                   std::function<SettledReplacements(const std::vector<ReconcileInput>&)> settle);
    // The settling of interrupted replacements in the watched folder, for a worker, given every
    // record; empty without a folder.
    std::function<SettledReplacements(const std::vector<ReconcileInput>&)> replacementSettler() const;
    // Takes the index a run built off the window's thread, when the list and the watched folder
    // are still those it was built from and no index was built meanwhile.
    void adoptRecordIndex(RecordIndex index, std::uint64_t itemsRevision, const std::optional<WatchFolderPaths>& folder);
    static Task<void> runDownloadWatch(QPointer<AppModel> model, QUuid id, QUrl url, std::optional<QByteArray> bookmark);
    ReconcileEnvironment reconcileEnvironment() const;
    // Another record than `id` describes `file` as its own; `holders` is made on first need.
    bool heldByAnotherRecord(const QUuid& id, const FileIdentity& file,
                             std::optional<QHash<std::uint64_t, std::vector<QUuid>>>& holders) const;
    // An apply step under way: what it looks at, and what it decided so far.
    struct ReconcileApplying {
        // The run's inputs and verdicts, shared with the run, and the positions in the inputs the
        // step looks at.
        std::shared_ptr<const std::vector<ReconcileInput>> inputs;
        std::shared_ptr<const ReconcileVerdicts> verdicts;
        std::vector<std::size_t> order;
        std::size_t size() const { return order.size(); }
        const ReconcileInput& input(std::size_t place) const { return (*inputs)[order[place]]; }
        ReconcileOutcome outcome(const ReconcileInput& input) const;
        std::size_t at = 0;
        bool polite = false;
        bool dropsUnavailableFromQueue = false;
        bool changed = false;
        QSet<QUuid> unavailableAtStart, evictedAtStart, inCloudAtStart;
        QSet<QUuid> unavailable, evicted, inCloud, gone, vanished;
        std::vector<QUuid> cameBack;
        // The renames the watcher had seen when the run looked at the disk (old path -> new), and
        // the records found missing that it has seen renamed since: looked at again, not ended.
        QHash<QString, QString> renamesKnown;
        QSet<QUuid> renamedMeanwhile;
        // Who holds which file number, for records that know no identity of their own; made on
        // first need.
        std::optional<QHash<std::uint64_t, std::vector<QUuid>>> holders;
        // Where to look for the next record, and the list's places once it had to be mapped.
        std::size_t next = 0;
        QHash<QUuid, std::size_t> positions;
        std::optional<std::uint64_t> mappedRevision;
        std::optional<std::size_t> positionIn(const std::vector<ScreenshotItem>& items, const QUuid& id,
                                              std::uint64_t revision);
    };
    ReconcileApplying beginReconcileApply(std::shared_ptr<const ReconcileVerdicts> verdicts,
                                          std::shared_ptr<const std::vector<ReconcileInput>> inputs, bool polite,
                                          bool dropsUnavailableFromQueue);
    // Settles up to `budget` more records; true while records are left (and the model is there).
    bool continueReconcileApply(ReconcileApplying& applying, std::size_t budget);
    // What the step decided of the sets, the removals and the prompts, once every record is settled.
    void finishReconcileApply(ReconcileApplying& applying);
    // Moves the run's vanished records into `gone`, or, when the run finds (nearly) every record
    // of the watched folder missing and no earlier run agreed yet, into `unavailable` until a
    // second run does.
    void holdBackWholesaleRemoval(ReconcileApplying& applying);
    // Positions in the inputs, ascending, that the apply step of `verdicts` looks at.
    std::vector<std::size_t> inputsToApply(const ReconcileVerdicts& verdicts) const;
    // Starts the run that may confirm the held-back removals once their delay has passed.
    void scheduleRemovalConfirmation(bool polite, bool dropsUnavailableFromQueue);
    void finishDownload(const QUuid& id, std::optional<DownloadState> state);
    void setDownloadState(const QUuid& id, DownloadState state);
    void forgetDownloadState(const QUuid& id);

    // ---- Helpers of the expiry and the watched folder ----------------------------------------

    // Stores the timer's date for `id`, replacing an earlier one, and reschedules.
    void setExpirationDate(const QUuid& id, Date date);
    void retryUnreachableExpiration(const QUuid& id);
    // Unavailable for now, each tried again later, its wait doubling; no save, no banner.
    void retryUnreachableExpirations(const QList<QUuid>& ids);
    // Counts a failed disposal for each and refreshes the banner once; the caller saves.
    void recordExpiryFailures(const QList<QUuid>& ids);
    // What a worker found at an expired record's path and around it; every file look of the
    // expiry is made there, as a folder on a hung network mount would stop the window.
    struct ExpiryLook {
        // 0 when something is at the path; else why nothing could be seen there.
        int lookupError = 0;
        // The folder holding the file can be reached, and, for a file of the watched folder, the
        // path still names the chosen folder.
        bool folderReachable = false;
        // The file lies inside the watched folder, at any depth.
        bool insideWatchFolder = false;
        std::optional<FileIdentity> identity;
        // The record's bookmark resolved into a Trash, or to a file elsewhere that exists.
        bool inTrash = false;
        std::optional<SecurityScopeAccess::Resolution> moved;
    };
    // The look itself; any thread.
    static ExpiryLook lookForExpiry(const QUrl& url, const std::optional<QByteArray>& bookmark,
                                    const std::optional<FileIdentity>& recorded, const AppModelDependencies& probes, const std::optional<WatchFolderPaths>& paths,
                                    const std::optional<QUrl>& watchFolder,
                                    const std::optional<FolderIdentity>& expected);
    // What the look at one due record's file needs, copied.
    struct ExpiryAsk {
        QUuid id;
        QUrl url;
        std::optional<QByteArray> bookmark;
        std::optional<FileIdentity> identity;
    };
    struct ExpiryDisposal {
        QUuid id;
        FileDisposal::Request request;
    };
    // What the records of one batch came to, done once for all of them.
    struct ExpiryEndings {
        // Dropped from the list (their files stay).
        QSet<QUuid> removed;
        // Following their files found elsewhere.
        std::vector<std::pair<QUuid, SecurityScopeAccess::Resolution>> moved;
        // Out of reach for now; their disposal failed; looked up as reconciliation does.
        QList<QUuid> unreachable;
        QList<QUuid> failed;
        QList<QUuid> lookedUp;
        // Their files go to the Trash or are deleted on workers.
        std::vector<ExpiryDisposal> disposals;
        // Changed or in use while the worker looked: their expiry starts over.
        QList<QUuid> again;
        bool save = false;
    };
    // How many records one worker's job of an expiry takes.
    static std::size_t expiryJobSize(std::size_t count);
    // One worker's look at the files of `asks`, with one time limit for all of them.
    void lookForExpiries(std::vector<ExpiryAsk> asks);
    // Carries the expiries on with the worker's looks, one for each ask.
    void continueExpirations(const std::vector<ExpiryAsk>& asks, const std::vector<ExpiryLook>& looks);
    // Decides one record's ending from the look at `looked`; the record stands at `position`.
    void continueExpiration(const QUuid& id, std::size_t position, const QUrl& looked, const ExpiryLook& look,
                            ExpiryEndings& endings);
    void finishExpiries(ExpiryEndings endings);
    void disposeExpired(std::vector<ExpiryDisposal> disposals);
    // The worker's answer for an expired record's file, settled as the expiry's endings say.
    void finishExpiryDisposal(const QUuid& id, FileDisposal::Outcome outcome, ExpiryEndings& endings);
    // The expired record's file is not at its path (`reachable`: its folder could be reached).
    void expireWithoutFile(const QUuid& id, bool reachable, ExpiryEndings& endings);
    // The record follows its file found elsewhere (keeping a refreshed bookmark); the caller saves.
    void followExpiredFileTo(const QUuid& id, const SecurityScopeAccess::Resolution& moved);
    // What one look off the window's thread found of a folder the model is to watch.
    struct FolderAnswer {
        std::optional<QUrl> folder;
        std::optional<WatchFolderPaths> paths;
        // The identity the folder is expected to keep: the stored one, else the one found now.
        std::optional<FolderIdentity> identity;
        // Why it cannot be watched now; none when it can.
        std::optional<WatcherStatus> problem;
        bool mounted = false;
        // A stored reference the look renewed.
        WatchFolderStore::Found found;
    };
    // The look itself, on a worker: what `folder` is now, expected to have `expected`.
    static FolderAnswer lookAtFolderFor(const AppModelDependencies& probes, const std::optional<QUrl>& folder,
                                        const std::optional<FolderIdentity>& expected);
    // What counts for a folder whose look did not answer in time: its disk is not connected.
    static FolderAnswer silentFolderAnswer(const std::optional<QUrl>& folder, const std::optional<FolderIdentity>& expected);
    // What the looks need of the dependencies, and nothing else.
    AppModelDependencies folderLookProbes() const;
    // The folder looks' runner, in the line of `folder`'s volume.
    BackgroundRunner& folderLooksOn(const QUrl& folder) const;
    // The shared runner's line for work that reads or changes the file or folder at `url`: work
    // stuck on a volume that stopped answering holds only the few workers of that volume's line.
    // Work over files of several volumes goes in the line of the first it names.
    BackgroundRunner& workOn(const QUrl& url) const;
    // Looks at the stored folder reference and what it leads to, on a worker.
    std::function<FolderAnswer()> storedFolderLook(const std::optional<FolderIdentity>& expected) const;
    // Runs `use` with the look's answer, or with `ifSilent` when none came in time; `late` gets an
    // answer that comes after the silence was used. The silence comes after `patience`, by default
    // the folder look's.
    void askFolderLook(std::function<FolderAnswer()> look, std::optional<FolderAnswer> ifSilent,
                       std::function<void(const FolderAnswer&)> use, std::function<void(const FolderAnswer&)> late,
                       std::optional<Duration> patience = std::nullopt);
    // openWatchFolder with the look's answer in hand: touches no disk.
    void openWatchFolderWith(const FolderAnswer& answer);
    // A late answer for the watched folder: its paths, and its identity where none was known.
    void refineWatchFolder(const FolderAnswer& answer, bool adoptsIdentity);
    // Follows the stored reference to where the answer found the folder (retryWatchFolder's end).
    void followFolderAnswer(const FolderAnswer& answer, bool adoptsIdentity);
    void keepRenewedReference(const FolderAnswer& answer);
    // The start's open of the stored folder; records follow a folder renamed while closed. `then`
    // runs once the folder is open, whether its look answered or not.
    void openStoredWatchFolder(std::function<void()> then);
    void applyStoredFolder(const std::optional<QUrl>& recorded, const FolderAnswer& answer);
    // Where the watched folder's records are, on a volume whose folders cannot be told from one
    // made later at their path: looked for at the path and beside it, on a worker.
    struct RecordsFolderAnswer {
        // The folder looked at (standardized path): an answer for another is of no use.
        QString looked;
        FolderRecordsPlace place;
    };
    // A few records of the watched folder, with what they recorded of their files, unavailable
    // ones too (a folder renamed away leaves each of its records unavailable).
    std::vector<FolderWitness> folderWitnesses() const;
    // Asks where the records are, while the watcher cannot find the watched folder on a volume
    // where nothing else tells it from another folder at its path.
    void lookForFolderRecords();
    // Offers the one folder beside the path that holds the records' files, or watches the folder at
    // the path again when it holds them (moved away and back).
    void applyFolderRecords(const RecordsFolderAnswer& answer);
    void setOfferedWatchFolder(std::optional<QUrl> folder);
    // The start's steps that need the watched folder known.
    void completeStart();
    // What the screenshot tool's folder is, looked at on a worker.
    struct LocationAnswer {
        std::optional<QUrl> current;
        // Its path with links resolved, compared with the watched folder's.
        QString resolved;
        std::optional<QUrl> comparedChange;
        bool sameAsChange = false;
    };
    void applyLocationAnswer(const LocationAnswer& answer);
    // The look at the screenshot tool's location, on a worker; `change` is the folder of the last
    // change the program made to it, compared with it.
    static LocationAnswer lookAtLocation(const std::shared_ptr<ScreenshotLocationProviding>& location,
                                         const std::optional<QUrl>& change);
    // What the folder picker's start needs of the disk, found on a worker.
    struct PanelStartAnswer {
        LocationAnswer location;
        std::optional<QUrl> directory;
        bool isMacOSScreenshotFolder = false;
    };
    // On a worker: the watched folder is `watched`, away when `away`.
    static PanelStartAnswer lookForPanelStart(const std::shared_ptr<ScreenshotLocationProviding>& location,
                                              const std::optional<QUrl>& change, const std::optional<QUrl>& preferred,
                                              const std::optional<QUrl>& watched, bool away);
    static FolderPanelStart panelStartAt(std::optional<QUrl> directory, bool isMacOSScreenshotFolder);
    // The picker itself, once its start is known.
    void runFolderPicker(const FolderPanelStart& start, ErrorScope scope, std::function<void()> closed);
    // refreshMacOSScreenshotFolder, then `then` once the answer is in.
    void refreshMacOSScreenshotFolderThen(std::function<void()> then);
    // pointMacOSAtWatchFolder once the folder has been looked at; `away` when it cannot be reached.
    void pointScreenshotToolAt(const QUrl& folder, bool away);
    // Opens `folder` in place of the watched one: the records inside the old folder (by
    // standardized path, `oldPrefix` with its final "/") are rewritten to the new one when a
    // prefix is given, every record gets its access, the old folder's access is released and the
    // watcher re-pointed. False when the model went away in the watcher's report.
    bool reopenWatchFolder(const FolderAnswer& answer, const std::optional<QString>& oldPrefix);
    // Rewrites the records under `oldPrefix` (a standardized path with its final "/") to lie
    // under `newFolder` instead.
    void moveRecordsInFolder(const QString& oldPrefix, const QUrl& newFolder);
    // The chosen folder's reference, made on a worker; `made` is false when it could not be.
    struct FolderReference {
        std::optional<QByteArray> reference;
        bool made = false;
    };
    // useWatchFolder once the chosen folder's reference is stored.
    void switchToWatchFolder(const QUrl& folder, ErrorScope scope, bool choseTheDisksPlace, std::function<void()> then);
    // "Couldn’t Use Folder": nothing changed.
    void reportFolderNotUsed(const QUrl& folder, ErrorScope scope);
    // The record's bookmark as refreshItemBookmark and storeItemBookmark leave it, written back.
    void writeItemBookmark(std::size_t position, std::optional<QByteArray> made, std::optional<QByteArray> fallback);
    // A worker's answers for refreshItemBookmark and openItemAccess, applied only to the record
    // that asked, unchanged, and only when no later ask was made for it (`ask`).
    void landItemBookmark(const QUuid& id, ItemPlace place, const QUrl& url, std::uint64_t ask,
                          std::optional<QByteArray> made, bool withinCall);
    void landItemAccess(const QUuid& id, ItemPlace place, const QUrl& url, std::uint64_t ask,
                        const std::optional<QUrl>& resolved);
    // openItemAccess for a record whose access `waited` for its bookmark.
    void openAccessAfterBookmark(const QUuid& id, ItemPlace place, bool waited);

    // The stored properties, in declaration order.
    std::vector<ScreenshotItem> items_;
    // The records' ids in list order, kept beside `items_` by its four writers: finding a record by
    // id walks 16 bytes a record instead of a cache line or more of each.
    std::vector<QUuid> itemIDs_;
    // How many of `items_` are pending and reachable, kept by the same writers and by the setter
    // of `unavailableItemIDs_`.
    WaitingRecords waitingRecords_;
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
    std::optional<QString> preferencesWriteFailure_;
    std::optional<ScopedError> promptError_;
    std::optional<ScopedError> inboxError_;
    std::optional<ScopedError> settingsError_;
    std::optional<BackgroundIssue> backgroundIssue_;
    std::optional<QUrl> watchFolderURL_;
    WatcherStatus watcherStatus_ = WatcherStatus::notChosen;
    std::optional<QUrl> macOSScreenshotFolder_;
    // The screenshot tool's folder with links resolved, as a worker found it.
    QString macOSScreenshotFolderPath_;
    std::optional<ScreenshotLocationChange> lastScreenshotLocationChange_;
    bool watchFolderHasReceivedScreenshot_ = false;
    std::optional<QString> dismissedLocationMismatchPath_;
    bool hasSeenWelcome_ = false;
    QSet<QUuid> unavailableItemIDs_;
    // Pending screenshots taken off the popup queue because their folder went away: offered
    // again when their files are back.
    QSet<QUuid> promptsHiddenWhileAway_;
    QSet<QUuid> evictedItemIDs_;
    QSet<QUuid> iCloudItemIDs_;
    QHash<QUuid, DownloadState> downloadStates_;
    std::vector<QUuid> promptQueue_;
    // The ids of promptQueue_, for a membership test in constant time.
    QSet<QUuid> promptQueueIDs_;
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
    // The record file has been read; until then nothing is saved and the start waits.
    bool recordsLoaded_ = true;
    bool startRequested_ = false;
    bool awaitsStoredFolder_ = false;
    std::vector<std::function<void()>> afterStart_;
    std::optional<QUrl> folderAccessURL_;
    std::optional<WatchFolderPaths> watchFolderPaths_;
    std::optional<FolderIdentity> watchFolderIdentity_;
    std::optional<QUrl> offeredWatchFolder_;
    // The folder the person said no to (standardized path), until a folder is chosen.
    std::optional<QString> declinedWatchFolderOffer_;
    // The watcher was pointed at the path again, its records' files found there, since the folder
    // was last watched: once is enough.
    bool retookWatchFolder_ = false;
    QSet<QUuid> unconfirmedRemovals_;
    // When the records now held back were first found missing, and the run that looks again.
    std::optional<MonotonicTime> unconfirmedSince_;
    TimerHandle removalConfirmation_;
    // When the running (or last) reconciliation took its snapshot.
    std::optional<MonotonicTime> runStartedAt_;
    QHash<QUuid, QUrl> itemAccess_;
    QHash<QUuid, TaskHandle> analysisTasks_;
    QHash<QUuid, TaskHandle> downloadWatches_;
    QHash<QUuid, QUuid> analysisGenerations_;
    QHash<QUuid, SharedTask<RecognizedText>> ocrTasks_;
    bool modelWasUnavailable_ = false;
    QSet<QUuid> protectedItems_;
    // Records whose file a worker is disposing of now.
    QSet<QUuid> disposingIDs_;
    // Records whose last reconciliation found another item under their name and their own file
    // nowhere: a refusal to dispose of them promises no search.
    QSet<QUuid> ownFileNowhere_;
    // Records a reconciliation passed over because they were held; each is looked at again once
    // its hold ends (lookAgainOnceFree).
    QSet<QUuid> passedOverWhileHeld_;
    // Records whose expiry waits for a worker's look at the disk; one that did not answer in time
    // stays here until it does, and its record counts as away meanwhile.
    QSet<QUuid> expiryLookIDs_;
    QHash<QUuid, std::int64_t> expirationFailures_;
    QHash<QUuid, std::int64_t> unreachableExpirations_;
    std::optional<TaskHandle> saveTask_;
    bool recordsReadOnly_ = false;
    // The backup that would end read-only mode runs; a second dismissal waits for it.
    bool recordsBackupRunning_ = false;
    // The record file's text as its writer last wrote it, run by run; made before the writer.
    std::shared_ptr<RecordFileText> recordFileText_ = std::make_shared<RecordFileText>();
    // What a quit writes down when the whole file cannot take it in time; made before the writer.
    std::shared_ptr<RecordJournal> recordJournal_ = std::make_shared<RecordJournal>(
        dependencies_.recordStore ? dependencies_.recordStore->filePath() : QString());
    // One writer for the record file; the "not yet saved" mark of a failed write.
    std::unique_ptr<SerialWriter> recordsWriter_;
    // One writer for the journal's batches, beside it, and why its last batch was not appended.
    std::unique_ptr<SerialWriter> journalWriter_;
    std::optional<QString> journalFailure_;
    // The list as the writer takes it, shared run by run with the writes before.
    RecordRuns recordRuns_;
    // The list read at start had the journal of the last quit applied: a whole write is due.
    bool recordsReplayed_ = false;
    bool recordsUnsaved_ = false;
    // The write tried again after a failure, and the wait before the next such try.
    std::optional<TaskHandle> saveRetryTask_;
    Duration saveRetryDelay_ = std::chrono::seconds(2);
    // Journals of finished replacements and moves, each with the request of the save they wait for
    // and how it is removed.
    struct LandingJournal {
        std::uint64_t request = 0;
        QString path;
        void (*remove)(const QString&) = nullptr;
    };
    std::vector<LandingJournal> stepJournals_;
    std::optional<HotKeyToken> hotKeyToken_;
    bool hotKeysSuspended_ = false;
    bool announcesPromptChangesPolitely_ = false;
    bool announcesShortcutHint_ = true;
    // The review shortcut was pressed while nothing waited but screenshots were on their way, or
    // the watcher had a change to look at: the next popup to come up takes the keyboard, until
    // `reviewWait_` fires.
    bool reviewAwaitsArrival_ = false;
    TimerHandle reviewWait_;
    std::optional<QUuid> lastVisiblePromptID_;
    std::optional<TaskHandle> locationCheckTask_;
    std::vector<QMetaObject::Connection> observers_;
    bool screensAsleep_ = false;
    bool sessionLocked_ = false;
    std::optional<RecordIndex> recordIndexCache_;
    // What an arrival needs to know of its file, read off the main thread: nothing in the watched
    // folder is looked at there.
    struct ArrivalFacts {
        std::optional<FileIdentity> identity;
        std::optional<CaptureKind> captureKind;
        // A fresh bookmark of the file, and where resolving it led.
        std::optional<QByteArray> bookmark;
        std::optional<QUrl> scopedURL;
        bool isDataless = false;
        bool isUbiquitous = false;
    };
    struct QueuedArrival {
        QUrl url;
        bool fromElsewhere = false;
        std::optional<ArrivalFacts> facts;
        // The identities found at records' own paths, for the records whose file this may be.
        QHash<QUrl, std::optional<FileIdentity>> oldPaths;
        std::vector<QUrl> oldPathsWanted;
    };
    enum class ArrivalStep { done, needsLook, modelGone };
    std::deque<QueuedArrival> arrivals_;
    bool arrivalLookRunning_ = false;
    // The renames the watcher saw this session, by standardized path: new path by old, and old by
    // new; the oldest go first past a bound.
    QHash<QString, QString> seenRenames_;
    QHash<QString, QString> seenRenameSources_;
    std::deque<QString> seenRenameOrder_;
    // The screenshots seen arriving that have no record yet, the watcher's and those handed over
    // and still being looked at: the record file keeps them for the next start.
    std::vector<SeenArrival> unrecordedArrivals() const;
    // The watcher's handler for screenshots it has just begun to look at: they are written down.
    void noteArrivalsSeen();
    // Screenshots the watcher saw land, or handed over, that have no record yet (not those that
    // arrived already made: they get no popup).
    bool screenshotsOnTheirWay() const;
    // The review's end: the popup brought forward with the keyboard, or word that nothing waits.
    void focusPrompt();
    void announceNothingToReview();
    // Ends a review's wait for a screenshot on its way; one that ends with nothing come up says so.
    void endReviewWait();
    // A review waits for the screenshot on its way, or for the watcher's look at what just changed
    // in the folder, until its popup comes up or `kReviewWaitsForArrival` has passed.
    void awaitArrivalForReview();
    // The watcher's look that a review waited for is done: what it found on its way is waited for
    // still; nothing found is nothing to review.
    void finishReviewLook();
    void processArrivals();
    void startArrivalLook();
    ArrivalStep applyArrival(QueuedArrival& arrival);
    // Whether the arrival at the front of the queue, looked at, becomes a new record with nothing
    // more to learn or follow: no record has its path, no record may be its moved file, and it
    // cannot be a second report or the moved file of one of `batch` (paths and file numbers).
    bool arrivesPlainlyNew(const QueuedArrival& arrival, const QSet<QString>& batchPaths,
                           const QSet<std::uint64_t>& batchFiles);
    // Records `batch` (in the order they came) as one insertion at the front of the list, as if each
    // had been applied alone (the last one first), with one save; then queues their popups and
    // analyses. False when the model went meanwhile.
    bool applyNewArrivals(std::vector<QueuedArrival> batch);
    // Opens the record's access through what the arrival's look resolved.
    void openArrivalAccess(std::size_t position, const ArrivalFacts& facts);
    // Publishes the cloud state read for the record's file.
    void applyCloudState(const QUuid& id, bool isDataless, bool isUbiquitous);
    // Counts the writes of `items`, so that work on a snapshot of the list knows it is still current.
    std::uint64_t itemsRevision_ = 0;
    // Counts the writes that move records: a new list, a record inserted or removed.
    std::uint64_t itemPlacesRevision_ = 0;
    // The first run's inputs, made by the loader; used only while the list is as loaded.
    struct LoadedInputs {
        std::shared_ptr<const std::vector<ReconcileInput>> inputs;
        std::uint64_t itemsRevision = 0;
    };
    std::optional<LoadedInputs> loadedInputs_;
    // Patch the index, when one is built, for one record's write; false when it must be built
    // again instead (the rare orders it cannot tell without the list).
    // `atFront` / `atBack`: no record indexed yet stands before / after it.
    bool indexRecordAdded(std::size_t position, bool atFront, bool atBack);
    bool indexRecordsAdded(std::size_t position, std::size_t count);
    bool indexRecordRemoved(const QUuid& id);
    bool indexRecordChanged(std::size_t position, const QUuid& id, const QUrl& url);
    std::optional<TaskHandle> reconcileTask_;
    TaskHandle copyTask_;
    // The last copy failure reported, by its error's id: the next copy that works takes it down
    // where it is still shown, so that no window tells of a failure the person has since undone.
    std::optional<QUuid> copyErrorID_;
    void reportCopyError(const ScopedError& error, ErrorScope scope);
    void copySucceeded(ErrorScope scope);
    std::optional<ReconcileRequest> queuedReconcile_;
    std::optional<PromptNameEdit> promptNameEdit_;
    std::optional<PromptWindowExtraction> promptWindowExtraction_;
    std::optional<QImage> promptExtractionImage_;
    bool rememberedIncludesShadow_ = false;
    // Which window scan may still apply its result: the scan's own number.
    std::optional<std::uint64_t> promptWindowScan_;
    // The record whose extracted window is being written over its screenshot.
    std::optional<QUuid> savingWindowID_;

    // Where the folder choice is: a second one is refused while the picker's start is looked for
    // (that look has its time limit) and while the picker is being asked (a picker that runs a loop
    // of its own may let one in). An open picker that has answered nothing holds nothing here: a
    // desktop dialog that never answers must not keep the person from choosing again, so a later
    // choice opens the picker anew, which closes the stale one.
    enum class FolderChoiceStep { idle, lookingForStart, askingPicker };
    FolderChoiceStep folderChoiceStep_ = FolderChoiceStep::idle;
    // Move and Rename's save panel: the number of the last one opened, and its screenshot while open.
    struct MovePanel {
        std::uint64_t generation = 0;
        std::optional<QUuid> item;
    };
    MovePanel movePanel_;
    // The start has run its steps that wait for the watched folder's look.
    bool startCompleted_ = false;
    std::unique_ptr<PatientLook<FolderAnswer>> folderLook_;
    std::unique_ptr<PatientLook<RecordsFolderAnswer>> recordsFolderLook_;
    std::unique_ptr<PatientLook<LocationAnswer>> locationLook_;
    std::unique_ptr<PatientLook<FolderReference>> folderChoiceLook_;
    // The records' bookmarks made and resolved off the window's thread, one at a time; the last
    // ask for each record, by its number, is the one whose answer may land.
    std::unique_ptr<LooksInTurn> bookmarkLooks_;
    std::uint64_t lastBookmarkAsk_ = 0;
    QHash<QUuid, std::uint64_t> bookmarkAsks_;
    QHash<QUuid, std::uint64_t> accessAsks_;
    // Records whose access waits for the bookmark asked for them.
    QSet<QUuid> accessAfterBookmark_;
    // The folders of records' files with their links resolved, as workers found them: the window's
    // thread keys records by them.
    ResolvedFolders resolvedFolders_;
    // Folders a key met before any worker resolved them; a look for them is asked on the next turn.
    mutable QSet<QString> unresolvedFolders_;
    mutable bool folderResolutionPosted_ = false;
    std::unique_ptr<PatientLook<ResolvedFolders>> folderKeyLook_;
    std::unique_ptr<PatientLook<PanelStartAnswer>> panelStartLook_;
    void resolveUnresolvedFolders();

    // ---- What the model does with a recorded screenshot ------------------------------------------

    // The number of the last window scan started; promptWindowScan_ names the one that may apply.
    std::uint64_t lastWindowScan_ = 0;

    // Writes the record's text when it has none yet; "" means read whole and holding none.
    void storeRecognizedText(const QUuid& id, const QString& text);
    // The record's text, stored or recognized, and whether the recognition ran to the end.
    Task<RecognizedText> recognition(const ScreenshotItem& item);
    // The current file of a record, found again by id; none when it is gone.
    std::optional<QUrl> currentURL(const QUuid& id) const;
    std::optional<ScreenshotItem> firstItem(const QUuid& id) const;
    void storeDescribeOutcome(std::size_t position, const DescribeOutcome& outcome);
    // What a failed rename or move of the record's `fileName` tells the person, title and message.
    ScopedError renameError(const QUuid& id, const QString& fileName, RenameOutcome outcome) const;
    void reportRenameError(const QUuid& id, const QString& fileName, RenameOutcome outcome, ErrorScope scope);
    // ---- Renames on workers (AppModelRenameTurns.cpp) ----
    // A record to rename and the sanitized name it gets; the name, the file's current name and
    // what is known of the file are taken when its turn comes.
    struct RenameAsk {
        QUuid id;
        QString name;
        // A name the last run left: while its file cannot be reached it stays written down, and
        // the rename waits for the file to be found again.
        bool waitsWhileAway = false;
    };
    // What one rename gave, with the file's name (and extension) when its turn came.
    struct RenameAnswer {
        QUuid id;
        RenameOutcome outcome = RenameOutcome::unchanged;
        QString fileName;
    };
    // Renames the records' files in one worker run once none of them has a rename under way;
    // `ownInitiative` renames only inside the watched folder. `done` gets one answer per ask, in
    // order (a record gone meanwhile answers `unchanged`), after each record took its new name.
    void renameInTurn(std::vector<RenameAsk> asks, bool ownInitiative, std::function<void(std::vector<RenameAnswer>)> done);
    void startRenames(const std::vector<RenameAsk>& asks, bool ownInitiative,
                      std::function<void(std::vector<RenameAnswer>)> done);
    // The record takes the worker's answer when it still names the file the worker renamed.
    void landRename(const RenameStep::Request& request, ItemPlace place, const RenameStep::Outcome& outcome);
    // Records whose file a worker is renaming now: reconciliation leaves them alone.
    QSet<QUuid> renamingIDs_;
    RecordTurns renameTurns_;
    // Resumes with true once the record's turn has come (every step asked on it before, a rename,
    // the Trash, a move or a replacement, has ended); the turn is then the caller's until
    // `renameTurns_.done({id})`. False when the model went first.
    static Task<bool> recordTurn(QPointer<AppModel> model, QUuid id);
    bool deletes(DisposalReason reason) const;
    // What a worker needs to dispose of the record's file, copied.
    FileDisposal::Request disposalRequest(std::size_t position, bool deleting);
    // The disposal of a list once none of its records has a rename under way. `leftByLastRun`: one
    // the last run was given and did not finish, whose files are judged as they are now.
    void startDisposals(std::vector<QUuid> ids, const QSet<QUuid>& held, int inUse, bool deleting, ErrorScope scope,
                        bool leftByLastRun = false);
    // ---- Steps under way (AppModelTrashSteps.cpp) ----
    // The places in list order: the views follow the records written in the order they stand.
    static std::vector<std::size_t> placesInListOrder(const QHash<QUuid, std::size_t>& positions);
    // A decision asked for a record on its way out is refused and said to `scope`: true then.
    bool refusesDecisionOnLeaving(const QUuid& id, ErrorScope scope);
    // The confirmed disposal is written on the records (saved at once), and they leave the popup's
    // queue: nothing offers them any more.
    void noteDisposals(const QSet<QUuid>& ids, bool deleting);
    // Records that stay after all: the note goes (the caller saves), and those that waited in the
    // popup wait again, the one it showed first.
    void dropDisposalNotes(const QSet<QUuid>& ids);
    // The typed names are written on the records (saved at once) until their renames answer.
    void noteTypedNames(const std::vector<RenameAsk>& asks);
    static QSet<QUuid> askedIDs(const std::vector<RenameAsk>& asks);
    void dropTypedNames(const std::vector<RenameAsk>& asks);
    // At load: the steps the last run was given and did not finish; their records are held.
    void noteStepsLeftByLastRun();
    // Once the start has compared the records with the disk: those steps are carried out.
    void resumeStepsLeftByLastRun();
    // The disposals written on these records, each file judged as it is now (one that changed since
    // is left alone and said); a file that cannot be reached waits, written down, for its disk.
    void resumeNotedDisposals(const std::vector<QUuid>& ids);
    // The same for the names written on these records.
    void resumeTypedNames(const std::vector<QUuid>& ids);
    // Steps the last run left whose files could not be reached when their turn came (a disk
    // unplugged, a share away): still written on the records, which take no other decision. A look
    // at the disk that finds such a file again takes it out of `unavailableItemIDs`, and the step is
    // carried out then.
    QSet<QUuid> stepsAwaitingReach_;
    // The records of `ids` wait, unavailable, until their files are found again.
    void awaitReach(const QSet<QUuid>& ids);
    // Whenever `unavailableItemIDs` changes: the waiting steps whose records left it are carried
    // out on a later turn. When the watched folder is back (`folderBack`), every waiting step is
    // tried: a look may keep a record unavailable whose file is there but no longer its own, which
    // the step's own look tells and says; a file still out of reach waits on.
    void resumeStepsBackInReach(bool folderBack = false);
    // Renames and one summary of what could not be done, to `scope`.
    void renameAndReport(std::vector<RenameAsk> asks, ErrorScope scope);
    // A disposal's worker run, and what it has done so far, for the quit.
    struct DisposalUnderWay {
        std::vector<QUuid> ids;
        std::shared_ptr<FileDisposal::Progress> progress;
    };
    std::uint64_t disposalRuns_ = 0;
    QHash<std::uint64_t, DisposalUnderWay> disposalsUnderWay_;
    // The popup shows again a screenshot whose Trash could not happen: its error is what is said.
    bool returnsQuietly_ = false;
    // Ids that left the popup's queue when their disposal was confirmed; true for the one it showed.
    QHash<QUuid, bool> leftPromptQueue_;
    std::vector<QUuid> disposalsLeftByLastRun_;
    std::vector<QUuid> renamesLeftByLastRun_;
    FileDisposal::Services disposalServices() const;
    // A worker's outcome for the record, as the callers count it: a missing file in a reachable
    // folder counts as removed, in an unreachable one marks the record unavailable; another item
    // at the path has the record looked for again. Applies only while the record still has the URL
    // and identity of `request`; a record that changed meanwhile is looked for again instead, and
    // nothing is reported.
    // `place` is where the record stood when the request was made.
    TrashOutcome settleDisposal(const QUuid& id, const FileDisposal::Request& request, FileDisposal::Outcome outcome,
                                std::optional<ItemPlace> place = std::nullopt);
    // The record still names the file the request was made for.
    bool disposalStillApplies(const QUuid& id, const FileDisposal::Request& request,
                              std::optional<ItemPlace> place = std::nullopt) const;
    // Removes the record and saves, or reports why not.
    void reportDisposal(const QUuid& id, const QString& fileName, TrashOutcome outcome, bool deleting, ErrorScope scope);
    // "%lld screenshots are on a disk or in a folder that isn’t available.", for both summaries.
    static QString unavailableCountSentence(int count);
    // What was not done to a record's file because another item now has its name.
    enum class RefusedStep { disposal, renameOrMove };
    // Why the step was refused: "Screenshot Has Moved" while the record is looked for; once it has
    // been looked for and its own file was found nowhere, "Screenshot Not Found", with a message
    // that promises no search. For disposals, renames and moves alike.
    ScopedError notOwnFileError(const QUuid& id, const QString& fileName, RefusedStep step) const;
    // "%lld screenshots have moved, ...", for disposals and renames alike.
    static QString movedCountSentence(int count);
    // Every record's position by id (the first record with the id), for operations on many records
    // that must not search the list once for each.
    QHash<QUuid, std::size_t> recordPositions() const;
    // The same for `ids` alone (the first record with each id).
    QHash<QUuid, std::size_t> recordPositions(const QSet<QUuid>& ids) const;
    // Where the reachable records of `ids` that a decision applies to (`decidable`) stand; those on
    // their way to the Trash are passed over (a single one is refused and said to the Inbox).
    QHash<QUuid, std::size_t> decidablePositions(const std::vector<QUuid>& ids,
                                                 bool (*decidable)(const ScreenshotItem&));
    // The duration the popup offers first from now on, written to the preferences.
    void rememberTemporaryDuration(TemporaryDuration duration);
    // The records become Temporary until `expiresAt`, as one write, and the expiry timer gets the
    // date.
    void markTemporary(const std::vector<std::size_t>& positions, Date expiresAt);

    static Task<void> runAnalysis(QPointer<AppModel> model, QUuid id, QUuid generation);
    static Task<RecognizedText> recognizing(QPointer<AppModel> model, ScreenshotItem item);
    static Task<RecognizedText> runRecognition(QPointer<AppModel> model, QUuid id);
    static Task<std::optional<QString>> textOf(Task<RecognizedText> reading);
    static Task<DescribeOutcome> describeOnce(std::shared_ptr<ScreenshotAnalyzing> analyzer, QUrl url,
                                              std::optional<QString> text);
    static Task<void> extractingText(QPointer<AppModel> model, QUuid id);
    static Task<std::optional<PromptPreviewNotice>> extractingWindow(QPointer<AppModel> model, bool on);
    static Task<WindowScanResult> scanning(BackgroundRunner* runner,
                                           std::function<ImageOperations::WindowScan(const QUrl&, std::stop_token)> scan,
                                           std::function<std::optional<CaptureKind>(const QUrl&)> kindOf, QUrl url);
    static Task<std::optional<PromptPreviewNotice>> copyingText(QPointer<AppModel> model, QUuid id, Pasteboard* pasteboard);
    static Task<void> copying(QPointer<AppModel> model, QUuid id, QUrl url, std::shared_ptr<Pasteboard> pasteboard,
                              ErrorScope scope);
    static Task<void> copyingWindow(QPointer<AppModel> model, QUuid id, QUrl url, QImage image, QRectF crop,
                                    std::shared_ptr<Pasteboard> pasteboard);
    static Task<void> replacing(QPointer<AppModel> model, ScreenshotItem snapshot, QImage image, QRectF crop,
                                std::optional<FileStamp> decoded);
    static Task<void> savingWindow(QPointer<AppModel> model, QUuid id);
    static Task<bool> committingWindow(QPointer<AppModel> model, QUuid id);
    static Task<void> keepingFromPrompt(QPointer<AppModel> model, QUuid id, QString typedName);
    static Task<void> makingTemporaryFromPrompt(QPointer<AppModel> model, QUuid id, TemporaryDuration duration,
                                                QString typedName);
    static Task<void> timingOutPrompt(QPointer<AppModel> model, QUuid id, std::optional<QString> name);
    static Task<void> savingCrop(QPointer<AppModel> model, ScreenshotItem source, QImage image, QRectF crop);
    static Task<void> movingScreenshot(QPointer<AppModel> model, ScreenshotItem item, QUrl destination);
    // Move and Rename's answer from its save panel number `panel`, opened for the file at `original`.
    void moveChosen(QUuid id, const QString& original, const std::optional<QUrl>& destination, std::uint64_t panel);
    static Task<void> movingAndRenaming(QPointer<AppModel> model, ScreenshotItem record, QUrl destination);
    // Where Move and Rename keeps its journals: beside the record file, where every start looks,
    // whatever folder the moves were from. Empty without a record file.
    QString moveJournalFolder() const;
    // The moved file's record, found again and still the one the move started from, follows it.
    // `bookmark`: the one the move made of the file at its new place; none when it could not.
    // `journal`: the move's journal beside the original, removed once the new place is saved.
    void adoptMovedFile(const ScreenshotItem& record, const QUrl& destination, const std::optional<FileIdentity>& identity,
                        std::optional<QByteArray> bookmark, const QString& journal);
    // A rename of the program's own that a kill cut short before the record file held its new
    // name: the record follows it as the rename would have had it; `journal` goes once saved.
    void adoptRenamedFile(const QUuid& id, const QUrl& from, const QUrl& to, const std::optional<FileIdentity>& identity,
                          const QString& journal);
    // The record file backed up on the writer's runner before the list may be written over it.
    static Task<void> backingUpRecords(QPointer<AppModel> model);
    // The record's file now holds a new image: what was known of the old one goes, and the
    // record is saved and analysed again.
    // `bookmark`: one of the new file made where it was written; none to have it made.
    void adoptReplacedImage(const QUuid& id, const std::optional<FileIdentity>& identity,
                            std::optional<QByteArray> bookmark = std::nullopt);
    // The replacement's journal beside the file goes once the save that holds the record's new
    // identity has landed; until then a start after a kill binds the record to the new image.
    // Called right before that save is asked for.
    void dropReplacementJournalOnceSaved(const QUuid& id, const QUrl& url);
    // A journal of a step goes, by `remove`, once the save asked for right after this call has landed.
    void dropJournalOnceSaved(const QString& journal, void (*remove)(const QString&));
    // Removes a step's journal now, by `remove`, in its own file's line: one beside a screenshot on
    // a share that stopped answering holds only that share's workers.
    void dropJournalNow(const QString& journal, void (*remove)(const QString&));
    // Keep from the popup once the extracted window, if any, is written.
    void finishKeepFromPrompt(const QUuid& id, const QString& typedName);
    // The countdown's decision once the extracted window, if any, was written or failed.
    void finishPromptTimeout(const QUuid& id, const std::optional<QString>& name, bool extractionFailed);
    void setSavingWindowID(std::optional<QUuid> id);
};

} // namespace quillfern
