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
bool expiringFileMadeElsewhere(const QUrl& url, const std::optional<QByteArray>& bookmark,
                               const std::optional<FileIdentity>& recorded, const AppModelDependencies& probes,
                               const std::optional<WatchFolderPaths>& paths, const std::optional<FolderIdentity>& expected)
{
    std::optional<FolderIdentity> madeIn;
    if (bookmark && probes.securityScope && paths && standardizedPath(folderOf(url)) == paths->standardized) {
        if (const auto bookmarked = probes.securityScope->recorded(*bookmark))
            madeIn = bookmarked->parent;
    }
    return madeInAnotherFolder(madeIn, recorded ? recorded->volume : std::nullopt, expected);
}

double doubled(double first, std::int64_t attempt)
{
    return std::min(std::ldexp(first, static_cast<int>(attempt - 1)), kLongestRetrySeconds);
}

} // namespace

std::size_t AppModel::expiryJobSize(std::size_t count)
{
    // As many jobs for hundreds as for thousands: each lands with one pass over the list, so the
    // records due together cost the window's thread a few passes and the records themselves, not
    // a pass each; a few records due together take one job.
    constexpr std::size_t kJobs = 4;
    constexpr std::size_t kLeast = 64;
    return std::max(kLeast, (count + kJobs - 1) / kJobs);
}

void AppModel::handleExpiration(const QUuid& id)
{
    handleExpirations({id});
}

void AppModel::handleExpirations(const QList<QUuid>& ids)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    const Date now = dependencies_.now();
    // The dates set for the records below are looked at once, when all are set.
    const ExpirationScheduler::Deferral deferral(expirationScheduler_);
    const QHash<QUuid, std::size_t> positions = recordPositions(QSet<QUuid>(ids.begin(), ids.end()));
    QList<QUuid> unanswered;
    std::vector<ExpiryAsk> asks;
    for (const QUuid& id : ids) {
        // A disposal already under way settles the record; should it fail, the expiry comes back.
        if (protectedItems_.contains(id) || disposingIDs_.contains(id)) {
            setExpirationDate(id, now.addingSeconds(kInUsePostponementSeconds));
            continue;
        }
        const auto position = positions.constFind(id);
        if (position == positions.constEnd())
            continue;
        const ScreenshotItem& item = items_[*position];
        if (item.state != ScreenshotItem::State::temporary || !item.expiresAt || *item.expiresAt > now)
            continue;
        // The disposal the person confirmed waits for its disk and settles the record once it is
        // back: the expiry waits as for any file out of reach.
        if (stepsAwaitingReach_.contains(id)) {
            unanswered.append(id);
            continue;
        }
        // The last look at its disk never answered: the folder still hangs, so it counts as away.
        if (expiryLookIDs_.contains(id)) {
            unanswered.append(id);
            continue;
        }
        expiryLookIDs_.insert(id);
        asks.push_back(ExpiryAsk{id, item.url, item.fileBookmark, item.fileIdentity});
    }
    retryUnreachableExpirations(unanswered);
    const std::size_t jobSize = expiryJobSize(asks.size());
    for (std::size_t first = 0; first < asks.size(); first += jobSize) {
        const auto last = asks.begin() + std::ptrdiff_t(std::min(asks.size(), first + jobSize));
        lookForExpiries(std::vector<ExpiryAsk>(asks.begin() + std::ptrdiff_t(first), last));
    }
}

