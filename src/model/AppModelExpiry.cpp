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

    // Both before anything else happens.
    const QUrl url = item.url;
    // A file of the watched folder is judged only while the folder at its path is the one chosen:
    // an unplugged disk, a moved folder or one shut to the program means try again later; so does
    // any failed look at the path but ENOENT and ENOTDIR.
    const int lookupError = lookUp(url);
    const bool exists = lookupError == 0;
    const bool reachable = dependencies_.isFolderReachable(folderOf(url))
        && (!isInsideFolder(recordPathKey(url), watchFolderPaths_) || !watchFolderProblem())
        && (exists || meansAbsent(lookupError));

    if (exists) {
        // Files in subfolders of the watched folder count as its own.
        if (!folderAccessURL_ || !isInsideFolder(recordPathKey(url), watchFolderPaths_)) {
            makePermanent(*position);
            saveNow();
            return;
        }
        // The probe knows regular files only: a folder, a link or a socket under the name has none.
        const std::optional<FileIdentity> current = dependencies_.fileIdentity(url);
        if (!current || !isOwnFile(item.fileIdentity, *current)) {
            followExpiredFile(id);
            return;
        }
        // The Trash step runs on a worker, which makes the same check again right before it.
        disposingIDs_.insert(id);
        const std::vector<FileDisposal::Request> requests{{url, item.fileIdentity, deletesExpiredImmediately_, watchFolderPaths_}};
        auto job = [requests, services = disposalServices()](std::stop_token) { return FileDisposal::run(requests, services); };
        runtime_.runner->run(std::move(job), this, [this, id, requests, reachable](std::vector<FileDisposal::Outcome> outcomes) {
            disposingIDs_.remove(id);
            // Renamed or moved meanwhile: the record follows its file instead.
            if (!disposalStillApplies(id, requests.front())) {
                reconcileItem(id);
                return;
            }
            finishExpiryDisposal(id, reachable, outcomes.front());
        });
        return;
    }
    expireWithoutFile(id, reachable);
}

void AppModel::finishExpiryDisposal(const QUuid& id, bool reachable, FileDisposal::Outcome outcome)
{
    // The record went meanwhile: nothing is left to settle.
    if (!indexOfItem(id))
        return;
    switch (outcome.result) {
    case FileDisposal::Result::disposed:
        removeExpiredRecord(id);
        return;
    case FileDisposal::Result::notOwnFile:
        followExpiredFile(id);
        return;
    case FileDisposal::Result::missing:
        // A file that vanished since is treated as one that was never there.
        expireWithoutFile(id, reachable);
        return;
    case FileDisposal::Result::noTrash:
    case FileDisposal::Result::failed:
    // Outside the watched folder by the time the worker looked: left alone, and tried again.
    case FileDisposal::Result::outsideFolder:
        recordExpiryFailure(id);
        return;
    }
}

void AppModel::followExpiredFile(const QUuid& id)
{
    const QPointer<AppModel> self(this);
    // Another item holds the name now: the record looks for its own file elsewhere.
    const auto at = indexOfItem(id);
    const std::optional<QUrl> moved = at ? relocatedURL(*at) : std::nullopt;
    if (moved) {
        if (const auto again = indexOfItem(id))
            relocateItem(*again, *moved, std::nullopt);
        if (self)
            saveNow();
    } else {
        removeExpiredRecord(id);
    }
}

void AppModel::expireWithoutFile(const QUuid& id, bool reachable)
{
    const QPointer<AppModel> self(this);
    // The file is not at its URL. In the Trash already: the person threw it away.
    if (const auto at = indexOfItem(id); at && items_[*at].fileBookmark) {
        const auto resolution = dependencies_.securityScope->resolveBookmark(*items_[*at].fileBookmark);
        if (resolution && dependencies_.isInTrash(resolution->url)) {
            removeExpiredRecord(id);
            return;
        }
    }
    if (const auto at = indexOfItem(id)) {
        if (const std::optional<QUrl> moved = relocatedURL(*at)) {
            // The record follows its file and becomes Saved.
            if (const auto again = indexOfItem(id))
                relocateItem(*again, *moved, std::nullopt);
            if (self)
                saveNow();
            return;
        }
    }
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
