// The looks at the watched folder, its stored reference and the screenshot tool's folder. Each runs
// on a worker with a time limit: a folder on a server that stopped answering holds that worker in
// the kernel, never the window's thread, and a look that does not answer in time counts as a disk
// that is not connected.

#include "model/AppModel.h"

#include "platform/LookProgress.h"
#include "platform/MainThread.h"
#include "services/ScreenshotLocationProviding.h"
#include "watcher/FileProbes.h"
#include "watcher/ScreenshotMonitoring.h"
#include "watcher/WatchedFolder.h"
#include "watcher/WatchFolderStore.h"

namespace quillfern {

AppModel::FolderAnswer AppModel::lookAtFolderFor(const AppModelDependencies& probes, const std::optional<QUrl>& folder,
                                                 const std::optional<FolderIdentity>& expected)
{
    FolderAnswer answer;
    answer.folder = folder;
    if (!folder)
        return answer;
    answer.paths = WatchFolderPaths::of(folder);
    answer.identity = expected;
    // A stored reference that records no identity: the folder found at this open is the one meant.
    if (!answer.identity && probes.lookAtFolder) {
        const FolderLook look = probes.lookAtFolder(*folder);
        if (isTheWatchedFolder(look, std::nullopt))
            answer.identity = look.identity;
    }
    answer.mounted = probes.isVolumeMounted && probes.isVolumeMounted(*folder);
    // Each probe that answers tells the one waiting that the folder is slow at worst, not away.
    LookProgress::note();
    answer.problem = folderProblemWith(probes, *folder, answer.identity);
    return answer;
}

AppModel::FolderAnswer AppModel::silentFolderAnswer(const std::optional<QUrl>& folder,
                                                    const std::optional<FolderIdentity>& expected)
{
    FolderAnswer answer;
    answer.folder = folder;
    if (!folder)
        return answer;
    // Its links cannot be resolved now: the path as it stands.
    const QString path = standardizedPath(*folder);
    answer.paths = WatchFolderPaths{path, path};
    answer.identity = expected;
    answer.problem = WatcherStatus::volumeNotConnected;
    return answer;
}

AppModelDependencies AppModel::folderLookProbes() const
{
    // The probes alone: a look that ends after the model has gone must not be what frees its
    // services, on a worker.
    AppModelDependencies probes;
    probes.watchFolderStore = dependencies_.watchFolderStore;
    probes.lookAtFolder = dependencies_.lookAtFolder;
    probes.isVolumeMounted = dependencies_.isVolumeMounted;
    probes.isFolderReachable = dependencies_.isFolderReachable;
    return probes;
}

std::function<AppModel::FolderAnswer()> AppModel::storedFolderLook(const std::optional<FolderIdentity>& expected) const
{
    return [probes = folderLookProbes(), expected] {
        WatchFolderStore::Found found = probes.watchFolderStore->findFolder();
        FolderAnswer answer = lookAtFolderFor(probes, found.folder, expected);
        answer.found = std::move(found);
        return answer;
    };
}

BackgroundRunner& AppModel::folderLooksOn(const QUrl& folder) const
{
    BackgroundRunner& looks = runtime_.folderLooks ? *runtime_.folderLooks : *runtime_.runner;
    return looks.forVolumeOf(folder.isLocalFile() ? folder.toLocalFile() : QString());
}

BackgroundRunner& AppModel::workOn(const QUrl& url) const
{
    return runtime_.runner->forVolumeOf(url.isLocalFile() ? url.toLocalFile() : QString());
}

void AppModel::askFolderLook(std::function<FolderAnswer()> look, std::optional<FolderAnswer> ifSilent,
                             std::function<void(const FolderAnswer&)> use,
                             std::function<void(const FolderAnswer&)> late, std::optional<Duration> patience)
{
    assertMainThread();
    const QPointer<AppModel> self(this);
    // Whichever comes first, the answer or the silence, is used; an answer after the silence is
    // `late`'s.
    auto used = std::make_shared<bool>(false);
    PatientLook<FolderAnswer>::OnSilence onSilence;
    if (ifSilent) {
        onSilence = [self, used, use, silent = std::move(*ifSilent)] {
            if (!self || *used)
                return;
            *used = true;
            use(silent);
        };
    }
    folderLook_->ask(
        std::move(look),
        [self, used, use = std::move(use), late = std::move(late)](FolderAnswer answer) {
            if (!self)
                return;
            if (!*used) {
                *used = true;
                use(answer);
            } else if (late) {
                late(answer);
            }
        },
        std::move(onSilence), patience);
}

void AppModel::openWatchFolder(const std::optional<QUrl>& folder)
{
    assertMainThread();
    const std::optional<FolderIdentity> expected = dependencies_.watchFolderStore->folderIdentity();
    const QPointer<AppModel> self(this);
    askFolderLook([probes = folderLookProbes(), folder, expected] { return lookAtFolderFor(probes, folder, expected); },
                  silentFolderAnswer(folder, expected),
                  [self](const FolderAnswer& answer) { callIfAlive(self, &AppModel::openWatchFolderWith, answer); },
                  [self](const FolderAnswer& answer) { callIfAlive(self, &AppModel::refineWatchFolder, answer, true); });
}

void AppModel::openWatchFolderWith(const FolderAnswer& answer)
{
    assertMainThread();
    setWatchFolderURL(answer.folder, answer.paths);
    watchFolderIdentity_.reset();
    unconfirmedRemovals_.clear();
    if (!answer.folder) {
        dependencies_.monitor->setExpectedDirectoryIdentity(std::nullopt);
        setWatcherStatus(WatcherStatus::notChosen);
        return;
    }
    // Access held before must have been released by the caller; start-up holds none.
    if (dependencies_.securityScope->startAccessing(*answer.folder))
        folderAccessURL_ = *answer.folder;
    watchFolderIdentity_ = answer.identity;
    dependencies_.monitor->setExpectedDirectoryIdentity(watchFolderIdentity_);

    WatcherStatus status = WatcherStatus::watching;
    if (!folderAccessURL_)
        status = answer.mounted ? WatcherStatus::notFound : WatcherStatus::volumeNotConnected;
    else if (answer.problem)
        status = *answer.problem;
    if (status != watcherStatus_)
        setWatcherStatus(status);
}

void AppModel::refineWatchFolder(const FolderAnswer& answer, bool adoptsIdentity)
{
    assertMainThread();
    if (!answer.folder || !watchFolderURL_ || standardizedPath(*answer.folder) != standardizedPath(*watchFolderURL_))
        return;
    // The links in its path resolved at last: records are keyed by them.
    if (answer.paths && answer.paths != watchFolderPaths_) {
        watchFolderPaths_ = answer.paths;
        recordIndexCache_.reset();
    }
    if (adoptsIdentity && !watchFolderIdentity_ && answer.identity) {
        watchFolderIdentity_ = answer.identity;
        dependencies_.monitor->setExpectedDirectoryIdentity(watchFolderIdentity_);
    }
}

void AppModel::keepRenewedReference(const FolderAnswer& answer)
{
    if (answer.found.renewed)
        dependencies_.watchFolderStore->keepRenewed(answer.found);
}

void AppModel::openStoredWatchFolder(std::function<void()> then)
{
    assertMainThread();
    // Read before the look, which may find the folder under a new name; neither looks at the disk.
    const std::optional<QUrl> recorded = dependencies_.watchFolderStore->recordedFolder();
    const std::optional<FolderIdentity> expected = dependencies_.watchFolderStore->folderIdentity();
    const QPointer<AppModel> self(this);
    // The windows wait for this, so the launch waits only briefly: a stopped server costs the
    // launch no more than a healthy disk. Silent by then: the folder where it was chosen, its state
    // not known yet. A slow share is not a disk that is gone: the watcher's own look, which has
    // the whole patience for each of its requests, tells which it is.
    FolderAnswer notKnownYet = silentFolderAnswer(recorded, expected);
    notKnownYet.problem.reset();
    askFolderLook(storedFolderLook(expected), std::move(notKnownYet),
                  [self, recorded, then](const FolderAnswer& answer) {
                      if (!self)
                          return;
                      self->applyStoredFolder(recorded, answer);
                      if (self)
                          then();
                  },
                  [self](const FolderAnswer& answer) { callIfAlive(self, &AppModel::followFolderAnswer, answer, true); },
                  kLaunchLookPatience);
}

void AppModel::applyStoredFolder(const std::optional<QUrl>& recorded, const FolderAnswer& answer)
{
    keepRenewedReference(answer);
    // Cleared before the folder is assigned: the views that assignment redraws read the answer.
    awaitsStoredFolder_ = false;
    openWatchFolderWith(answer);
    if (!recorded || !answer.folder)
        return;
    // Renamed or moved while the program was closed: the records follow it, as they do when it
    // moves while the program runs, rather than be taken for files gone from the folder.
    QString oldPrefix = standardizedPath(*recorded);
    if (oldPrefix == standardizedPath(*answer.folder))
        return;
    if (!oldPrefix.endsWith(QLatin1Char('/')))
        oldPrefix += QLatin1Char('/');
    moveRecordsInFolder(oldPrefix, *answer.folder);
    saveNow();
}

void AppModel::followFolderAnswer(const FolderAnswer& answer, bool adoptsIdentity)
{
    assertMainThread();
    keepRenewedReference(answer);
    if (!didStart_ || !watchFolderURL_ || !answer.folder)
        return;
    // The same path means the folder is only missing: the watcher resumes by itself when it comes
    // back. Another path is followed only when it holds the folder chosen (renamed in its parent).
    const QString oldPath = standardizedPath(*watchFolderURL_);
    if (oldPath == standardizedPath(*answer.folder)) {
        refineWatchFolder(answer, adoptsIdentity);
        return;
    }
    if (answer.problem)
        return;
    const QString oldPrefix = oldPath.endsWith(QLatin1Char('/')) ? oldPath : oldPath + QLatin1Char('/');
    if (!reopenWatchFolder(answer, oldPrefix))
        return;
    requestReconcile(ReconcileRequest{});
    saveNow();
}

void AppModel::refreshMacOSScreenshotFolder()
{
    refreshMacOSScreenshotFolderThen({});
}

void AppModel::refreshMacOSScreenshotFolderThen(std::function<void()> then)
{
    assertMainThread();
    // The tool's folder is often the watched one: whether it exists, and where its links lead, are
    // asked on a worker.
    std::optional<QUrl> change;
    if (lastScreenshotLocationChange_)
        change = lastScreenshotLocationChange_->folder;
    const QPointer<AppModel> self(this);
    locationLook_->ask(
        [location = dependencies_.screenshotLocation, change] { return lookAtLocation(location, change); },
        [self, then = std::move(then)](LocationAnswer answer) {
            if (!self)
                return;
            self->applyLocationAnswer(answer);
            if (self && then)
                then();
        });
}

AppModel::LocationAnswer AppModel::lookAtLocation(const std::shared_ptr<ScreenshotLocationProviding>& location,
                                                  const std::optional<QUrl>& change)
{
    LocationAnswer answer;
    answer.current = location->currentFolder();
    if (answer.current)
        answer.resolved = resolvedPath(answer.current->toLocalFile());
    answer.comparedChange = change;
    answer.sameAsChange = answer.current && change && isSameFolder(*answer.current, *change);
    return answer;
}

void AppModel::applyLocationAnswer(const LocationAnswer& answer)
{
    assertMainThread();
    if (answer.current != macOSScreenshotFolder_ || answer.resolved != macOSScreenshotFolderPath_) {
        // The path first: the views redraw from the folder's change.
        macOSScreenshotFolderPath_ = answer.resolved;
        setMacOSScreenshotFolder(answer.current);
    }
    // The screenshot tool no longer saves where the program pointed it, so the change can't be
    // undone; a location that can't be read keeps it. A change made since the look is its own.
    if (lastScreenshotLocationChange_ && answer.current && answer.comparedChange == lastScreenshotLocationChange_->folder
        && !answer.sameAsChange)
        setLastScreenshotLocationChange(std::nullopt);
}

} // namespace quillfern
