// Construction, start-up and the small operations start-up shares with the rest of the model: the
// watched folder, the screenshot location, the review shortcut and the popup queue.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "records/ScreenshotRecordStore.h"
#include "services/GlobalHotKeyError.h"
#include "services/ScreenshotLocationProviding.h"
#include "watcher/ScreenshotMonitoring.h"
#include "watcher/WatchedFolder.h"
#include "watcher/WatchFolderStore.h"

#include <QScopeGuard>

#include <algorithm>

namespace quillfern {

AppModel::AppModel(AppModelDependencies dependencies, Runtime runtime, QObject* parent, RecordLoading loading)
    : QObject(parent)
    , dependencies_(std::move(dependencies))
    , runtime_(runtime)
    // The expiry timer keeps time by the model's own clock, the one `dependencies.now` reads.
    , expirationScheduler_(*runtime.loop, *runtime.clock, runtime.wakeSource)
    , popupAutoSaveScheduler_(*runtime.loop, *runtime.clock)
    , recordsWriter_(makeRecordsWriter())
    , journalWriter_(makeJournalWriter())
{
    assertMainThread();
    BackgroundRunner& looks = runtime_.folderLooks ? *runtime_.folderLooks : *runtime_.runner;
    folderLook_ = std::make_unique<PatientLook<FolderAnswer>>(*runtime_.loop, looks, this);
    recordsFolderLook_ = std::make_unique<PatientLook<RecordsFolderAnswer>>(*runtime_.loop, looks, this);
    locationLook_ = std::make_unique<PatientLook<LocationAnswer>>(*runtime_.loop, looks, this);
    folderChoiceLook_ = std::make_unique<PatientLook<FolderReference>>(*runtime_.loop, looks, this);
    bookmarkLooks_ = std::make_unique<LooksInTurn>(looks);
    folderKeyLook_ = std::make_unique<PatientLook<ResolvedFolders>>(*runtime_.loop, looks, this);
    panelStartLook_ = std::make_unique<PatientLook<PanelStartAnswer>>(*runtime_.loop, looks, this);
    // Every write of the records announces itself, whichever operation makes it.
    connect(this, &AppModel::itemsChanged, this, [this] { ++itemsRevision_; });
    readPreferences();
    preferencesWriteFailure_ = dependencies_.defaults->writeFailure();
    const QPointer<AppModel> self(this);
    dependencies_.defaults->setWriteFailureListener([self] {
        // Assigned only on a change: every write reports, and each assignment redraws the views.
        if (self && self->dependencies_.defaults->writeFailure() != self->preferencesWriteFailure_)
            self->setPreferencesWriteFailure(self->dependencies_.defaults->writeFailure());
    });

    if (loading == RecordLoading::now) {
        applyLoadedRecords(loadRecords(*dependencies_.recordStore, *recordJournal_));
        if (recordsReplayed_ && !recordsReadOnly_)
            saveNow();
    } else {
        recordsLoaded_ = false;
        // Loading in the background is the first step of a start.
        awaitsStoredFolder_ = true;
        struct Loaded {
            LoadedRecords records;
            std::shared_ptr<const std::vector<ReconcileInput>> inputs;
        };
        // The first run's inputs are copied here, beside the list just read: on the window's
        // thread, tens of thousands of cold records outlast a frame.
        auto load = [store = dependencies_.recordStore, journal = recordJournal_](std::stop_token) {
            Loaded loaded{loadRecords(*store, *journal), nullptr};
            loaded.inputs = std::make_shared<const std::vector<ReconcileInput>>(
                reconcileInputsOf(loaded.records.result.items, std::nullopt));
            return loaded;
        };
        // The list is handed over, not copied: a copy of a large list alone outlasts a frame.
        runtime_.runner->run(std::move(load), this, [this](Loaded loaded) {
            loadedInputs_ = LoadedInputs{std::move(loaded.inputs), applyLoadedRecords(std::move(loaded.records))};
            recordsLoaded_ = true;
            // What the last quit wrote down beside the file goes into it at once.
            if (recordsReplayed_ && !recordsReadOnly_)
                saveNow();
            if (startRequested_)
                start();
        });
    }

    // The watcher is not running yet, so this starts no scan.
    dependencies_.monitor->setIncludesNonCaptureImages(includesNonCaptureImages_);
    installWatcherCallbacks();
}

std::uint64_t AppModel::applyLoadedRecords(LoadedRecords records)
{
    assertMainThread();
    ScreenshotRecordStore::LoadResult& loaded = records.result;
    setItems(std::move(loaded.items));
    noteStepsLeftByLastRun();
    // The runs were made with the list, off this thread: the writer takes the list without a copy
    // of any record, and its text is made now, so that a save (the quit's, too) made while the
    // start still compares the records with the folder encodes only what changed.
    recordRuns_ = std::move(records.runs);
    recordsReplayed_ = records.journalApplied;
    if (!loaded.keepFileUntouched && !items_.empty()) {
        BackgroundRunner& writer = runtime_.writer ? *runtime_.writer : *runtime_.runner;
        writer.run([text = recordFileText_, runs = records.asRead](std::stop_token) { text->text(1, runs); }, nullptr,
                   [] {});
    }
    if (records.lostAtQuit)
        setBackgroundIssue(BackgroundIssue::changesLostAtQuit(*records.lostAtQuit));
    const std::uint64_t asLoaded = itemsRevision_;
    // Screenshots the last run saw arrive and had not recorded when it ended are looked at again,
    // not taken into the baseline; the record file keeps them until they are recorded.
    if (!loaded.arrivals.empty())
        dependencies_.monitor->carryArrivals(std::move(loaded.arrivals));
    // The file could not be read, came from a newer version or lost records in decoding, and no
    // copy of it could be made: it must not be overwritten.
    recordsReadOnly_ = loaded.keepFileUntouched;
    if (recordsReadOnly_)
        setBackgroundIssue(BackgroundIssue::recordsReadOnly());
    return asLoaded;
}

AppModel::~AppModel()
{
    assertMainThread();
    dependencies_.defaults->setWriteFailureListener({});
    if (locationCheckTask_)
        locationCheckTask_->cancel();
    // As cancelAllDownloads, but nothing is published while the model goes: whoever watches its
    // changes may be gone already.
    cancelDownloadWatches();
    for (const QMetaObject::Connection& observer : observers_)
        disconnect(observer);
    // The other tasks hold the model weakly and would end by themselves; they are stopped here so
    // that none is left waiting on the loop.
    for (const std::optional<TaskHandle>* task : {&saveTask_, &saveRetryTask_, &reconcileTask_}) {
        if (*task)
            (*task)->cancel();
    }
    for (const TaskHandle& task : std::as_const(analysisTasks_))
        task.cancel();
    for (const auto& task : std::as_const(ocrTasks_))
        task.cancel();
}

void AppModel::installWatcherCallbacks()
{
    // The watcher calls these on the main thread, synchronously, also from inside setDirectory and start.
    const QPointer<AppModel> self(this);
    ScreenshotMonitoring& monitor = *dependencies_.monitor;
    monitor.setOnScreenshot([self](const QUrl& url) { callIfAlive(self, &AppModel::receiveScreenshot, url, false); });
    monitor.setOnArrivedScreenshot(
        [self](const QUrl& url) { callIfAlive(self, &AppModel::receiveScreenshot, url, true); });
    monitor.setOnStatusChange(
        [self](WatcherStatus status) { callIfAlive(self, &AppModel::watcherStatusDidChange, status); });
    monitor.setOnRemoval(
        [self](const std::vector<QUrl>& urls) { callIfAlive(self, &AppModel::handleRemovedFiles, urls); });
    monitor.setOnArrivalsSeen([self] { callIfAlive(self, &AppModel::noteArrivalsSeen); });
    monitor.setOnRename([self](const QUrl& from, const QUrl& to) { callIfAlive(self, &AppModel::handleRenamedFile, from, to); });
}

void AppModel::afterStart(std::function<void()> action)
{
    assertMainThread();
    if (startCompleted_) {
        action();
        return;
    }
    afterStart_.push_back(std::move(action));
}

void AppModel::start()
{
    assertMainThread();
    if (didStart_)
        return;
    awaitsStoredFolder_ = true;
    // The first reconciliation, the popup queue and the expiries work on the loaded list.
    if (!recordsLoaded_) {
        startRequested_ = true;
        return;
    }
    didStart_ = true;
    const QPointer<AppModel> self(this);
    popupAutoSaveScheduler_.configure(
        countdownPauseTest(self), [self](const QUuid& id) { callIfAlive(self, &AppModel::handlePromptTimeout, id); });
    expirationScheduler_.startInBatches([self](const QList<QUuid>& ids) { callIfAlive(self, &AppModel::handleExpirations, ids); });
    // The rest waits for the stored folder's look, which a stopped server keeps waiting only until
    // its time is up: the windows open either way.
    openStoredWatchFolder([self] { callIfAlive(self, &AppModel::completeStart); });
}

void AppModel::completeStart()
{
    assertMainThread();
    startCompleted_ = true;
    const QPointer<AppModel> self(this);
    // Whoever waits for the start runs after it, however it ends.
    const auto runAfterStart = qScopeGuard([self] {
        if (!self)
            return;
        for (const std::function<void()>& action : std::exchange(self->afterStart_, {})) {
            if (!self)
                return;
            action();
        }
    });

    refreshMacOSScreenshotFolder();
    installSystemObservers();
    updateLocationCheck();

    dependencies_.monitor->setDirectory(watchFolderURL_);
    // The watcher's callbacks run inside these calls.
    if (!self)
        return;
    dependencies_.monitor->start();
    if (!self)
        return;

    registerHotKey();
    // Any answer counts, a model still getting ready included; what to show is decided on activation.
    modelWasUnavailable_ = currentUnavailability().has_value();

    ReconcileRequest firstRun;
    firstRun.completions.push_back([self] { callIfAlive(self, &AppModel::finishStartupReconcile); });
    // A replacement the last run could not finish is settled before the records are compared
    // with the disk, so that each record finds a whole image at its path.
    firstRun.settlesReplacements = true;
    requestReconcile(std::move(firstRun));
}

std::optional<WatcherStatus> AppModel::watchFolderProblem(const std::optional<QUrl>& folder) const
{
    const std::optional<QUrl> target = folder ? folder : watchFolderURL_;
    if (!target)
        return WatcherStatus::notChosen;
    return folderProblemWith(dependencies_, *target, watchFolderIdentity_);
}

std::optional<WatcherStatus> AppModel::folderProblemWith(const AppModelDependencies& probes, const QUrl& folder,
                                                         const std::optional<FolderIdentity>& expected)
{
    const auto mounted = [&] { return probes.isVolumeMounted && probes.isVolumeMounted(folder); };
    if (probes.lookAtFolder) {
        if (const auto problem = folderProblem(probes.lookAtFolder(folder), expected, mounted))
            return problem;
    }
    if (!probes.isFolderReachable(folder))
        return mounted() ? WatcherStatus::notFound : WatcherStatus::volumeNotConnected;
    return std::nullopt;
}

void AppModel::updateLocationCheck()
{
    assertMainThread();
    if (!didStart_ || !watchFolderURL_) {
        if (locationCheckTask_)
            locationCheckTask_->cancel();
        locationCheckTask_.reset();
        return;
    }
    if (locationCheckTask_)
        return;
    locationCheckTask_ = spawn(*runtime_.loop, runLocationCheck(QPointer<AppModel>(this),
                                                                dependencies_.screenshotLocationCheckInterval));
}

void AppModel::registerHotKey()
{
    assertMainThread();
    setHotKeyError(std::nullopt);
    if (!hotKeyShortcut_)
        return;
    try {
        // A token held before is replaced as it is: callers that register again unregister it first.
        hotKeyToken_ = dependencies_.hotKeys->registerShortcut(*hotKeyShortcut_, reviewHotKeyAction());
    } catch (const GlobalHotKeyError& error) {
        setHotKeyError(error.errorDescription());
    }
}

void AppModel::finishStartupReconcile()
{
    assertMainThread();
    // The list as the start settled it: its text is made now, while nobody waits for a save.
    spawn(*runtime_.loop, preparingRecordsText(QPointer<AppModel>(this)));
    // One walk over the records for both: at tens of thousands, each walk is a good part of a frame.
    std::vector<std::pair<QUuid, ItemPlace>> expiring;
    // Dates and ids only: thousands of waiting records are sorted without a copy of each.
    std::vector<std::pair<Date, QUuid>> waiting;
    // Room for every record, of which only what is used is ever touched: growing instead copies
    // each vector into fresh memory several times over, and in a new process every fresh page is a
    // fault of its own.
    expiring.reserve(items_.size());
    waiting.reserve(items_.size());
    for (std::size_t at = 0; at < items_.size(); ++at) {
        const ScreenshotItem& item = items_[at];
        if (item.state == ScreenshotItem::State::temporary && item.expiresAt)
            expiring.emplace_back(item.id, itemPlace(at));
        else if (offersPromptAtStart(item))
            waiting.emplace_back(item.createdAt, item.id);
    }
    // Tens of thousands of entries outlast a frame: the first slice goes into the table now, the
    // rest over the next turns.
    if (!expiring.empty()) {
        if (const std::size_t next = armStartExpiries(expiring, 0); next < expiring.size())
            spawn(*runtime_.loop, armingStartExpiries(QPointer<AppModel>(this), std::move(expiring), next));
    }

    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const QPointer<AppModel> self(this);
    for (const auto& [createdAt, id] : waiting) {
        enqueuePrompt(id);
        // Presenting reaches the popup, which could let the model go.
        if (!self)
            return;
    }
    if (analyzeScreenshots_)
        analysePending();
    if (!self)
        return;
    // What the last run was given and did not finish, now that the records are compared with the
    // disk.
    resumeStepsLeftByLastRun();
}

std::size_t AppModel::armStartExpiries(std::vector<std::pair<QUuid, ItemPlace>>& expiring, std::size_t from)
{
    constexpr std::size_t kRecordsPerTurn = 2048;
    constexpr std::size_t kGone = static_cast<std::size_t>(-1);
    if (from < expiring.size() && expiring[from].second.placesRevision != itemPlacesRevision_) {
        // Records came or went since the places were taken: the rest are found again in one walk,
        // not in one walk each.
        QHash<QUuid, std::size_t> found;
        found.reserve(qsizetype(expiring.size() - from));
        for (std::size_t i = from; i < expiring.size(); ++i)
            found.insert(expiring[i].first, kGone);
        for (std::size_t at = 0; at < itemIDs_.size(); ++at) {
            const auto entry = found.find(itemIDs_[at]);
            if (entry != found.end() && *entry == kGone)
                *entry = at;
        }
        for (std::size_t i = from; i < expiring.size(); ++i)
            expiring[i].second = itemPlace(found.value(expiring[i].first));
    }
    ExpiryTable& expirations = expirationScheduler_.expirations;
    const std::size_t end = std::min(expiring.size(), from + kRecordsPerTurn);
    expirations.reserve(expirations.size() + qsizetype(end - from));
    for (std::size_t i = from; i < end; ++i) {
        const auto& [id, place] = expiring[i];
        // Removed since the walk: nothing to arm.
        if (place.position >= items_.size() || itemIDs_[place.position] != id)
            continue;
        // Kept or given another time since the walk: the record as it stands now decides, as it
        // would have then. A date that passed while the program was not running fires as soon as
        // the timer runs.
        const ScreenshotItem& item = items_[place.position];
        if (item.state == ScreenshotItem::State::temporary && item.expiresAt)
            expirations.insert(id, *item.expiresAt);
    }
    // The earliest of those armed so far is waited for.
    expirationScheduler_.reschedule();
    return end;
}

Task<void> AppModel::armingStartExpiries(QPointer<AppModel> model, std::vector<std::pair<QUuid, ItemPlace>> expiring,
                                         std::size_t from)
{
    while (model) {
        from = model->armStartExpiries(expiring, from);
        if (from >= expiring.size())
            co_return;
        const bool turned = co_await nextTurn();
        if (!turned)
            co_return;
    }
}

void AppModel::enqueuePrompt(const QUuid& id)
{
    assertMainThread();
    if (promptQueueIDs_.contains(id))
        return;
    // Appended in place: a burst of arrivals queues each in constant time, not a copy of the queue.
    emit willChange();
    promptQueue_.push_back(id);
    promptQueueIDs_.insert(id);
    emit promptQueueChanged();
    // A screenshot joining a non-empty queue waits behind the one shown.
    if (promptQueue_.size() == 1)
        presentNextPrompt();
}

void AppModel::analysePending()
{
    assertMainThread();
    // Copies of the waiting records alone, not of the list: starting an analysis may change the
    // records.
    std::vector<ScreenshotItem> waiting;
    for (const ScreenshotItem& item : items_) {
        if (item.state == ScreenshotItem::State::pending && !item.imageDescription && !item.analysisFailure)
            waiting.push_back(item);
    }
    for (const ScreenshotItem& item : waiting) {
        if (unavailableItemIDs_.contains(item.id) || evictedItemIDs_.contains(item.id))
            continue;
        startAnalysis(item);
    }
}

std::optional<AnalysisError> AppModel::currentUnavailability()
{
    return dependencies_.analyzer ? dependencies_.analyzer->unavailability() : std::nullopt;
}

// ---- The popup ------------------------------------------------------------------------------

void AppModel::startPromptCountdown(const QUuid& id)
{
    assertMainThread();
    if (!popupAutoSaveEnabled_ || currentPromptID() != id)
        return;
    popupAutoSaveScheduler_.schedule(id, static_cast<double>(popupAutoSaveSeconds_));
}

std::function<void()> AppModel::reviewHotKeyAction()
{
    assertMainThread();
    const QPointer<AppModel> self(this);
    return [self] { callIfAlive(self, &AppModel::reviewScreenshot); };
}

} // namespace quillfern
