// Arrival of screenshots: a file the watcher reports becomes a record, unless the model knows it
// by its path already or it is the moved file of a record, which then follows it.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "platform/VolumeKey.h"
#include "services/SecurityScopeAccess.h"

#include <algorithm>
#include <exception>

namespace quillfern {

const RecordIndex& AppModel::recordIndex()
{
    assertMainThread();
    if (!recordIndexCache_) {
        RecordIndex index;
        index.paths.reserve(qsizetype(items_.size()));
        index.entries.reserve(qsizetype(items_.size()));
        index.keyCounts.reserve(qsizetype(items_.size()));
        for (const ScreenshotItem& item : items_) {
            index.append(item.id, recordPathKey(item.url),
                         item.fileIdentity ? std::optional(item.fileIdentity->file) : std::nullopt);
        }
        recordIndexCache_ = std::move(index);
    }
    return *recordIndexCache_;
}

namespace {

// Takes `id` off `key`; false when another record with the key must take its place, which only
// the list can tell.
bool unindexRecordKey(RecordIndex& index, const QString& key, const QUuid& id)
{
    const auto count = index.keyCounts.find(key);
    if (count == index.keyCounts.end())
        return false;
    if (--*count > 0)
        return index.paths.value(key) != id;
    index.keyCounts.erase(count);
    index.paths.remove(key);
    return true;
}

void unindexRecordFile(RecordIndex& index, std::uint64_t file, const QUuid& id)
{
    const auto ids = index.inodes.find(file);
    if (ids == index.inodes.end())
        return;
    std::erase(*ids, id);
    if (ids->empty())
        index.inodes.erase(ids);
}

} // namespace

bool AppModel::indexRecordAdded(std::size_t position)
{
    RecordIndex& index = *recordIndexCache_;
    const ScreenshotItem& item = items_[position];
    if (index.entries.contains(item.id))
        return false;
    const bool first = position == 0, last = position + 1 == items_.size();
    const QString key = recordPathKey(item.url);
    int& count = index.keyCounts[key];
    if (count > 0 && !first && !last)
        return false;
    if (count == 0 || first)
        index.paths.insert(key, item.id);
    ++count;
    std::optional<std::uint64_t> file;
    if (item.fileIdentity) {
        file = item.fileIdentity->file;
        std::vector<QUuid>& ids = index.inodes[*file];
        if (!ids.empty() && !first && !last)
            return false;
        ids.insert(first ? ids.begin() : ids.end(), item.id);
    }
    index.entries.insert(item.id, RecordIndex::Entry{key, file});
    return true;
}

bool AppModel::indexRecordRemoved(const QUuid& id)
{
    RecordIndex& index = *recordIndexCache_;
    const auto entry = index.entries.constFind(id);
    if (entry == index.entries.constEnd())
        return false;
    const RecordIndex::Entry removed = *entry;
    index.entries.erase(entry);
    if (removed.file)
        unindexRecordFile(index, *removed.file, id);
    return unindexRecordKey(index, removed.key, id);
}

bool AppModel::indexRecordChanged(std::size_t position, const QUuid& id, const QUrl& url)
{
    const ScreenshotItem& item = items_[position];
    if (item.id != id)
        return indexRecordRemoved(id) && indexRecordAdded(position);
    RecordIndex& index = *recordIndexCache_;
    const auto entry = index.entries.find(id);
    if (entry == index.entries.end())
        return false;
    if (item.url != url) {
        const QString key = recordPathKey(item.url);
        if (key != entry->key) {
            if (!unindexRecordKey(index, entry->key, id))
                return false;
            int& count = index.keyCounts[key];
            // Which of the two comes first in the list: only the list can tell.
            if (count > 0)
                return false;
            count = 1;
            index.paths.insert(key, id);
            entry->key = key;
        }
    }
    const std::optional<std::uint64_t> file =
        item.fileIdentity ? std::optional<std::uint64_t>(item.fileIdentity->file) : std::nullopt;
    if (file != entry->file) {
        if (entry->file)
            unindexRecordFile(index, *entry->file, id);
        entry->file = file;
        if (file) {
            std::vector<QUuid>& ids = index.inodes[*file];
            if (!ids.empty())
                return false;
            ids.push_back(id);
        }
    }
    return true;
}

void AppModel::receiveScreenshot(const QUrl& url, bool arrivedFromElsewhere)
{
    assertMainThread();
    // Nothing is taken from a folder at the path that is not the watched one.
    if (folderDisowned_ || recordIndex().paths.contains(recordPathKey(url)))
        return;
    arrivals_.push_back(QueuedArrival{url, arrivedFromElsewhere, std::nullopt, {}, {}});
    if (!arrivalLookRunning_ && !arrivalsResumePosted_)
        processArrivals();
}

std::vector<SeenArrival> AppModel::unrecordedArrivals() const
{
    std::vector<SeenArrival> unrecorded = dependencies_.monitor->unrecordedArrivals();
    if (arrivals_.empty())
        return unrecorded;
    // Handed over moments after the watcher first saw them: now is near enough for the next
    // start's test of a copy, which looks for minutes between a file's birth and its first sighting.
    const Date now = dependencies_.now();
    QSet<QString> listed;
    for (const SeenArrival& arrival : unrecorded)
        listed.insert(arrival.path);
    for (const QueuedArrival& arrival : arrivals_) {
        const QString path = arrival.url.toLocalFile();
        if (arrival.url.isLocalFile() && !listed.contains(path)) {
            listed.insert(path);
            unrecorded.push_back(SeenArrival{path, now, arrival.fromElsewhere});
        }
    }
    return unrecorded;
}

bool AppModel::screenshotsOnTheirWay() const
{
    if (std::any_of(arrivals_.begin(), arrivals_.end(), [](const QueuedArrival& arrival) { return !arrival.fromElsewhere; }))
        return true;
    const std::vector<SeenArrival> seen = dependencies_.monitor->unrecordedArrivals();
    return std::any_of(seen.begin(), seen.end(), [](const SeenArrival& arrival) { return !arrival.fromElsewhere; });
}

void AppModel::noteArrivalsSeen()
{
    assertMainThread();
    // Every save writes the screenshots seen arriving and not yet recorded; these new ones would
    // otherwise wait for the save of the first one's record, and a kill meanwhile would leave them
    // to the next start's baseline, never recorded. One write per look, however many it saw; the
    // writer merges requests made while it writes.
    saveNow();
}

namespace {

// A new record goes to the front of the list, which moves every record after it: at tens of
// thousands of records that is milliseconds each. A turn applies arrivals until it has moved
// about this many records (a few at 50,000, a look's whole batch in a short list), then lets the
// window draw and answer before a later turn goes on.
constexpr std::size_t kArrivalRecordMovesPerTurn = 120000;

} // namespace

void AppModel::processArrivals()
{
    assertMainThread();
    std::size_t moved = 0;
    // Applies what the last look learned; the first arrival not looked at yet starts the next
    // look, and what arrives meanwhile waits behind it.
    while (!arrivals_.empty() && !arrivalLookRunning_) {
        if (moved >= kArrivalRecordMovesPerTurn) {
            if (!arrivalsResumePosted_) {
                arrivalsResumePosted_ = true;
                const QPointer<AppModel> self(this);
                runtime_.loop->post([self] {
                    if (!self)
                        return;
                    self->arrivalsResumePosted_ = false;
                    self->processArrivals();
                });
            }
            return;
        }
        const std::size_t before = items_.size();
        QueuedArrival& next = arrivals_.front();
        if (!next.facts || !next.oldPathsWanted.empty()) {
            startArrivalLook();
            return;
        }
        switch (applyArrival(next)) {
        case ArrivalStep::modelGone:
            return;
        case ArrivalStep::needsLook:
            startArrivalLook();
            return;
        case ArrivalStep::done:
            // The arrival has left the queue: on to the next.
            if (items_.size() > before)
                moved += items_.size();
            break;
        }
    }
    // A review waiting for what was on its way, which came to no popup.
    if (reviewAwaitsArrival_ && !arrivalLookRunning_ && !screenshotsOnTheirWay())
        endReviewWait();
}

namespace {

constexpr std::size_t kArrivalsPerLook = 16;

struct ArrivalLookInput {
    QUrl url;
    bool wantsFacts = false;
    std::vector<QUrl> oldPaths;
};

} // namespace

void AppModel::startArrivalLook()
{
    assertMainThread();
    std::vector<ArrivalLookInput> inputs;
    for (const QueuedArrival& arrival : arrivals_) {
        if (inputs.size() >= kArrivalsPerLook)
            break;
        const bool wantsFacts = !arrival.facts;
        if (!wantsFacts && arrival.oldPathsWanted.empty())
            break;
        inputs.push_back(ArrivalLookInput{arrival.url, wantsFacts, arrival.oldPathsWanted});
    }
    if (inputs.empty())
        return;
    arrivalLookRunning_ = true;
    auto fileIdentity = dependencies_.fileIdentity;
    auto captureKind = dependencies_.captureKind;
    auto isDataless = dependencies_.isDataless;
    auto isUbiquitous = dependencies_.isUbiquitous;
    std::shared_ptr<SecurityScopeAccess> scope = dependencies_.securityScope;
    // Inside the folder's access a record needs no access of its own, so its bookmark is not resolved.
    const bool resolves = !folderAccessURL_;
    using Looked = std::pair<std::optional<ArrivalFacts>, QHash<QUrl, std::optional<FileIdentity>>>;
    workOn(inputs.front().url).run(
        [inputs, fileIdentity, captureKind, isDataless, isUbiquitous, scope, resolves](std::stop_token) {
            std::vector<Looked> looked;
            looked.reserve(inputs.size());
            for (const ArrivalLookInput& input : inputs) {
                Looked one;
                if (input.wantsFacts) {
                    ArrivalFacts facts;
                    facts.identity = fileIdentity(input.url);
                    facts.captureKind = captureKind(input.url);
                    facts.isDataless = isDataless && isDataless(input.url);
                    facts.isUbiquitous = facts.isDataless && isUbiquitous && isUbiquitous(input.url);
                    try {
                        facts.bookmark = scope->makeBookmark(input.url);
                        if (const auto resolution = resolves ? scope->resolveBookmark(*facts.bookmark) : std::nullopt)
                            facts.scopedURL = resolution->url;
                    } catch (const std::exception&) {
                        // No bookmark: the record keeps the one it has, if any.
                    }
                    one.first = std::move(facts);
                }
                for (const QUrl& path : input.oldPaths)
                    one.second.insert(path, fileIdentity(path));
                looked.push_back(std::move(one));
            }
            return looked;
        },
        this,
        [this, inputs](std::vector<Looked> looked) {
            arrivalLookRunning_ = false;
            // The queue only shrinks from its front while no look runs: the looked arrivals lead it.
            for (std::size_t i = 0; i < looked.size() && i < arrivals_.size(); ++i) {
                QueuedArrival& arrival = arrivals_[i];
                if (arrival.url != inputs[i].url)
                    break;
                if (looked[i].first)
                    arrival.facts = std::move(looked[i].first);
                for (auto path = looked[i].second.cbegin(); path != looked[i].second.cend(); ++path)
                    arrival.oldPaths.insert(path.key(), path.value());
                arrival.oldPathsWanted.clear();
            }
            processArrivals();
        });
}

void AppModel::openArrivalAccess(std::size_t position, const ArrivalFacts& facts)
{
    // A bookmark that could not be resolved leaves the record to resolve its own.
    openItemAccess(position, facts.bookmark && facts.scopedURL ? facts.scopedURL : std::nullopt);
}

AppModel::ArrivalStep AppModel::applyArrival(QueuedArrival& arrival)
{
    // A file known by now (reported twice, or found by reconciliation meanwhile) is skipped.
    if (recordIndex().paths.contains(recordPathKey(arrival.url))) {
        arrivals_.pop_front();
        return ArrivalStep::done;
    }
    if (const std::optional<FileIdentity>& identity = arrival.facts->identity) {
        // The records' own paths are looked at off this thread first.
        for (const QUuid& id : recordsMovedTo(arrival.url, *identity)) {
            const auto position = indexOfItem(id);
            if (position && !arrival.oldPaths.contains(items_[*position].url))
                arrival.oldPathsWanted.push_back(items_[*position].url);
        }
        if (!arrival.oldPathsWanted.empty())
            return ArrivalStep::needsLook;
    }

    const QueuedArrival taken = std::move(arrival);
    arrivals_.pop_front();
    const QUrl& url = taken.url;
    const ArrivalFacts& facts = *taken.facts;
    const std::optional<FileIdentity>& identity = facts.identity;
    const QPointer<AppModel> self(this);
    if (identity) {
        // A copy: the writes below patch the index.
        const std::vector<QUuid> candidates = recordsMovedTo(url, *identity);
        for (const QUuid& id : candidates) {
            const auto position = indexOfItem(id);
            if (!position)
                continue;
            const ScreenshotItem& record = items_[*position];
            // The record's own file is still there: the new path is a second copy, a record of its
            // own. Another item under the old name (a new screenshot after an outside rename) is
            // not the record's file: the record follows its own.
            if (const std::optional<FileIdentity> atOldPath = taken.oldPaths.value(record.url);
                atOldPath && record.fileIdentity->identifies(*atOldPath))
                continue;

            const std::optional<QByteArray> previousBookmark = record.fileBookmark;
            ScreenshotItem moved = record;
            moved.fileIdentity = identity;
            setItem(*position, std::move(moved));
            if (unavailableItemIDs_.contains(id)) {
                QSet<QUuid> unavailable = unavailableItemIDs_;
                unavailable.remove(id);
                setUnavailableItemIDs(std::move(unavailable));
            }
            applyCloudState(id, facts.isDataless, facts.isUbiquitous);
            // Each step below may reach the popup, which can change the records: positions are
            // looked up again before every use.
            if (const auto at = indexOfItem(id))
                relocateItem(*at, url, std::nullopt);
            if (!self)
                return ArrivalStep::modelGone;
            if (const auto at = indexOfItem(id))
                storeItemBookmark(*at, facts.bookmark, previousBookmark);
            if (const auto at = indexOfItem(id))
                openArrivalAccess(*at, facts);
            saveNow();
            return ArrivalStep::done;
        }
    }

    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.url = url;
    item.fileIdentity = identity;
    item.captureKind = facts.captureKind;
    if (taken.fromElsewhere) {
        item.createdAt = identity && identity->creationDate ? *identity->creationDate : dependencies_.now();
        item.state = ScreenshotItem::State::permanent;
        item.arrivedFromElsewhere = true;
    } else {
        setWatchFolderHasReceivedScreenshot(true);
        item.createdAt = dependencies_.now();
        item.state = ScreenshotItem::State::pending;
    }
    const QUuid id = item.id;

    insertItem(0, std::move(item));

    if (taken.fromElsewhere)
        applyCloudState(id, facts.isDataless, facts.isUbiquitous);
    if (const auto at = indexOfItem(id))
        storeItemBookmark(*at, facts.bookmark, std::nullopt);
    if (const auto at = indexOfItem(id))
        openArrivalAccess(*at, facts);
    saveNow();
    if (taken.fromElsewhere)
        return ArrivalStep::done;

    enqueuePrompt(id);
    if (!self)
        return ArrivalStep::modelGone;
    if (!analyzeScreenshots_)
        return ArrivalStep::done;
    // As the record now stands, with its bookmark.
    if (const auto at = indexOfItem(id)) {
        const ScreenshotItem record = items_[*at];
        startAnalysis(record);
    }
    if (!self)
        return ArrivalStep::modelGone;
    return ArrivalStep::done;
}

std::vector<QUuid> AppModel::recordsMovedTo(const QUrl& url, const FileIdentity& identity)
{
    std::vector<QUuid> moved;
    if (identity.isComplete()) {
        for (const QUuid& id : recordIndex().inodes.value(identity.file)) {
            const auto position = indexOfItem(id);
            if (position && items_[*position].fileIdentity && items_[*position].fileIdentity->matches(identity))
                moved.push_back(id);
        }
        return moved;
    }
    // Where file numbers do not last, a file with a record's size and times may as well be a copy
    // the person made: only a rename the watcher saw from the record's path (a few in a row) says
    // it is the record's own file.
    if (!identity.volume || keepsFileNumbers(*identity.volume))
        return moved;
    constexpr int kLongestChain = 16;
    QString path = standardizedPath(url);
    for (int hop = 0; hop < kLongestChain; ++hop) {
        const auto source = seenRenameSources_.constFind(path);
        if (source == seenRenameSources_.constEnd() || *source == path)
            break;
        path = *source;
        const auto found = recordIndex().paths.constFind(recordPathKey(QUrl::fromLocalFile(path)));
        if (found == recordIndex().paths.constEnd())
            continue;
        const auto position = indexOfItem(*found);
        if (position && items_[*position].fileIdentity && items_[*position].fileIdentity->identifies(identity))
            moved.push_back(*found);
        break;
    }
    return moved;
}

void AppModel::handleRenamedFile(const QUrl& from, const QUrl& to)
{
    assertMainThread();
    // Enough for any burst of renames a person makes between two looks at the folder.
    constexpr std::size_t kRenamesKept = 4096;
    const QString oldPath = standardizedPath(from);
    const QString newPath = standardizedPath(to);
    if (oldPath == newPath)
        return;
    if (!seenRenames_.contains(oldPath))
        seenRenameOrder_.push_back(oldPath);
    seenRenames_.insert(oldPath, newPath);
    seenRenameSources_.insert(newPath, oldPath);
    while (seenRenameOrder_.size() > kRenamesKept) {
        const QString oldest = seenRenameOrder_.front();
        seenRenameOrder_.pop_front();
        if (const auto target = seenRenames_.constFind(oldest); target != seenRenames_.constEnd()) {
            if (seenRenameSources_.value(*target) == oldest)
                seenRenameSources_.remove(*target);
            seenRenames_.erase(target);
        }
    }
}

} // namespace quillfern
