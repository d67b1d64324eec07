// Expiry of Temporary screenshots: what the expiry timer's call does with a due record and its
// file, and the retries around it.
//
// A file is disposed of only when it is the record's own regular file inside the watched folder.
// Anything else at the record's path (a folder, a symbolic link, a socket, another file) is left
// exactly as it is, and the record follows its file or goes.

#include "model/AppModel.h"

#include "imaging/ImageOperations.h"
#include "platform/MainThread.h"
#include "services/FileOperations.h"
#include "watcher/WatchedFolder.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>

namespace quillfern {

namespace {

// How long a record in use (crop editor, save panel) waits before it is looked at again.
constexpr double kInUsePostponementSeconds = 10;
// The first wait after a failed disposal, doubled per failure.
constexpr double kFailureRetrySeconds = 60;
// Retries after failed disposals; the attempt after the last is left to the person.
constexpr std::int64_t kFailureRetries = 7;
// The attempt from which an unreachable file's wait stops doubling.
constexpr std::int64_t kUnreachableDoublingStops = 12;
constexpr double kLongestRetrySeconds = 3600;
// How long the expiry waits for its look at the disk; a folder that does not answer by then is
// away (a stopped network server, a hung mount), and the record is tried again later.
constexpr Duration kExpiryLookLimit = std::chrono::seconds(5);

// 0 when something is at the path, a dangling symbolic link included; else why nothing could be
// seen there. Only ENOENT and ENOTDIR mean that nothing is there.
int lookUp(const QUrl& url)
{
    struct stat status;
    return ::lstat(QFile::encodeName(url.toLocalFile()).constData(), &status) == 0 ? 0 : errno;
}

bool meansAbsent(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

QUrl folderOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

// A file of the watched folder's path that was made in another folder than the one chosen there
// (its disk unplugged and another folder chosen at the same path): that folder is away. The
// folder a file was made in is known for files directly in the watched folder.
// A missing file counts only where the folder it was made in can be told from another at its path
// (see absenceTellsNothing).
bool expiringFileMadeElsewhere(const QUrl& url, const std::optional<QByteArray>& bookmark,
                               const std::optional<FileIdentity>& recorded, const AppModelDependencies& probes,
                               const std::optional<WatchFolderPaths>& paths, const std::optional<FolderIdentity>& expected,
                               bool missing)
{
    std::optional<FolderIdentity> madeIn;
    if (bookmark && probes.securityScope && paths && standardizedPath(folderOf(url)) == paths->standardized) {
        if (const auto bookmarked = probes.securityScope->recorded(*bookmark))
            madeIn = bookmarked->parent;
    }
    return madeInAnotherFolder(madeIn, recorded ? recorded->volume : std::nullopt, expected)
           || (missing && absenceTellsNothing(madeIn, expected));
}

double doubled(double first, std::int64_t attempt)
{
    return std::min(std::ldexp(first, static_cast<int>(attempt - 1)), kLongestRetrySeconds);
}

} // namespace

void AppModel::handleExpiration(const QUuid& id)
{
    assertMainThread();
    const Date now = dependencies_.now();
    // A disposal already under way settles the record; should it fail, the expiry comes back.
    if (protectedItems_.contains(id) || disposingIDs_.contains(id)) {
        setExpirationDate(id, now.addingSeconds(kInUsePostponementSeconds));
        return;
    }
    const auto position = indexOfItem(id);
    if (!position)
        return;
    const ScreenshotItem item = items_[*position];
    if (item.state != ScreenshotItem::State::temporary || !item.expiresAt || *item.expiresAt > now)
        return;
    // The last look at its disk never answered: the folder still hangs, so it counts as away.
    if (expiryLookIDs_.contains(id)) {
        retryUnreachableExpiration(id);
        return;
    }

    // Everything is looked at together, before anything else happens, on a worker.
    expiryLookIDs_.insert(id);
    const QUrl url = item.url;
    auto job = [url, bookmark = item.fileBookmark, recorded = item.fileIdentity, probes = dependencies_,
                paths = watchFolderPaths_, watchFolder = watchFolderURL_, expected = watchFolderIdentity_](std::stop_token) {
        return lookForExpiry(url, bookmark, recorded, probes, paths, watchFolder, expected);
    };
    // A look that does not answer in time counts as away: the record shows as unavailable and
    // comes back later. Should the answer still come, it is a look as fresh as any, and settles
    // the record after all.
    const QPointer<AppModel> self(this);
    TimerHandle limit = runtime_.loop->after(kExpiryLookLimit, [self, id] {
        if (!self)
            return;
        // Kept or removed meanwhile: nothing is left to retry.
        const auto at = self->indexOfItem(id);
        if (at && self->items_[*at].state == ScreenshotItem::State::temporary)
            self->retryUnreachableExpiration(id);
    });
    runtime_.runner->run(std::move(job), this, [this, id, url, limit](ExpiryLook look) mutable {
        expiryLookIDs_.remove(id);
        limit.cancel();
        continueExpiration(id, url, look);
    });
}

AppModel::ExpiryLook AppModel::lookForExpiry(const QUrl& url, const std::optional<QByteArray>& bookmark,
                                             const std::optional<FileIdentity>& recorded,
                                             const AppModelDependencies& probes,
                                             const std::optional<WatchFolderPaths>& paths,
                                             const std::optional<QUrl>& watchFolder,
                                             const std::optional<FolderIdentity>& expected)
{
    ExpiryLook look;
    look.lookupError = lookUp(url);
    look.insideWatchFolder = isInsideFolder(quillfern::recordPathKey(url, paths), paths);
    // A file of the watched folder is judged only while the folder at its path is the one chosen:
    // an unplugged disk (another one mounted in its place too), a moved folder or one shut to the
    // program means try again later.
    look.folderReachable = probes.isFolderReachable(folderOf(url))
        && (!look.insideWatchFolder || (watchFolder && !folderProblemWith(probes, *watchFolder, expected)))
        && !(look.insideWatchFolder
             && expiringFileMadeElsewhere(url, bookmark, recorded, probes, paths, expected,
                                          meansAbsent(look.lookupError)));
    if (look.lookupError == 0)
        look.identity = probes.fileIdentity(url);
    // Where the record's own file is now, should the path hold nothing or another file.
    if (!bookmark)
        return look;
    const auto resolution = probes.securityScope->resolveBookmark(*bookmark);
    if (!resolution)
        return look;
    look.inTrash = probes.isInTrash(resolution->url);
    if (!look.inTrash && resolution->url != url
        && quillfern::recordPathKey(resolution->url, paths) != quillfern::recordPathKey(url, paths)
        && probes.fileExists(resolution->url))
        look.moved = resolution;
    return look;
}

void AppModel::continueExpiration(const QUuid& id, const QUrl& looked, const ExpiryLook& look)
{
    assertMainThread();
    const auto position = indexOfItem(id);
    if (!position)
        return;
    const ScreenshotItem item = items_[*position];
    const Date now = dependencies_.now();
    // Kept, renamed or put in use while the worker looked: the expiry starts over or ends.
    if (item.state != ScreenshotItem::State::temporary || !item.expiresAt || *item.expiresAt > now)
        return;
    if (item.url != looked || protectedItems_.contains(id) || disposingIDs_.contains(id)) {
        handleExpiration(id);
        return;
    }
    const bool exists = look.lookupError == 0;
    // Any failed look at the path but ENOENT and ENOTDIR means the file may only be hidden.
    const bool reachable = look.folderReachable && (exists || meansAbsent(look.lookupError));

    if (!exists) {
        if (look.inTrash) {
            removeExpiredRecord(id);
            return;
        }
        if (look.moved) {
            followExpiredFileTo(id, *look.moved);
            return;
        }
        expireWithoutFile(id, reachable);
        return;
    }
    // Files in subfolders of the watched folder count as its own.
    if (!folderAccessURL_ || !look.insideWatchFolder) {
        makePermanent(*position);
        saveNow();
        return;
    }
    // Something at the path of a folder that is away (another disk mounted in its place, an
    // empty folder made under the old name) is not the record's file: nothing is judged.
    if (!reachable) {
        retryUnreachableExpiration(id);
        return;
    }
    // The probe knows regular files only: a folder, a link or a socket under the name has none.
    if (!look.identity || !isOwnFile(item.fileIdentity, *look.identity)) {
        // Another item holds the name now: the record follows its own file, or goes.
        if (look.moved) {
            followExpiredFileTo(id, *look.moved);
        } else if (!item.fileIdentity && look.identity) {
            // A record that knows nothing of its file (an older or damaged list) has no claim on
            // whatever is at its path, and no reason to be forgotten either: it is looked up as
            // reconciliation looks records up, and the expiry comes back for it afterwards.
            reconcileItem(id);
            setExpirationDate(id, now.addingSeconds(dependencies_.unavailableRetryDelay));
        } else {
            removeExpiredRecord(id);
        }
        return;
    }
    // The Trash step runs on a worker, which makes the same check again right before it.
    disposingIDs_.insert(id);
    // The program's own initiative: the file must lie inside the watched folder as the file system
    // reads the path (links and ".." resolved), or it is left alone.
    const std::vector<FileDisposal::Request> requests{{looked, item.fileIdentity, deletesExpiredImmediately_, watchFolderPaths_, nullptr}};
    auto job = [requests, services = disposalServices()](std::stop_token) { return FileDisposal::run(requests, services); };
    runtime_.runner->run(std::move(job), this, [this, id, requests](std::vector<FileDisposal::Outcome> outcomes) {
        disposingIDs_.remove(id);
        lookAgainOnceFree(id);
        // Renamed or moved meanwhile: the record follows its file instead.
        if (!disposalStillApplies(id, requests.front())) {
            reconcileItem(id);
            return;
        }
        finishExpiryDisposal(id, outcomes.front());
    });
}

void AppModel::followExpiredFileTo(const QUuid& id, const SecurityScopeAccess::Resolution& moved)
{
    const QPointer<AppModel> self(this);
    if (const auto at = indexOfItem(id); at && moved.isStale && moved.refreshedBookmark) {
        ScreenshotItem item = items_[*at];
        item.fileBookmark = moved.refreshedBookmark;
        setItem(*at, std::move(item));
    }
    // The record follows its file and becomes Saved.
    if (const auto at = indexOfItem(id))
        relocateItem(*at, moved.url, std::nullopt);
    if (self)
        saveNow();
}

void AppModel::finishExpiryDisposal(const QUuid& id, FileDisposal::Outcome outcome)
{
    // The record went meanwhile: nothing is left to settle.
    if (!indexOfItem(id))
        return;
    switch (outcome.result) {
    case FileDisposal::Result::disposed:
        removeExpiredRecord(id);
        return;
    case FileDisposal::Result::notOwnFile:
    case FileDisposal::Result::missing:
        // The file changed or vanished since the look: a fresh one settles it as if it had been
        // so from the start (its bookmark tells whether it went to the Trash or elsewhere).
        handleExpiration(id);
        return;
    case FileDisposal::Result::noTrash:
    case FileDisposal::Result::failed:
    // Outside the watched folder by the time the worker looked: left alone, and tried again.
    case FileDisposal::Result::outsideFolder:
        recordExpiryFailure(id);
        return;
    }
}

void AppModel::expireWithoutFile(const QUuid& id, bool reachable)
{
    // Neither in the Trash nor found elsewhere (the look asked the bookmark).
    if (!reachable) {
        retryUnreachableExpiration(id);
        return;
    }
    // With access to where the file was, its absence is real; without, it may only be hidden.
    if (folderAccessURL_ || itemAccess_.contains(id)) {
        removeExpiredRecord(id);
        return;
    }
    retryUnreachableExpiration(id);
}

void AppModel::recordExpiryFailure(const QUuid& id)
{
    assertMainThread();
    const std::int64_t attempt = expirationFailures_.value(id, 0) + 1;
    expirationFailures_.insert(id, attempt);
    if (attempt <= kFailureRetries)
        setExpirationDate(id, dependencies_.now().addingSeconds(doubled(kFailureRetrySeconds, attempt)));
    refreshExpiryFailureIssue();
    saveNow();
}

void AppModel::retryUnreachableExpiration(const QUuid& id)
{
    if (!unavailableItemIDs_.contains(id)) {
        QSet<QUuid> unavailable = unavailableItemIDs_;
        unavailable.insert(id);
        setUnavailableItemIDs(std::move(unavailable));
    }
    const std::int64_t attempt = unreachableExpirations_.value(id, 0) + 1;
    unreachableExpirations_.insert(id, attempt);
    // No limit, no save, no banner: the disk may come back at any time.
    const double wait = doubled(dependencies_.unavailableRetryDelay, std::min(attempt, kUnreachableDoublingStops));
    setExpirationDate(id, dependencies_.now().addingSeconds(wait));
}

void AppModel::setExpirationDate(const QUuid& id, Date date)
{
    expirationScheduler_.expirations.insert(id, date);
    expirationScheduler_.reschedule();
}

void AppModel::removeExpiredRecord(const QUuid& id)
{
    const QPointer<AppModel> self(this);
    removeRecords({id});
    // Moving the popup on to the next screenshot could let the model go.
    if (self)
        saveNow();
}

} // namespace quillfern
