// The model's settings: reading them from the preference store, their setters and side effects,
// the other published setters, the queries and the operations on the model's own state.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "platform/Observable.h"
#include "platform/PreferenceStore.h"
#include "watcher/ScreenshotMonitoring.h"


#include <algorithm>

namespace quillfern {

namespace {

// Preference keys shared by readPreferences and the setters below; renaming one leaves the value
// stored under the old name unread, so the setting falls back to its default on the next launch.
constexpr const char* kMenuBarEnabled = "quillfern.menu-bar-enabled";
constexpr const char* kPopupThumbnail = "quillfern.popup-thumbnail";
constexpr const char* kAnalyze = "quillfern.analyze";
constexpr const char* kDeleteImmediatelyCommand = "quillfern.delete-immediately-command";
constexpr const char* kDeleteImmediatelyChosen = "quillfern.delete-immediately-chosen";
constexpr const char* kDeleteImmediatelyExpired = "quillfern.delete-immediately-expired";
constexpr const char* kPopupAutoSave = "quillfern.popup-autosave";
constexpr const char* kPopupSeconds = "quillfern.popup-seconds";
constexpr const char* kPopupNaming = "quillfern.popup-naming";
constexpr const char* kIncludeNonCaptureImages = "quillfern.include-non-capture-images";
constexpr const char* kLastDuration = "quillfern.last-duration";
constexpr const char* kWatchFolderReceivedScreenshot = "quillfern.watch-folder-received-screenshot";
constexpr const char* kDismissedLocationMismatch = "quillfern.dismissed-location-mismatch";
constexpr const char* kWelcomeSeen = "quillfern.welcome-seen";

// The auto-save delay is kept within [3, 300] seconds, and 10 lies inside that range. Reading and
// setting both clamp to it, so a stored 1 reads as 3 and a stored 1000 reads as 300.
constexpr int kMinimumPopupSeconds = 3;
constexpr int kMaximumPopupSeconds = 300;
constexpr int kDefaultPopupSeconds = 10;

// Builds the store key from one of the ASCII names above.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// Takes out the elements at `positions` (ascending), moving each element that stays once.
template <class T>
void closeGaps(std::vector<T>& list, const std::vector<std::size_t>& positions)
{
    // With no positions the list is left untouched. Otherwise positions must be ascending and each
    // below list.size(): `next` only moves forward, so a position listed after a larger one is
    // never matched.
    if (positions.empty())
        return;
    // Elements before the first position never move. For example, [a,b,c,d,e] with positions
    // {1,3}: written=1; at=1 is skipped; c goes to slot 1; at=3 is skipped; e goes to slot 2.
    // Erasing from 3 leaves [a,c,e].
    std::size_t written = positions.front();
    auto next = positions.begin();
    for (std::size_t at = positions.front(); at < list.size(); ++at) {
        if (next != positions.end() && *next == at) {
            ++next;
            continue;
        }
        // Each kept element is moved once into the lowest free slot; the moved-from tail is
        // dropped by the erase that follows.
        list[written++] = std::move(list[at]);
    }
    list.erase(list.begin() + std::ptrdiff_t(written), list.end());
}

// Makes membership of `value` follow the flag; removing a value that is absent leaves the set as
// it was.
template <class T>
void insertOrRemove(QSet<T>& set, const T& value, bool insert)
{
    if (insert)
        set.insert(value);
    else
        set.remove(value);
}

} // namespace

// Reads the settings in a fixed order. The stored values are taken as they are, without the
// setters' side effects: nothing is written back, even a value that had to be clamped.
void AppModel::readPreferences()
{
    // The store must be set before this runs, since it is dereferenced here.
    const PreferenceStore& defaults = *dependencies_.defaults;
    // Any stored value that is no Boolean counts as absent for these three.
    menuBarEnabled_ = defaults.boolValue(key(kMenuBarEnabled)).value_or(true);
    // Visibility settings default to on, while the delete-immediately and auto-save settings below
    // default to off.
    showPopupThumbnail_ = defaults.boolValue(key(kPopupThumbnail)).value_or(true);
    analyzeScreenshots_ = defaults.boolValue(key(kAnalyze)).value_or(true);
    showsDeleteImmediately_ = defaults.boolValue(key(kDeleteImmediatelyCommand)).value_or(false);
    deletesChosenImmediately_ = defaults.boolValue(key(kDeleteImmediatelyChosen)).value_or(false);
    deletesExpiredImmediately_ = defaults.boolValue(key(kDeleteImmediatelyExpired)).value_or(false);
    popupAutoSaveEnabled_ = defaults.boolValue(key(kPopupAutoSave)).value_or(false);
    const std::int64_t seconds = defaults.integerValue(key(kPopupSeconds)).value_or(kDefaultPopupSeconds);
    // The clamp runs on the 64-bit value before narrowing, so a huge stored number becomes 300
    // rather than wrapping when cast to int.
    popupAutoSaveSeconds_ = static_cast<int>(
        std::clamp<std::int64_t>(seconds, kMinimumPopupSeconds, kMaximumPopupSeconds));
    // Only a stored string equal to the raw value of `suggested` selects it; an absent value or
    // any other text gives `original`.
    screenshotNaming_ = defaults.stringValue(key(kPopupNaming)) == rawValue(ScreenshotNaming::suggested)
        ? ScreenshotNaming::suggested
        : ScreenshotNaming::original;
    includesNonCaptureImages_ = defaults.boolValue(key(kIncludeNonCaptureImages)).value_or(false);
    // A missing entry is read as 0; any raw value that temporaryDurationFromRawValue does not map
    // falls back to five minutes.
    lastTemporaryDuration_ = temporaryDurationFromRawValue(defaults.integerValue(key(kLastDuration)).value_or(0))
                                 .value_or(TemporaryDuration::fiveMinutes);
    // The shortcut is loaded under HotKeyShortcut's own key, not one of the names above.
    hotKeyShortcut_ = HotKeyShortcut::load(defaults, QString::fromLatin1(HotKeyShortcut::preferenceKey));
    // Login status comes from the login-item service, not from the preference store.
    loginItemStatus_ = dependencies_.loginItems->status();
    watchFolderHasReceivedScreenshot_ = defaults.boolValue(key(kWatchFolderReceivedScreenshot)).value_or(false);
    dismissedLocationMismatchPath_ = defaults.stringValue(key(kDismissedLocationMismatch));
    hasSeenWelcome_ = defaults.boolValue(key(kWelcomeSeen)).value_or(false);
}

// The welcome stays hidden once either a watch folder exists or the flag has been set.
bool AppModel::shouldShowWelcome() const
{
    assertMainThread();
    return !watchFolderURL_ && !hasSeenWelcome_;
}

void AppModel::markWelcomeSeen()
{
    assertMainThread();
    // Once the welcome has been seen, nothing is published or written again.
    if (hasSeenWelcome_)
        return;
    // The model's flag is set first, so observers see the change; the stored flag is what
    // readPreferences restores on the next launch.
    setHasSeenWelcome(true);
    writePreference(kWelcomeSeen, true);
}

// All persisted settings pass through here. A failed write is not reported to the caller; it
// reaches the model through the store's write-failure listener installed in the constructor.
void AppModel::writePreference(const char* name, const PreferenceStore::Value& value)
{
    dependencies_.defaults->setValue(key(name), value);
}

// ---- Published properties ----------------------------------------------------------------------

void AppModel::setItems(std::vector<ScreenshotItem> items)
{
    // The whole list is replaced. itemPlacesRevision_ is bumped so ItemPlace values taken earlier
    // are treated as stale, and itemIDs_ is rebuilt to mirror items_ position by position. Waiting
    // records, the index cache and the writer's runs are reset from the new list.
    assignObserved(this, items_, std::move(items), &AppModel::itemsChanged, [this] {
        ++itemPlacesRevision_;
        itemIDs_.clear();
        itemIDs_.reserve(items_.size());
        for (const ScreenshotItem& item : items_)
            itemIDs_.push_back(item.id);
        waitingRecords_.reset(items_, unavailableItemIDs_);
        recordIndexCache_.reset();
        recordRuns_.listChanged();
    });
}

void AppModel::setItem(std::size_t position, ScreenshotItem item)
{
    // A single replacement goes through updateItems, so it gets the same bookkeeping and signals.
    updateItem(position, [&item](ScreenshotItem& record) { record = std::move(item); });
}

void AppModel::updateItem(std::size_t position, const std::function<void(ScreenshotItem&)>& change)
{
    updateItems({position}, change);
}

// Positions are not bounds-checked and must lie within items_. A position listed twice has
// `change` applied twice, with one itemReplaced signal for each application.
void AppModel::updateItems(const std::vector<std::size_t>& positions, const std::function<void(ScreenshotItem&)>& change)
{
    assertMainThread();
    if (positions.empty())
        return;
    // Observers get willChange once before any write, an itemReplaced signal per record, and
    // itemsChanged once at the end.
    emit willChange();
    for (const std::size_t position : positions) {
        // What the index and the views knew the record as, before the write.
        const ScreenshotItem before = items_[position];
        change(items_[position]);
        // The change may alter the id, so the parallel id vector is updated. Positions do not
        // move, so itemPlacesRevision_ is not bumped here.
        itemIDs_[position] = items_[position].id;
        waitingRecords_.replaced(before, items_[position], unavailableItemIDs_);
        // The index is patched in place using the old id and URL; if the patch reports failure,
        // the cache is discarded instead of being left inconsistent.
        if (recordIndexCache_ && !indexRecordChanged(position, before.id, before.url))
            recordIndexCache_.reset();
        recordRuns_.recordChanged(position);
        // The signal carries the record as it was before the change, so views can find what they
        // displayed.
        emit itemReplaced(position, before);
    }
    emit itemsChanged();
}

void AppModel::insertItem(std::size_t position, ScreenshotItem item)
{
    std::vector<ScreenshotItem> one;
    one.push_back(std::move(item));
    insertItems(position, std::move(one));
}

// An empty batch publishes nothing. A position past the end is clamped, so with 4 records a
// position of 10 appends the batch at 4.
void AppModel::insertItems(std::size_t position, std::vector<ScreenshotItem> items)
{
    assertMainThread();
    if (items.empty())
        return;
    position = std::min(position, items_.size());
    const std::size_t count = items.size();
    emit willChange();
    // Records at and after `position` shift, so earlier ItemPlace values become stale.
    ++itemPlacesRevision_;
    std::vector<QUuid> ids;
    ids.reserve(count);
    for (const ScreenshotItem& item : items) {
        ids.push_back(item.id);
        // Waiting records are counted before the records are moved into items_.
        waitingRecords_.added(item, unavailableItemIDs_);
    }
    // Ids go in at the same position as the records so both vectors stay parallel.
    itemIDs_.insert(itemIDs_.begin() + std::ptrdiff_t(position), ids.begin(), ids.end());
    items_.insert(items_.begin() + std::ptrdiff_t(position), std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
    if (recordIndexCache_ && !indexRecordsAdded(position, count))
        recordIndexCache_.reset();
    recordRuns_.recordsInserted(position, count);
    emit itemsInserted(position, count);
    emit itemsChanged();
}

// Returns how many records were removed. Ids not in the list are ignored, and if nothing matches,
// 0 is returned with no signal. For example, {x, y, z} with z absent returns 2.
std::size_t AppModel::removeItems(const QSet<QUuid>& ids)
{
    assertMainThread();
    if (ids.isEmpty())
        return 0;
    // A single id is found with indexOfItem and erased directly, without collecting positions.
    if (ids.size() == 1) {
        const auto at = indexOfItem(*ids.begin());
        if (!at)
            return 0;
        emit willChange();
        ++itemPlacesRevision_;
        // The waiting-record count is updated while the record is still in items_.
        waitingRecords_.removed(items_[*at], unavailableItemIDs_);
        items_.erase(items_.begin() + std::ptrdiff_t(*at));
        itemIDs_.erase(itemIDs_.begin() + std::ptrdiff_t(*at));
        if (recordIndexCache_ && !indexRecordRemoved(*ids.begin()))
            recordIndexCache_.reset();
        recordRuns_.recordRemoved(*at);
        emit itemRemoved(*at);
        emit itemsChanged();
        return 1;
    }
    // Many at once: where they stand, found in one pass; then one pass that closes the gaps, rather
    // than moving the tail once per record; the index, the writer's runs and the views follow the
    // records that went, not the list.
    std::vector<std::size_t> positions;
    // Scanning from the front yields ascending positions, as closeGaps requires.
    for (std::size_t at = 0; at < itemIDs_.size(); ++at) {
        if (ids.contains(itemIDs_[at]))
            positions.push_back(at);
    }
    if (positions.empty())
        return 0;
    emit willChange();
    ++itemPlacesRevision_;
    std::vector<QUuid> removed;
    removed.reserve(positions.size());
    for (const std::size_t at : positions) {
        removed.push_back(itemIDs_[at]);
        waitingRecords_.removed(items_[at], unavailableItemIDs_);
    }
    // The same positions applied to both vectors keep items_ and itemIDs_ parallel.
    closeGaps(items_, positions);
    closeGaps(itemIDs_, positions);
    for (const QUuid& id : removed) {
        if (recordIndexCache_ && !indexRecordRemoved(id))
            recordIndexCache_.reset();
    }
    recordRuns_.recordsRemoved(positions);
    // The positions refer to the list as it was before the removal.
    emit itemsRemoved(removed, positions);
    emit itemsChanged();
    return removed.size();
}

void AppModel::setSelectedItemIDs(QSet<QUuid> ids)
{
    assignObserved(this, selectedItemIDs_, std::move(ids), &AppModel::selectedItemIDsChanged);
}

void AppModel::setLastTemporaryDuration(TemporaryDuration duration)
{
    assignObserved(this, lastTemporaryDuration_, duration, &AppModel::lastTemporaryDurationChanged);
}

// Unlike setLastTemporaryDuration, this also stores the raw value that readPreferences turns back
// into a duration.
void AppModel::rememberTemporaryDuration(TemporaryDuration duration)
{
    setLastTemporaryDuration(duration);
    writePreference(kLastDuration, rawValue(duration));
}

void AppModel::setMenuBarEnabled(bool enabled)
{
    assignObserved(this, menuBarEnabled_, enabled, &AppModel::menuBarEnabledChanged,
                   [&] { writePreference(kMenuBarEnabled, enabled); });
}

void AppModel::setLoginItemStatus(LoginItemService::Status status)
{
    assignObserved(this, loginItemStatus_, status, &AppModel::loginItemStatusChanged);
}

// Hiding the thumbnail also drops any window extraction shown in the popup.
void AppModel::setShowPopupThumbnail(bool show)
{
    assignObserved(this, showPopupThumbnail_, show, &AppModel::showPopupThumbnailChanged, [&] {
        writePreference(kPopupThumbnail, show);
        // The popup shows the whole screenshot again.
        if (!show)
            clearWindowExtraction();
    });
}

void AppModel::setAnalyzeScreenshots(bool analyze)
{
    assignObserved(this, analyzeScreenshots_, analyze, &AppModel::analyzeScreenshotsChanged, [&] {
        writePreference(kAnalyze, analyze);
        // Turning analysis off cancels every task; turning it back on does not start any here.
        if (!analyze)
            cancelAllAnalysis();
    });
}

void AppModel::setAnalyzingIDs(QSet<QUuid> ids)
{
    assignObserved(this, analyzingIDs_, std::move(ids), &AppModel::analyzingIDsChanged);
}

void AppModel::setIntelligenceUnavailability(std::optional<AnalysisError> unavailability)
{
    assignObserved(this, intelligenceUnavailability_, std::move(unavailability),
                   &AppModel::intelligenceUnavailabilityChanged);
}

void AppModel::setShowsDeleteImmediately(bool shows)
{
    assignObserved(this, showsDeleteImmediately_, shows, &AppModel::showsDeleteImmediatelyChanged,
                   [&] { writePreference(kDeleteImmediatelyCommand, shows); });
}

void AppModel::setDeletesChosenImmediately(bool deletes)
{
    assignObserved(this, deletesChosenImmediately_, deletes, &AppModel::deletesChosenImmediatelyChanged,
                   [&] { writePreference(kDeleteImmediatelyChosen, deletes); });
}

void AppModel::setDeletesExpiredImmediately(bool deletes)
{
    assignObserved(this, deletesExpiredImmediately_, deletes, &AppModel::deletesExpiredImmediatelyChanged,
                   [&] { writePreference(kDeleteImmediatelyExpired, deletes); });
}

void AppModel::setPopupAutoSaveEnabled(bool enabled)
{
    // The countdown is restarted either way. When auto-save is off, startPromptCountdown returns
    // early, so the restart only cancels the running countdowns.
    assignObserved(this, popupAutoSaveEnabled_, enabled, &AppModel::popupAutoSaveEnabledChanged, [&] {
        writePreference(kPopupAutoSave, enabled);
        restartPromptCountdown();
    });
}

void AppModel::setPopupAutoSaveSeconds(int seconds)
{
    assignObserved(this, popupAutoSaveSeconds_, seconds, &AppModel::popupAutoSaveSecondsChanged, [&] {
        // For example, 500 is clamped to 300; the nested call stores and restarts with 300, and
        // the outer call returns without writing 500.
        const int clamped = std::clamp(seconds, kMinimumPopupSeconds, kMaximumPopupSeconds);
        // Stored again within range before anyone hears of the change; that assignment does the rest.
        if (clamped != seconds) {
            setPopupAutoSaveSeconds(clamped);
            return;
        }
        writePreference(kPopupSeconds, static_cast<std::int64_t>(clamped));
        restartPromptCountdown();
    });
}

void AppModel::setScreenshotNaming(ScreenshotNaming naming)
{
    // Stored as the raw value that readPreferences compares against.
    assignObserved(this, screenshotNaming_, naming, &AppModel::screenshotNamingChanged,
                   [&] { writePreference(kPopupNaming, rawValue(naming)); });
}

void AppModel::setIncludesNonCaptureImages(bool includes)
{
    assignObserved(this, includesNonCaptureImages_, includes, &AppModel::includesNonCaptureImagesChanged, [&] {
        writePreference(kIncludeNonCaptureImages, includes);
        // A running watcher scans the whole folder again when this changes.
        dependencies_.monitor->setIncludesNonCaptureImages(includes);
    });
}

// Only publishes the shortcut; it is neither persisted nor registered here, and registerHotKey
// reads it later.
void AppModel::assignHotKeyShortcut(std::optional<HotKeyShortcut> shortcut)
{
    assignObserved(this, hotKeyShortcut_, std::move(shortcut), &AppModel::hotKeyShortcutChanged);
}

void AppModel::setHotKeyError(std::optional<QString> error)
{
    assignObserved(this, hotKeyError_, std::move(error), &AppModel::hotKeyErrorChanged);
}

void AppModel::setPreferencesWriteFailure(std::optional<QString> failure)
{
    assignObserved(this, preferencesWriteFailure_, std::move(failure), &AppModel::preferencesWriteFailureChanged);
}

// Stored without any signal, so observers are not told.
void AppModel::setHotKeysSuspended(bool suspended)
{
    assertMainThread();
    hotKeysSuspended_ = suspended;
}

void AppModel::setPromptError(std::optional<ScopedError> error)
{
    assignObserved(this, promptError_, std::move(error), &AppModel::promptErrorChanged);
}

void AppModel::setInboxError(std::optional<ScopedError> error)
{
    assignObserved(this, inboxError_, std::move(error), &AppModel::inboxErrorChanged);
}

void AppModel::setSettingsError(std::optional<ScopedError> error)
{
    assignObserved(this, settingsError_, std::move(error), &AppModel::settingsErrorChanged);
}

void AppModel::setBackgroundIssue(std::optional<BackgroundIssue> issue)
{
    assignObserved(this, backgroundIssue_, std::move(issue), &AppModel::backgroundIssueChanged);
}

void AppModel::setWatchFolderURL(std::optional<QUrl> url, std::optional<WatchFolderPaths> paths)
{
    // Paths found on a worker, or those of the folder as written.
    if (url && !paths) {
        const QString path = standardizedPath(*url);
        paths = WatchFolderPaths{path, path};
    }
    assignObserved(this, watchFolderURL_, std::move(url), &AppModel::watchFolderURLChanged, [this, &paths] {
        // A cleared folder drops its paths even if paths were passed in.
        watchFolderPaths_ = watchFolderURL_ ? std::move(paths) : std::nullopt;
        recordIndexCache_.reset();
    });
}

void AppModel::setWatcherStatus(WatcherStatus status)
{
    // Computed before the assignment, while the old status is still readable. Going from an
    // unreachable status to watching resumes the pending steps; going from watching to watching
    // does not.
    const bool folderBack = isUnreachable(watcherStatus_) && status == WatcherStatus::watching;
    assignObserved(this, watcherStatus_, status, &AppModel::watcherStatusChanged, [this, folderBack] {
        if (folderBack)
            resumeStepsBackInReach(true);
    });
}

void AppModel::setMacOSScreenshotFolder(std::optional<QUrl> folder)
{
    assignObserved(this, macOSScreenshotFolder_, std::move(folder), &AppModel::macOSScreenshotFolderChanged);
}

void AppModel::setLastScreenshotLocationChange(std::optional<ScreenshotLocationChange> change)
{
    assignObserved(this, lastScreenshotLocationChange_, std::move(change),
                   &AppModel::lastScreenshotLocationChangeChanged);
}

void AppModel::setWatchFolderHasReceivedScreenshot(bool received)
{
    assertMainThread();
    // An unchanged value returns early, so the store is written only when the flag actually flips.
    if (received == watchFolderHasReceivedScreenshot_)
        return;
    assignObserved(this, watchFolderHasReceivedScreenshot_, received, &AppModel::watchFolderHasReceivedScreenshotChanged,
                   [&] { writePreference(kWatchFolderReceivedScreenshot, received); });
}

void AppModel::setDismissedLocationMismatchPath(std::optional<QString> path)
{
    assignObserved(this, dismissedLocationMismatchPath_, std::move(path),
                   &AppModel::dismissedLocationMismatchPathChanged);
}

void AppModel::setHasSeenWelcome(bool seen)
{
    assignObserved(this, hasSeenWelcome_, seen, &AppModel::hasSeenWelcomeChanged);
}

void AppModel::setUnavailableItemIDs(QSet<QUuid> ids)
{
    // The waiting count depends on availability, and records that become reachable again resume
    // their steps.
    assignObserved(this, unavailableItemIDs_, std::move(ids), &AppModel::unavailableItemIDsChanged, [this] {
        waitingRecords_.unavailableChanged(unavailableItemIDs_);
        resumeStepsBackInReach();
    });
}

void AppModel::setEvictedItemIDs(QSet<QUuid> ids)
{
    assignObserved(this, evictedItemIDs_, std::move(ids), &AppModel::evictedItemIDsChanged);
}

void AppModel::setICloudItemIDs(QSet<QUuid> ids)
{
    assignObserved(this, iCloudItemIDs_, std::move(ids), &AppModel::iCloudItemIDsChanged);
}

void AppModel::setDownloadStates(QHash<QUuid, DownloadState> states)
{
    assignObserved(this, downloadStates_, std::move(states), &AppModel::downloadStatesChanged);
}

void AppModel::setPromptQueue(std::vector<QUuid> queue)
{
    assignObserved(this, promptQueue_, std::move(queue), &AppModel::promptQueueChanged, [this] {
        // The set mirrors the queue so enqueuePrompt can check membership in constant time.
        promptQueueIDs_ = QSet<QUuid>(promptQueue_.begin(), promptQueue_.end());
    });
}

void AppModel::setPromptFocusRequest(std::int64_t request)
{
    assignObserved(this, promptFocusRequest_, request, &AppModel::promptFocusRequestChanged);
}

void AppModel::setPromptContentGeneration(std::int64_t generation)
{
    assignObserved(this, promptContentGeneration_, generation, &AppModel::promptContentGenerationChanged);
}

void AppModel::setPromptWindowExtraction(std::optional<PromptWindowExtraction> extraction)
{
    assignObserved(this, promptWindowExtraction_, std::move(extraction), &AppModel::promptWindowExtractionChanged);
}

// ---- Queries -------------------------------------------------------------------------------------

std::optional<QUuid> AppModel::currentPromptID() const
{
    assertMainThread();
    // The front of the queue is the prompt currently presented.
    if (promptQueue_.empty())
        return std::nullopt;
    return promptQueue_.front();
}

std::optional<std::int64_t> AppModel::pendingPromptCount() const
{
    assertMainThread();
    // An empty queue gives nullopt rather than 0.
    if (promptQueue_.empty())
        return std::nullopt;
    return static_cast<std::int64_t>(promptQueue_.size());
}

std::int64_t AppModel::waitingAtNextStartCount() const
{
    assertMainThread();
    return waitingRecords_.count();
}

bool AppModel::offersPromptAtStart(const ScreenshotItem& item) const
{
    // A pending record is offered only if it is not marked for disposal and its file is not
    // unavailable.
    return item.state == ScreenshotItem::State::pending && !item.pendingDisposal && !unavailableItemIDs_.contains(item.id);
}

bool AppModel::launchesAtLogin() const
{
    assertMainThread();
    // A login item that still needs approval counts as launching at login.
    return loginItemStatus_ == LoginItemService::Status::enabled
        || loginItemStatus_ == LoginItemService::Status::requiresApproval;
}

bool AppModel::isWatching() const
{
    assertMainThread();
    return watchFolderURL_.has_value() && watcherStatus_ == WatcherStatus::watching;
}

std::optional<QUuid> AppModel::selectedItemID() const
{
    assertMainThread();
    // A selection of zero records or of several records both give nullopt.
    if (selectedItemIDs_.size() != 1)
        return std::nullopt;
    return *selectedItemIDs_.cbegin();
}

void AppModel::setSelectedItemID(std::optional<QUuid> id)
{
    // Passing nullopt clears the selection.
    setSelectedItemIDs(id ? QSet<QUuid>{*id} : QSet<QUuid>{});
}

std::optional<ScreenshotItem> AppModel::selectedItem() const
{
    const auto id = selectedItemID();
    if (!id)
        return std::nullopt;
    const std::optional<std::size_t> index = indexOfItem(*id);
    // A selected id that is no longer in the list gives nullopt.
    if (!index)
        return std::nullopt;
    return items_[*index];
}

std::vector<ScreenshotItem> AppModel::itemsMatching(const QSet<QUuid>& ids) const
{
    assertMainThread();
    std::vector<ScreenshotItem> matching;
    if (ids.isEmpty())
        return matching;
    // The matches come back in list order, not in the order of `ids`.
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(matching),
                 [&](const ScreenshotItem& item) { return ids.contains(item.id); });
    return matching;
}

bool AppModel::isAvailable(const QUuid& id) const
{
    assertMainThread();
    return !unavailableItemIDs_.contains(id) && !evictedItemIDs_.contains(id);
}

bool AppModel::canDownload(const QUuid& id) const
{
    assertMainThread();
    // Only an evicted iCloud file whose record is still available can be downloaded. For example,
    // a dataless file that is not ubiquitous is evicted but not downloadable.
    return !unavailableItemIDs_.contains(id) && evictedItemIDs_.contains(id) && iCloudItemIDs_.contains(id);
}

AnalysisAvailability AppModel::analysisAvailability() const
{
    assertMainThread();
    // Turned off takes precedence, even when the analyzer is also unavailable.
    if (!analyzeScreenshots_)
        return AnalysisAvailability::turnedOff;
    return intelligenceUnavailability_ ? AnalysisAvailability::unavailable : AnalysisAvailability::enabled;
}

// ---- Operations on the model's own state -------------------------------------------------------

void AppModel::restartPromptCountdown()
{
    // Every countdown is cancelled, and then only the current prompt's countdown starts again.
    popupAutoSaveScheduler_.cancelAll();
    if (const auto current = currentPromptID())
        startPromptCountdown(*current);
}

void AppModel::clearWindowExtraction()
{
    assertMainThread();
    // A scan still running is not cancelled; its result no longer applies.
    promptWindowScan_.reset();
    promptExtractionImage_.reset();
    if (promptWindowExtraction_)
        setPromptWindowExtraction(std::nullopt);
}

void AppModel::cancelAllAnalysis()
{
    assertMainThread();
    // Tasks are cancelled first and the containers cleared afterwards; the analyzing set is then
    // published as empty.
    for (const TaskHandle& task : std::as_const(analysisTasks_))
        task.cancel();
    analysisTasks_.clear();
    analysisGenerations_.clear();
    for (const auto& task : std::as_const(ocrTasks_))
        task.cancel();
    ocrTasks_.clear();
    setAnalyzingIDs({});
}

void AppModel::cancelAnalysis(const QUuid& id)
{
    assertMainThread();
    if (const auto task = analysisTasks_.constFind(id); task != analysisTasks_.constEnd()) {
        task->cancel();
        analysisTasks_.erase(task);
    }
    analysisGenerations_.remove(id);
    if (const auto task = ocrTasks_.constFind(id); task != ocrTasks_.constEnd()) {
        // The handle is copied out and its entry erased, so ocrTasks_ no longer holds it when
        // cancel runs.
        const auto recognition = *task;
        ocrTasks_.erase(task);
        recognition.cancel();
    }
    // The set is published only if the id was actually in it.
    if (analyzingIDs_.contains(id)) {
        QSet<QUuid> analyzing = analyzingIDs_;
        analyzing.remove(id);
        setAnalyzingIDs(std::move(analyzing));
    }
}

void AppModel::updateCloudState(const QUuid& id, const QUrl& url)
{
    assertMainThread();
    // The ubiquity probe runs only for dataless files.
    const bool dataless = dependencies_.isDataless(url);
    applyCloudState(id, dataless, dataless && dependencies_.isUbiquitous(url));
}

void AppModel::applyCloudState(const QUuid& id, bool isDataless, bool isUbiquitous)
{
    assertMainThread();
    const bool dataless = isDataless;
    const bool inCloud = dataless && isUbiquitous;
    // Evicted membership follows `dataless`, and iCloud membership follows `dataless &&
    // ubiquitous`. For example, dataless=true and ubiquitous=false puts the id in evicted and
    // removes it from iCloud.
    QSet<QUuid> evicted = evictedItemIDs_;
    insertOrRemove(evicted, id, dataless);
    QSet<QUuid> cloud = iCloudItemIDs_;
    insertOrRemove(cloud, id, inCloud);
    // Each set is published only when its membership actually changed.
    if (evicted != evictedItemIDs_)
        setEvictedItemIDs(std::move(evicted));
    if (cloud != iCloudItemIDs_)
        setICloudItemIDs(std::move(cloud));
}

} // namespace quillfern