void AppModel::lookForExpiries(std::vector<ExpiryAsk> asks)
{
    // Everything is looked at together, before anything else happens, on a worker.
    // A watched folder that left its path (the watcher saw it go) holds nothing to judge there.
    auto job = [asks, probes = dependencies_, paths = watchFolderPaths_, watchFolder = watchFolderURL_,
                expected = watchFolderIdentity_, away = dependencies_.monitor->sawFolderLeave()](std::stop_token) {
        std::vector<ExpiryLook> looks;
        looks.reserve(asks.size());
        for (const ExpiryAsk& ask : asks) {
            looks.push_back(lookForExpiry(ask.url, ask.bookmark, ask.identity, probes, paths, watchFolder, expected));
            if (away && looks.back().insideWatchFolder)
                looks.back().folderReachable = false;
        }
        return looks;
    };
    // A look that does not answer in time counts as away: the records show as unavailable and
    // come back later. Should the answer still come, it is a look as fresh as any, and settles
    // the records after all.
    QList<QUuid> ids;
    ids.reserve(qsizetype(asks.size()));
    for (const ExpiryAsk& ask : asks)
        ids.append(ask.id);
    const QPointer<AppModel> self(this);
    TimerHandle limit = runtime_.loop->after(kExpiryLookLimit, [self, ids] {
        if (!self)
            return;
        // Kept or removed meanwhile: nothing is left to retry.
        const QHash<QUuid, std::size_t> positions = self->recordPositions(QSet<QUuid>(ids.begin(), ids.end()));
        QList<QUuid> waiting;
        for (const QUuid& id : ids) {
            const auto at = positions.constFind(id);
            if (at != positions.constEnd() && self->items_[*at].state == ScreenshotItem::State::temporary)
                waiting.append(id);
        }
        const ExpirationScheduler::Deferral deferral(self->expirationScheduler_);
        self->retryUnreachableExpirations(waiting);
    });
    BackgroundRunner& line = asks.empty() ? *runtime_.runner : workOn(asks.front().url);
    line.run(std::move(job), this, [this, asks, limit](std::vector<ExpiryLook> looks) mutable {
        limit.cancel();
        for (const ExpiryAsk& ask : asks)
            expiryLookIDs_.remove(ask.id);
        continueExpirations(asks, looks);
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
             && expiringFileMadeElsewhere(url, bookmark, recorded, probes, paths, expected));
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

void AppModel::continueExpirations(const std::vector<ExpiryAsk>& asks, const std::vector<ExpiryLook>& looks)
{
    assertMainThread();
    const ExpirationScheduler::Deferral deferral(expirationScheduler_);
    QSet<QUuid> ids;
    for (const ExpiryAsk& ask : asks)
        ids.insert(ask.id);
    const QHash<QUuid, std::size_t> positions = recordPositions(ids);
    ExpiryEndings endings;
    for (std::size_t i = 0; i < asks.size() && i < looks.size(); ++i) {
        const auto position = positions.constFind(asks[i].id);
        if (position != positions.constEnd())
            continueExpiration(asks[i].id, *position, asks[i].url, looks[i], endings);
    }
    finishExpiries(std::move(endings));
}

void AppModel::continueExpiration(const QUuid& id, std::size_t position, const QUrl& looked, const ExpiryLook& look,
                                  ExpiryEndings& endings)
{
    const ScreenshotItem& item = items_[position];
    const Date now = dependencies_.now();
    // Kept, renamed or put in use while the worker looked: the expiry starts over or ends.
    if (item.state != ScreenshotItem::State::temporary || !item.expiresAt || *item.expiresAt > now)
        return;
    if (item.url != looked || protectedItems_.contains(id) || disposingIDs_.contains(id)) {
        endings.again.append(id);
        return;
    }
    const bool exists = look.lookupError == 0;
    // Any failed look at the path but ENOENT and ENOTDIR means the file may only be hidden.
    const bool reachable = look.folderReachable && (exists || meansAbsent(look.lookupError));

    if (!exists) {
        if (look.inTrash) {
            endings.removed.insert(id);
            return;
        }
        if (look.moved) {
            endings.moved.emplace_back(id, *look.moved);
            return;
        }
        expireWithoutFile(id, reachable, endings);
        return;
    }
    // Files in subfolders of the watched folder count as its own.
    if (!folderAccessURL_ || !look.insideWatchFolder) {
        makePermanent(position);
        endings.save = true;
        return;
    }
    // Something at the path of a folder that is away (another disk mounted in its place, an
    // empty folder made under the old name) is not the record's file: nothing is judged.
    if (!reachable) {
        endings.unreachable.append(id);
        return;
    }
    // The probe knows regular files only: a folder, a link or a socket under the name has none.
    if (!look.identity || !isOwnFile(item.fileIdentity, *look.identity)) {
        // Another item holds the name now: the record follows its own file, or goes.
        if (look.moved) {
            endings.moved.emplace_back(id, *look.moved);
        } else if (!item.fileIdentity && look.identity) {
            // A record that knows nothing of its file (an older or damaged list) has no claim on
            // whatever is at its path, and no reason to be forgotten either: it is looked up as
            // reconciliation looks records up, and the expiry comes back for it afterwards.
            endings.lookedUp.append(id);
        } else {
            endings.removed.insert(id);
        }
        return;
    }
    // The Trash step runs on a worker, which makes the same check again right before it. The
    // program's own initiative: the file must lie inside the watched folder as the file system
    // reads the path (links and ".." resolved), or it is left alone.
    endings.disposals.push_back(ExpiryDisposal{id, {looked, item.fileIdentity, deletesExpiredImmediately_, watchFolderPaths_}});
}

void AppModel::finishExpiries(ExpiryEndings endings)
{
    const QPointer<AppModel> self(this);
    const ExpirationScheduler::Deferral deferral(expirationScheduler_);
    retryUnreachableExpirations(endings.unreachable);
    for (const QUuid& id : std::as_const(endings.lookedUp)) {
        reconcileItem(id);
        setExpirationDate(id, dependencies_.now().addingSeconds(dependencies_.unavailableRetryDelay));
    }
    for (const auto& [id, moved] : endings.moved) {
        followExpiredFileTo(id, moved);
        if (!self)
            return;
        endings.save = true;
    }
    if (!endings.failed.isEmpty()) {
        recordExpiryFailures(endings.failed);
        endings.save = true;
    }
    if (!endings.removed.isEmpty()) {
        removeRecords(endings.removed);
        // Moving the popup on to the next screenshot could let the model go.
        if (!self)
            return;
        endings.save = true;
    }
    if (!endings.disposals.empty())
        disposeExpired(std::move(endings.disposals));
    if (endings.save)
        saveNow();
    if (!endings.again.isEmpty())
        handleExpirations(endings.again);
}

void AppModel::disposeExpired(std::vector<ExpiryDisposal> disposals)
{
    const std::size_t jobSize = expiryJobSize(disposals.size());
    for (std::size_t first = 0; first < disposals.size(); first += jobSize) {
        std::vector<QUuid> ids;
        std::vector<FileDisposal::Request> requests;
        for (std::size_t i = first; i < std::min(disposals.size(), first + jobSize); ++i) {
            ids.push_back(disposals[i].id);
            requests.push_back(std::move(disposals[i].request));
            disposingIDs_.insert(disposals[i].id);
        }
        auto job = [requests, services = disposalServices()](std::stop_token) { return FileDisposal::run(requests, services); };
        workOn(requests.front().url).run(std::move(job), this, [this, ids, requests](std::vector<FileDisposal::Outcome> outcomes) {
            const ExpirationScheduler::Deferral deferral(expirationScheduler_);
            const QHash<QUuid, std::size_t> positions = recordPositions(QSet<QUuid>(ids.begin(), ids.end()));
            ExpiryEndings endings;
            for (std::size_t i = 0; i < ids.size() && i < outcomes.size(); ++i) {
                const QUuid& id = ids[i];
                disposingIDs_.remove(id);
                // Where it stood when the batch landed, unless a step above moved it since.
                std::optional<std::size_t> at;
                if (const auto found = positions.constFind(id); found != positions.constEnd())
                    at = *found < items_.size() && items_[*found].id == id ? std::optional(*found) : indexOfItem(id);
                // The record went meanwhile: nothing is left to settle.
                if (!at)
                    continue;
                // Renamed or moved meanwhile: the record follows its file instead.
                if (items_[*at].url != requests[i].url || items_[*at].fileIdentity != requests[i].identity) {
                    reconcileItem(id);
                    continue;
                }
                finishExpiryDisposal(id, outcomes[i], endings);
            }
            const QPointer<AppModel> self(this);
            finishExpiries(std::move(endings));
            // After the records that went are gone: only those that stay are looked at again, not
            // thousands that would each search the list in a turn of their own.
            if (self) {
                for (const QUuid& id : ids)
                    lookAgainOnceFree(id);
            }
        });
    }
}

void AppModel::followExpiredFileTo(const QUuid& id, const SecurityScopeAccess::Resolution& moved)
{
    if (const auto at = indexOfItem(id); at && moved.isStale && moved.refreshedBookmark) {
        ScreenshotItem item = items_[*at];
        item.fileBookmark = moved.refreshedBookmark;
        setItem(*at, std::move(item));
    }
    // The record follows its file and becomes Saved.
    if (const auto at = indexOfItem(id))
        relocateItem(*at, moved.url, std::nullopt);
}

void AppModel::finishExpiryDisposal(const QUuid& id, FileDisposal::Outcome outcome, ExpiryEndings& endings)
{
    switch (outcome.result) {
    case FileDisposal::Result::disposed:
        endings.removed.insert(id);
        return;
    case FileDisposal::Result::notOwnFile:
    case FileDisposal::Result::missing:
        // The file changed or vanished since the look: a fresh one settles it as if it had been
        // so from the start (its bookmark tells whether it went to the Trash or elsewhere).
        endings.again.append(id);
        return;
    case FileDisposal::Result::noTrash:
    case FileDisposal::Result::failed:
    // Outside the watched folder by the time the worker looked: left alone, and tried again.
    case FileDisposal::Result::outsideFolder:
        endings.failed.append(id);
        return;
    }
}

void AppModel::expireWithoutFile(const QUuid& id, bool reachable, ExpiryEndings& endings)
{
    // Neither in the Trash nor found elsewhere (the look asked the bookmark).
    if (!reachable) {
        endings.unreachable.append(id);
        return;
    }
    // With access to where the file was, its absence is real; without, it may only be hidden.
    if (folderAccessURL_ || itemAccess_.contains(id)) {
        endings.removed.insert(id);
        return;
    }
    endings.unreachable.append(id);
}

void AppModel::recordExpiryFailure(const QUuid& id)
{
    recordExpiryFailures({id});
    saveNow();
}

void AppModel::recordExpiryFailures(const QList<QUuid>& ids)
{
    assertMainThread();
    const ExpirationScheduler::Deferral deferral(expirationScheduler_);
    for (const QUuid& id : ids) {
        const std::int64_t attempt = expirationFailures_.value(id, 0) + 1;
        expirationFailures_.insert(id, attempt);
        if (attempt <= kFailureRetries)
            setExpirationDate(id, dependencies_.now().addingSeconds(doubled(kFailureRetrySeconds, attempt)));
    }
    refreshExpiryFailureIssue();
}

void AppModel::retryUnreachableExpiration(const QUuid& id)
{
    retryUnreachableExpirations({id});
}

void AppModel::retryUnreachableExpirations(const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    QSet<QUuid> unavailable = unavailableItemIDs_;
    bool added = false;
    for (const QUuid& id : ids) {
        if (!unavailable.contains(id)) {
            unavailable.insert(id);
            added = true;
        }
    }
    if (added)
        setUnavailableItemIDs(std::move(unavailable));
    const ExpirationScheduler::Deferral deferral(expirationScheduler_);
    for (const QUuid& id : ids) {
        const std::int64_t attempt = unreachableExpirations_.value(id, 0) + 1;
        unreachableExpirations_.insert(id, attempt);
        // No limit, no save, no banner: the disk may come back at any time.
        const double wait = doubled(dependencies_.unavailableRetryDelay, std::min(attempt, kUnreachableDoublingStops));
        setExpirationDate(id, dependencies_.now().addingSeconds(wait));
    }
}

void AppModel::setExpirationDate(const QUuid& id, Date date)
{
    expirationScheduler_.expirations.insert(id, date);
    expirationScheduler_.reschedule();
}

} // namespace quillfern
