#include "watcher/ScreenshotInboxMonitor.h"

#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/MainThread.h"
#include "platform/LookProgress.h"
#include "platform/MountTable.h"
#include "platform/SystemWakeSource.h"
#include "watcher/FileProbes.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cassert>
#include <cerrno>
#include <dirent.h>

namespace quillfern {

namespace {

constexpr auto kEventCoalescingDelay = std::chrono::milliseconds(50);
constexpr auto kFollowUpDelay = std::chrono::milliseconds(100);
constexpr std::int64_t kFollowUpAttempts = 20;
// How often a folder on a served volume (FUSE, NFS) is looked at while watched.
constexpr auto kServedCheckInterval = std::chrono::seconds(5);
// At most this many ready files reach the model in one turn, and no more once the turn has taken
// half a frame: each costs the model a record, a save and a redraw of the Inbox.
constexpr std::size_t kHandoffSlice = 16;
constexpr auto kHandoffBudget = std::chrono::milliseconds(8);

bool folderCanBeListed(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

template <class Callback, class... Arguments>
void call(const Callback& callback, const Arguments&... arguments)
{
    // A copy: the callback may replace itself while it runs.
    if (callback) {
        const Callback copy = callback;
        copy(arguments...);
    }
}

} // namespace

ScreenshotInboxMonitor::ScreenshotInboxMonitor(Environment environment)
    : environment_(environment)
    , look_(*environment.loop, *environment.runner, this)
{
    assertMainThread();
    assert(environment_.clock && environment_.loop && environment_.runner && environment_.folderEvents);
    Clock* clock = environment_.clock;
    now = [clock] { return clock->now(); };
    isDataless = &isDatalessFile;
    // Whether the folder is a cloud item: the same test as the model's cloud-item probe.
    isSynced = &isUbiquitousItem;
    isVolumeMounted = &quillfern::isVolumeMounted;
    isServedVolume = &quillfern::isServedVolume;
    lookAtFolder = &FolderLook::at;
    fileDates = &ScreenshotInboxMonitor::readFileDates;
    scanner = &ScreenshotInboxMonitor::scan;
}

std::shared_ptr<ScreenshotInboxMonitor> ScreenshotInboxMonitor::live()
{
    static LiveClock clock;
    static LiveFolderEventSource folderEvents;
    return std::make_shared<ScreenshotInboxMonitor>(Environment{
        &clock,
        &LiveMainLoop::shared(),
        // Runners of the watcher's own, in the line of the watched folder's volume: a share that
        // stopped answering never holds the looks at a folder chosen since, nor the program's.
        &LiveBackgroundRunner::shared().lane(LiveBackgroundRunner::Lane::watcher),
        &folderEvents,
        &SystemWakeSource::shared(),
        &MountTable::shared(),
    });
}

ScreenshotInboxMonitor::~ScreenshotInboxMonitor()
{
    reconciliationTask_.cancel();
    scanTask_.cancel();
    pathTask_.cancel();
    servedCheck_.cancel();
    directorySource_.reset();
    pathSource_.reset();
    for (const QMetaObject::Connection& connection : systemObservers_)
        QObject::disconnect(connection);
}

void ScreenshotInboxMonitor::setIncludesNonCaptureImages(bool includes)
{
    assertMainThread();
    if (includes == includesNonCaptureImages_)
        return;
    includesNonCaptureImages_ = includes;
    if (isRunning_)
        scheduleScan(Duration::zero(), true);
}

void ScreenshotInboxMonitor::setDirectory(const std::optional<QUrl>& folder)
{
    assertMainThread();
    // A retry or a reopening points the watcher at the folder it watches already: what it saw
    // arrive there and has not handed over is looked at again, as after a quit, instead of being
    // counted in the new baseline. Another folder's arrivals stay with that folder, which is no
    // longer watched.
    const std::optional<QString> target =
        folder ? std::optional<QString>(QDir::cleanPath(folder->toLocalFile())) : std::nullopt;
    if (target && target == directory_)
        carried_ = unrecordedArrivals();
    directorySource_.reset();
    pathSource_.reset();
    pathTask_.cancel();
    hasPathTask_ = false;
    servedCheck_.cancel();
    pathWatchStale_ = false;
    cancelScheduledScan();
    pendingFiles_.clear();
    ignoredFiles_.clear();
    arrivalEvidence_.clear();
    knownURLs_.clear();
    folderLeft_ = false;
    ++generation_;
    look_.newRound();
    lastStatus_.reset();
    directory_ = target;
    // The new folder's looks and scans go to its volume's line, and begin now: a scan of the old
    // folder still stuck in the kernel holds a worker of its own volume, and its answer, whenever
    // it comes, is dropped by the generation.
    if (directory_)
        look_.lookOn(environment_.runner->forVolumeOf(*directory_));
    isScanning_ = false;
    needsBaseline_ = directory_.has_value();
    baselineStart_.reset();
    takeCarriedArrivals();
    queuedScan_.reset();
    const std::int64_t generation = generation_;
    QPointer<ScreenshotInboxMonitor> self(this);
    if (isRunning_)
        startWatching();
    // The status callback may have released the watcher or pointed it elsewhere.
    if (!self || generation_ != generation)
        return;
    if (directory_) {
        startScan(true);
        return;
    }
    // No folder, no look to come: those waiting for one are answered now, on a later turn.
    if (!lookWaiters_.empty()) {
        environment_.loop->post([self] {
            if (self && !self->directory_)
                self->answerLookWaiters(std::nullopt);
        });
    }
}

void ScreenshotInboxMonitor::carryArrivals(std::vector<SeenArrival> arrivals)
{
    assertMainThread();
    carried_ = std::move(arrivals);
    takeCarriedArrivals();
}

void ScreenshotInboxMonitor::takeCarriedArrivals()
{
    // Evidence keeps a file out of the baseline scan, and carries when the file was first seen.
    if (!directory_ || !needsBaseline_)
        return;
    for (const SeenArrival& arrival : carried_) {
        if (QFileInfo(arrival.path).path() == *directory_ && !arrivalEvidence_.contains(arrival.path))
            arrivalEvidence_[arrival.path] = ArrivalEvidence{arrival.firstSeen, 0, arrival.fromElsewhere};
    }
}

std::vector<SeenArrival> ScreenshotInboxMonitor::unrecordedArrivals() const
{
    assertMainThread();
    std::map<QString, SeenArrival> unrecorded;
    // Until the baseline is taken, what was carried in may not have been looked at yet.
    if (needsBaseline_) {
        for (const SeenArrival& arrival : carried_)
            unrecorded.emplace(arrival.path, arrival);
    }
    // An ignored file (no capture mark) keeps its evidence, and is no arrival.
    for (const auto& [path, evidence] : arrivalEvidence_) {
        if (!ignoredFiles_.contains(path))
            unrecorded.insert_or_assign(path, SeenArrival{path, evidence.firstSeen, evidence.isFromElsewhere});
    }
    for (const Handoff& handoff : handoffs_) {
        if (handoff.generation == generation_) {
            const QString path = handoff.url.toLocalFile();
            unrecorded.insert_or_assign(path, SeenArrival{path, handoff.firstSeen, handoff.fromElsewhere});
        }
    }
    std::vector<SeenArrival> arrivals;
    arrivals.reserve(unrecorded.size());
    for (auto& [path, arrival] : unrecorded)
        arrivals.push_back(std::move(arrival));
    return arrivals;
}

bool ScreenshotInboxMonitor::lookAtChangesNow(NoticeCallback looked)
{
    assertMainThread();
    if (!isRunning_ || !directory_)
        return false;
    // What the kernel holds for the watch and the main loop has not read yet is taken in first: a
    // file that landed a moment ago is told there.
    QPointer<ScreenshotInboxMonitor> self(this);
    takeInQueuedEvents();
    if (!self)
        return false;
    if (!hasScanTask_ && !isScanning_)
        return false;
    lookWaiters_.push_back(LookWaiter{scansStarted_, std::move(looked)});
    // Someone waits for this look: the events are gathered no longer. A scan under way may have
    // listed the folder before the change; one more follows it.
    scheduleScan(Duration::zero(), true);
    return true;
}

void ScreenshotInboxMonitor::takeInQueuedEvents()
{
    assertMainThread();
    if (directorySource_)
        directorySource_->deliverQueued();
}

void ScreenshotInboxMonitor::answerLookWaiters(std::optional<std::int64_t> scan)
{
    std::vector<NoticeCallback> answered;
    std::erase_if(lookWaiters_, [&](LookWaiter& waiter) {
        if (scan && waiter.askedAfter >= *scan)
            return false;
        answered.push_back(std::move(waiter.looked));
        return true;
    });
    // The callbacks may release the watcher: nothing of it is touched meanwhile.
    for (const NoticeCallback& callback : answered)
        call(callback);
}

void ScreenshotInboxMonitor::setExpectedDirectoryIdentity(const std::optional<FolderIdentity>& identity)
{
    assertMainThread();
    expectedIdentity_ = identity;
}

void ScreenshotInboxMonitor::start()
{
    assertMainThread();
    if (isRunning_)
        return;
    isRunning_ = true;
    QPointer<ScreenshotInboxMonitor> self(this);
    startWatching();
    if (!self)
        return;
    startScan(true);
    reconciliationTask_ = environment_.loop->after(reconciliationInterval, [self] {
        if (self)
            self->reconciliationTick();
    });
    connectSystemObservers();
}

void ScreenshotInboxMonitor::connectSystemObservers()
{
    // The watcher is the connections' context, so they end with it.
    if (environment_.wakeSource)
        systemObservers_.push_back(
            QObject::connect(environment_.wakeSource, &SystemWakeSource::didWake, this, [this] { reopenAndRescan(); }));
    if (environment_.mountTable)
        systemObservers_.push_back(
            QObject::connect(environment_.mountTable, &MountTable::changed, this, [this] { reopenAndRescan(); }));
}

void ScreenshotInboxMonitor::reconciliationTick()
{
    QPointer<ScreenshotInboxMonitor> self(this);
    reopenAndRescan();
    if (!self)
        return;
    reconciliationTask_ = environment_.loop->after(reconciliationInterval, [self] {
        if (self)
            self->reconciliationTick();
    });
}

void ScreenshotInboxMonitor::reopenAndRescan()
{
    if (!isRunning_)
        return;
    QPointer<ScreenshotInboxMonitor> self(this);
    if (!directorySource_)
        startWatching();
    if (!self)
        return;
    scheduleScan(Duration::zero(), true);
}

void ScreenshotInboxMonitor::report(WatcherStatus status)
{
    if (lastStatus_ && *lastStatus_ == status)
        return;
    lastStatus_ = status;
    call(onStatusChange_, status);
}

void ScreenshotInboxMonitor::startWatching()
{
    if (!directory_) {
        pathSource_.reset();
        report(WatcherStatus::notChosen);
        return;
    }
    // One look at a time for the current folder: a look stuck on a stopped server holds one
    // worker, not one more at each event. A folder chosen meanwhile is looked at at once.
    if (look_.isLooking()) {
        lookAgain_ = true;
        return;
    }
    lookAgain_ = false;
    Snapshot snapshot;
    snapshot.directory = *directory_;
    snapshot.isVolumeMounted = isVolumeMounted;
    snapshot.isServedVolume = isServedVolume;
    snapshot.expectedIdentity = expectedIdentity_;
    snapshot.folderLeft = folderLeft_;
    snapshot.lookAtFolder = lookAtFolder;
    QPointer<ScreenshotInboxMonitor> self(this);
    // The watches that applyLook will open, made beside the look: a hung mount holds the worker,
    // never this thread.
    WatchesWanted wanted{environment_.folderEvents->preparer(), !directorySource_, !directorySource_ || pathWatchStale_};
    look_.ask([snapshot, wanted = std::move(wanted)] { return lookAtWatchedPath(snapshot, wanted); },
              [self](PathAnswer answer) {
                  if (self)
                      self->finishLook(answer);
              },
              [self] {
                  // A folder that does not answer (a stopped network or FUSE server) is away for
                  // now; the look goes on, and its answer, whenever it comes, is taken as usual.
                  if (!self)
                      return;
                  self->directorySource_.reset();
                  self->report(WatcherStatus::volumeNotConnected);
              });
}

ScreenshotInboxMonitor::PathAnswer ScreenshotInboxMonitor::lookAtWatchedPath(const Snapshot& snapshot,
                                                                              const WatchesWanted& wanted)
{
    PathAnswer answer;
    answer.problem = folderProblemOf(snapshot);
    // Each step that answers tells the one waiting that the folder is slow at worst, not away.
    LookProgress::note();
    // The path just answered, so the folders above it can be watched without waiting on it.
    if ((wanted.above || answer.problem) && wanted.preparer.above)
        answer.aboveWatch = wanted.preparer.above(snapshot.directory);
    if (answer.problem) {
        answer.unreachable = *answer.problem;
        return answer;
    }
    try {
        answer.unreachable = snapshot.isVolumeMounted && snapshot.isVolumeMounted(QUrl::fromLocalFile(snapshot.directory))
            ? WatcherStatus::notFound
            : WatcherStatus::volumeNotConnected;
    } catch (...) {
        answer.unreachable = WatcherStatus::notFound;
    }
    LookProgress::note();
    answer.listable = folderCanBeListed(snapshot.directory);
    LookProgress::note();
    try {
        answer.served = snapshot.isServedVolume && snapshot.isServedVolume(QUrl::fromLocalFile(snapshot.directory));
    } catch (...) {
        answer.served = false;
    }
    if (wanted.folder && wanted.preparer.folder)
        answer.folderWatch = wanted.preparer.folder(snapshot.directory);
    return answer;
}

void ScreenshotInboxMonitor::finishLook(const PathAnswer& answer)
{
    // A look of a folder no longer watched never gets here: setDirectory began a new round.
    if (!isRunning_ || !directory_)
        return;
    QPointer<ScreenshotInboxMonitor> self(this);
    applyLook(answer);
    if (!self || !lookAgain_)
        return;
    lookAgain_ = false;
    startWatching();
}

void ScreenshotInboxMonitor::applyLook(const PathAnswer& answer)
{
    // A look that only checks on a folder open for events leaves the watches above be. Where one
    // is wanted that the look did not make (the folder's watch was dropped while it was under way),
    // the next look, straight after this one, makes it.
    servedCheck_.cancel();
    if (!directorySource_ || answer.problem || pathWatchStale_) {
        if (answer.aboveWatch) {
            watchPathAbove(answer.aboveWatch);
            pathWatchStale_ = false;
        } else {
            lookAgain_ = true;
        }
    }
    if (answer.problem) {
        directorySource_.reset();
        // The volume went away: when it comes back, the folder at the path is the one watched.
        if (*answer.problem == WatcherStatus::volumeNotConnected)
            folderLeft_ = false;
        report(*answer.problem);
        return;
    }
    if (answer.served) {
        QPointer<ScreenshotInboxMonitor> self(this);
        const std::int64_t generation = generation_;
        servedCheck_ = environment_.loop->after(kServedCheckInterval, [self, generation] {
            if (self && self->generation_ == generation)
                self->checkServedFolder();
        });
    }
    if (directorySource_) {
        report(WatcherStatus::watching);
        return;
    }
    if (!answer.folderWatch) {
        lookAgain_ = true;
        return;
    }
    QPointer<ScreenshotInboxMonitor> self(this);
    auto opened = environment_.folderEvents->start(answer.folderWatch, [self](FolderEvents events) {
        if (self)
            self->handleDirectoryEvent(events);
    });
    if (!opened.watch) {
        // Out of inotify instances or watches is no reason to tell the person to choose the
        // folder again: while it can be listed it is watched by the periodic and wake scans, and
        // those open it again.
        if (isResourceShortage(opened.error) && answer.listable)
            report(WatcherStatus::watching);
        else if (opened.error == EACCES || opened.error == EPERM)
            report(WatcherStatus::notPermitted);
        else
            report(answer.unreachable);
        return;
    }
    directorySource_ = std::move(opened.watch);
    // A file made after a scan listed the folder and before the watch was in place sends no
    // event: one more look at the folder, from here on watched, finds it now rather than at the
    // next periodic scan, or never, when a quit comes first and the next start counts it in its
    // baseline.
    scheduleScan(Duration::zero(), true);
    report(WatcherStatus::watching);
}

void ScreenshotInboxMonitor::checkServedFolder()
{
    // A dead FUSE server or a stopped network share sends no event; a look finds it out, or its
    // silence does (see startWatching). The next check is armed by this look's answer.
    if (isRunning_ && directorySource_)
        startWatching();
}

void ScreenshotInboxMonitor::watchPathAbove(const FolderEventSource::Prepared& prepared)
{
    // Opened afresh each time: a folder on the way may have been made or opened since, and the
    // watches then reach closer to the folder.
    pathSource_.reset();
    if (!directory_)
        return;
    QPointer<ScreenshotInboxMonitor> self(this);
    pathSource_ = environment_.folderEvents->start(prepared, [self](FolderEvents) {
        if (self)
            self->handlePathEvent();
    }).watch;
}

void ScreenshotInboxMonitor::handlePathEvent()
{
    // A burst (a tree moved back, a recursive chmod) costs one look.
    if (hasPathTask_)
        return;
    hasPathTask_ = true;
    QPointer<ScreenshotInboxMonitor> self(this);
    pathTask_ = environment_.loop->after(kEventCoalescingDelay, [self] {
        if (self)
            self->followPathChange();
    });
}

void ScreenshotInboxMonitor::followPathChange()
{
    hasPathTask_ = false;
    pathTask_ = TimerHandle();
    if (!isRunning_ || !directory_)
        return;
    // A look at the path: a folder not open for events is opened again, one shut out or gone is
    // let go; the watches above are renewed either way. The scan follows.
    pathWatchStale_ = true;
    startWatching();
    scheduleScan(Duration::zero(), true);
}

void ScreenshotInboxMonitor::handleDirectoryEvent(FolderEvents events)
{
    QPointer<ScreenshotInboxMonitor> self(this);
    // Told before the look that finds one name gone and another come, so that the record follows.
    if (directory_ && onRename_ && !events.folderGone()) {
        const QString folder = *directory_;
        for (const auto& [from, to] : events.renames) {
            onRename_(QUrl::fromLocalFile(folder + QLatin1Char('/') + QFile::decodeName(from)),
                      QUrl::fromLocalFile(folder + QLatin1Char('/') + QFile::decodeName(to)));
            if (!self)
                return;
        }
    }
    if (events.folderGone()) {
        if (events.folderMoved || events.folderDeleted)
            folderLeft_ = true;
        // What the path leads to now is looked at off this thread, and reported from there.
        directorySource_.reset();
        if (directory_)
            startWatching();
        else
            report(WatcherStatus::notFound);
        if (!self)
            return;
    }
    scheduleScan(kEventCoalescingDelay, true);
}

void ScreenshotInboxMonitor::scheduleScan(Duration delay, bool full)
{
    const MonotonicTime deadline = environment_.clock->monotonicNow() + delay;
    bool merged = full;
    if (hasScanTask_) {
        if (scanDeadline_ && *scanDeadline_ <= deadline) {
            scheduledScanIsFull_ = scheduledScanIsFull_ || full;
            return;
        }
        merged = full || scheduledScanIsFull_;
        scanTask_.cancel();
    }
    scanDeadline_ = deadline;
    scheduledScanIsFull_ = merged;
    hasScanTask_ = true;
    QPointer<ScreenshotInboxMonitor> self(this);
    scanTask_ = environment_.loop->after(delay, [self] {
        if (!self)
            return;
        const bool fullScan = self->scheduledScanIsFull_;
        self->scanTask_ = TimerHandle();
        self->hasScanTask_ = false;
        self->scanDeadline_.reset();
        self->scheduledScanIsFull_ = false;
        self->startScan(fullScan);
    });
}

void ScreenshotInboxMonitor::cancelScheduledScan()
{
    scanTask_.cancel();
    scanTask_ = TimerHandle();
    hasScanTask_ = false;
    scanDeadline_.reset();
    scheduledScanIsFull_ = false;
}

void ScreenshotInboxMonitor::startScan(bool full)
{
    if (!directory_)
        return;
    if (isScanning_) {
        queuedScan_ = queuedScan_.value_or(false) || full;
        return;
    }
    bool fullScan = true;
    if (!full && !needsBaseline_) {
        if (pendingFiles_.empty())
            return;
        fullScan = false;
    } else {
        cancelScheduledScan();
    }
    isScanning_ = true;
    const std::int64_t number = ++scansStarted_;

    auto snapshot = std::make_shared<Snapshot>();
    snapshot->directory = *directory_;
    snapshot->full = fullScan;
    if (needsBaseline_) {
        snapshot->baselineStart = now();
        if (!baselineStart_)
            baselineStart_ = snapshot->baselineStart;
    }
    snapshot->known = knownURLs_;
    for (const auto& [url, entry] : pendingFiles_)
        snapshot->pending.emplace(url, PendingSummary{entry.fingerprint, entry.completeSince.has_value(), entry.failedDecode});
    snapshot->ignored = ignoredFiles_;
    snapshot->evidence = arrivalEvidence_;
    snapshot->includesNonCaptureImages = includesNonCaptureImages_;
    snapshot->isDataless = isDataless;
    snapshot->isSynced = isSynced;
    snapshot->isVolumeMounted = isVolumeMounted;
    snapshot->expectedIdentity = expectedIdentity_;
    snapshot->folderLeft = folderLeft_;
    snapshot->lookAtFolder = lookAtFolder;
    snapshot->localArrivalTolerance = localArrivalTolerance;
    snapshot->recentCaptureInterval = recentCaptureInterval;
    snapshot->fileDates = fileDates;

    const std::int64_t generation = generation_;
    std::shared_ptr<const Snapshot> input = snapshot;
    environment_.runner->forVolumeOf(snapshot->directory).run(
        [scanner = scanner, input](std::stop_token) -> std::optional<ScanResult> {
            // The result must come back whatever happens: a lost one would leave isScanning set
            // and no scan would ever run again.
            try {
                return scanner(*input);
            } catch (...) {
                return std::nullopt;
            }
        },
        this,
        [this, generation, number, snapshot](std::optional<ScanResult> result) {
            // The scan is over and has read the names known when it began: the snapshot lets go of
            // them first. Otherwise the first name the result removes below copies the whole table
            // (tens of thousands of names) on the window's thread, and the snapshot frees the old
            // copy there too.
            snapshot->known = {};
            // A scan of a folder no longer watched changes nothing: the scans of the folder chosen
            // since did not wait for it, and one of them may be under way.
            if (generation_ != generation)
                return;
            isScanning_ = false;
            QPointer<ScreenshotInboxMonitor> self(this);
            if (result)
                applyScanResult(*result, *snapshot);
            if (!self || generation_ != generation)
                return;
            answerLookWaiters(number);
            if (!self || !queuedScan_)
                return;
            const bool queuedFull = *queuedScan_;
            queuedScan_.reset();
            startScan(queuedFull);
        });
}

void ScreenshotInboxMonitor::applyScanResult(const ScanResult& result, const Snapshot& snapshot)
{
    // The callbacks run synchronously and may release the watcher or point it at another folder
    // (the model retries a folder from its status handler). After each one, the rest of this
    // result belongs to a watcher that no longer exists or to the old folder, so it is dropped.
    QPointer<ScreenshotInboxMonitor> self(this);
    const std::int64_t generation = generation_;
    const auto stillCurrent = [&] { return self && generation_ == generation; };

    if (!result.observations) {
        // Whatever the watch was on is not the folder now; the next wake, mount change or
        // periodic scan opens the path afresh.
        directorySource_.reset();
        report(result.unavailable.value_or(WatcherStatus::notFound));
        return;
    }
    if (snapshot.baselineStart) {
        needsBaseline_ = false;
        knownURLs_ = result.baseline;
        // What was carried in is in the tables now, or gone from the folder.
        carried_.clear();
    }
    if (snapshot.full) {
        if (directorySource_) {
            report(WatcherStatus::watching);
            if (!stillCurrent())
                return;
        }
        for (const QString& url : result.removed)
            knownURLs_.remove(url);
        // A file gone before its turn to reach the model never reaches it.
        if (!result.removed.empty() && !handoffs_.empty()) {
            const QSet<QString> gone(result.removed.begin(), result.removed.end());
            std::erase_if(handoffs_, [&](const Handoff& handoff) { return gone.contains(handoff.url.toLocalFile()); });
        }
        for (const QString& url : result.absentPending)
            pendingFiles_.erase(url);
        for (const QString& url : result.absentIgnored)
            ignoredFiles_.erase(url);
        for (const QString& url : result.absentEvidence)
            arrivalEvidence_.erase(url);
        if (!result.removed.empty()) {
            std::vector<QUrl> urls;
            urls.reserve(result.removed.size());
            for (const QString& url : result.removed)
                urls.push_back(QUrl::fromLocalFile(url));
            call(onRemoval_, urls);
            if (!stillCurrent())
                return;
        }
    }

    const Date moment = now();
    bool sawArrivals = false;
    for (const Observation& observation : *result.observations) {
        const QString& url = observation.url;
        if (knownURLs_.contains(url))
            continue;
        if (!observation.fingerprint) {
            if (!snapshot.full) {
                pendingFiles_.erase(url);
                arrivalEvidence_.erase(url);
            }
            continue;
        }
        const Fingerprint& fp = *observation.fingerprint;
        if (auto ignored = ignoredFiles_.find(url); ignored != ignoredFiles_.end()) {
            if (ignored->second == fp)
                continue;
            ignoredFiles_.erase(ignored);
        }
        if (observation.evidence)
            arrivalEvidence_[url] = *observation.evidence;

        auto found = pendingFiles_.find(url);
        if (found == pendingFiles_.end() || !(found->second.fingerprint == fp)) {
            const Date firstSeen = now();
            pendingFiles_[url] = Pending{fp, firstSeen, 1, std::nullopt, std::nullopt};
            sawArrivals = arrivalEvidence_.try_emplace(url, ArrivalEvidence{firstSeen, 0, false}).second || sawArrivals;
            continue;
        }
        Pending& pending = found->second;
        pending.attempts += 1;
        if (observation.failedDecode)
            pending.failedDecode = observation.failedDecode;
        if (!pending.completeSince && fp.size >= 1 && observation.decodesCompletely.value_or(false))
            pending.completeSince = moment;
        const bool ready = pending.completeSince.has_value() || observation.isPlaceholder;
        if (!ready)
            continue;
        if (includesNonCaptureImages_ || observation.isScreenCapture.value_or(false)) {
            Date firstSeen = pending.firstSeen;
            pendingFiles_.erase(found);
            knownURLs_.insert(url);
            bool fromElsewhere = false;
            if (auto evidence = arrivalEvidence_.find(url); evidence != arrivalEvidence_.end()) {
                fromElsewhere = evidence->second.isFromElsewhere;
                firstSeen = evidence->second.firstSeen;
                arrivalEvidence_.erase(evidence);
            }
            handoffs_.push_back(Handoff{QUrl::fromLocalFile(url), fromElsewhere, generation_, firstSeen});
            continue;
        }
        if (pending.completeSince && moment.secondsSince(*pending.completeSince) >= screenCaptureTagGracePeriod) {
            ignoredFiles_[url] = fp;
            pendingFiles_.erase(found);
        }
    }

    for (const auto& [url, pending] : pendingFiles_) {
        if (pending.attempts < kFollowUpAttempts || pending.completeSince) {
            scheduleScan(kFollowUpDelay, false);
            break;
        }
    }
    if (sawArrivals) {
        call(onArrivalsSeen_);
        if (!stillCurrent())
            return;
    }
    // Last: the model's callbacks may release the watcher or point it elsewhere.
    handOffArrivals();
}

void ScreenshotInboxMonitor::handOffArrivals()
{
    QPointer<ScreenshotInboxMonitor> self(this);
    const std::int64_t generation = generation_;
    const MonotonicTime start = environment_.clock->monotonicNow();
    for (std::size_t handed = 0; !handoffs_.empty() && handed < kHandoffSlice; ++handed) {
        if (handed > 0 && environment_.clock->monotonicNow() - start >= kHandoffBudget)
            break;
        const Handoff next = handoffs_.front();
        handoffs_.pop_front();
        if (next.generation != generation)
            continue;
        call(next.fromElsewhere ? onArrivedScreenshot_ : onScreenshot_, next.url);
        if (!self)
            return;
        if (generation_ != generation)
            break;
    }
    while (!handoffs_.empty() && handoffs_.front().generation != generation_)
        handoffs_.pop_front();
    if (handoffs_.empty() || handoffPosted_)
        return;
    handoffPosted_ = true;
    environment_.loop->post([self] {
        if (!self)
            return;
        self->handoffPosted_ = false;
        self->handOffArrivals();
    });
}

} // namespace quillfern
