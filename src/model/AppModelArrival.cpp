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

bool AppModel::indexRecordAdded(std::size_t position, bool atFront, bool atBack)
{
    RecordIndex& index = *recordIndexCache_;
    const ScreenshotItem& item = items_[position];
    if (index.entries.contains(item.id))
        return false;
    const bool first = atFront, last = atBack;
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

bool AppModel::indexRecordsAdded(std::size_t position, std::size_t count)
{
    const bool atFront = position == 0, atBack = position + count == items_.size();
    // Inserted at the front, the records are indexed from the last up, each then before every one
    // indexed; at the back, from the first on, each after every one indexed.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = atFront ? position + count - 1 - i : position + i;
        if (!indexRecordAdded(at, atFront, atBack))
            return false;
    }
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
        return indexRecordRemoved(id) && indexRecordAdded(position, position == 0, position + 1 == items_.size());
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
    if (recordIndex().paths.contains(recordPathKey(url)))
        return;
    arrivals_.push_back(QueuedArrival{url, arrivedFromElsewhere, std::nullopt, {}, {}});
    if (!arrivalLookRunning_)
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

void AppModel::processArrivals()
{
    assertMainThread();
    // The new records a look brought, in the order they came: one insertion at the front of the
    // list, one save and one change of the views for all of them, rather than a move of the whole
    // list and a save each.
    std::vector<QueuedArrival> batch;
    QSet<QString> batchPaths;
    QSet<std::uint64_t> batchFiles;
    const auto applyBatch = [&] {
        batchPaths.clear();
        batchFiles.clear();
        return batch.empty() || applyNewArrivals(std::exchange(batch, {}));
    };
    // Applies what the last look learned; the first arrival not looked at yet starts the next
    // look, and what arrives meanwhile waits behind it.
    while (!arrivals_.empty() && !arrivalLookRunning_) {
        QueuedArrival& next = arrivals_.front();
        if (!next.facts || !next.oldPathsWanted.empty()) {
            // The batch is recorded first: the popups it brings may change the queue.
            if (!batch.empty()) {
                if (!applyBatch())
                    return;
                continue;
            }
            startArrivalLook();
            return;
        }
        if (arrivesPlainlyNew(next, batchPaths, batchFiles)) {
            batchPaths.insert(recordPathKey(next.url));
            if (next.facts->identity && next.facts->identity->isComplete())
                batchFiles.insert(next.facts->identity->file);
            batch.push_back(std::move(next));
            arrivals_.pop_front();
            continue;
        }
        // A second report, a moved file or a copy: applied alone, after the new ones before it.
        if (!applyBatch())
            return;
        if (arrivals_.empty() || arrivalLookRunning_)
            break;
        switch (applyArrival(arrivals_.front())) {
        case ArrivalStep::modelGone:
            return;
        case ArrivalStep::needsLook:
            startArrivalLook();
            return;
        case ArrivalStep::done:
            // The arrival has left the queue: on to the next.
            break;
        }
    }
    if (!applyBatch())
        return;
    // A review waiting for what was on its way, which came to no popup.
    if (reviewAwaitsArrival_ && !arrivalLookRunning_ && !screenshotsOnTheirWay())
        endReviewWait();
}

bool AppModel::arrivesPlainlyNew(const QueuedArrival& arrival, const QSet<QString>& batchPaths,
                                 const QSet<std::uint64_t>& batchFiles)
{
    const QString key = recordPathKey(arrival.url);
    if (batchPaths.contains(key) || recordIndex().paths.contains(key))
        return false;
    const std::optional<FileIdentity>& identity = arrival.facts->identity;
    if (!identity)
        return true;
    // Maybe the file of a record made in this batch, under another name: the batch goes first, so
    // that the record is there to follow it.
    if (identity->isComplete() && batchFiles.contains(identity->file))
        return false;
    // A file found through the renames the watcher saw may lead to a path of the batch.
    if (!batchPaths.isEmpty() && !identity->isComplete() && seenRenameSources_.contains(standardizedPath(arrival.url)))
        return false;
    return recordsMovedTo(arrival.url, *identity).empty();
}

bool AppModel::applyNewArrivals(std::vector<QueuedArrival> batch)
{
    const QPointer<AppModel> self(this);
    const Date now = dependencies_.now();
    const bool anyScreenshot =
        std::any_of(batch.begin(), batch.end(), [](const QueuedArrival& arrival) { return !arrival.fromElsewhere; });
    if (anyScreenshot)
        setWatchFolderHasReceivedScreenshot(true);
    // Each arrival alone went to the front: the last one leads.
    std::vector<ScreenshotItem> records;
    records.reserve(batch.size());
    QSet<QUuid> evicted = evictedItemIDs_;
    QSet<QUuid> cloud = iCloudItemIDs_;
    for (auto arrival = batch.rbegin(); arrival != batch.rend(); ++arrival) {
        const ArrivalFacts& facts = *arrival->facts;
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = arrival->url;
        item.fileIdentity = facts.identity;
        item.captureKind = facts.captureKind;
        // The bookmark the look made; none when it could not be made.
        item.fileBookmark = facts.bookmark;
        if (arrival->fromElsewhere) {
            item.createdAt = facts.identity && facts.identity->creationDate ? *facts.identity->creationDate : now;
            item.state = ScreenshotItem::State::permanent;
            item.arrivedFromElsewhere = true;
            const bool inCloud = facts.isDataless && facts.isUbiquitous;
            if (facts.isDataless)
                evicted.insert(item.id);
            if (inCloud)
                cloud.insert(item.id);
        } else {
            item.createdAt = now;
            item.state = ScreenshotItem::State::pending;
        }
        records.push_back(std::move(item));
    }
    std::vector<QUuid> ids;
    ids.reserve(records.size());
    for (const ScreenshotItem& record : records)
        ids.push_back(record.id);
    insertItems(0, std::move(records));
    if (evicted != evictedItemIDs_)
        setEvictedItemIDs(std::move(evicted));
    if (cloud != iCloudItemIDs_)
        setICloudItemIDs(std::move(cloud));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const auto at = indexOfItem(ids[i], itemPlace(i)))
            openArrivalAccess(*at, *batch[batch.size() - 1 - i].facts);
    }
    saveNow();
    // Popups and analyses in the order the screenshots came.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].fromElsewhere)
            continue;
        const QUuid& id = ids[batch.size() - 1 - i];
        enqueuePrompt(id);
        if (!self)
            return false;
        if (!analyzeScreenshots_)
            continue;
        // As the record now stands, with its bookmark.
        if (const auto at = indexOfItem(id)) {
            const ScreenshotItem record = items_[*at];
            startAnalysis(record);
        }
        if (!self)
            return false;
    }
    return true;
}

namespace {

// A look reads a few small facts of each file off this thread; a burst's arrivals are then
// recorded as one batch per look. A longer look moves the list less often, but its batch's own
// work (rows, popups, access) is one turn: 256 held a short list's window near 100 ms.
constexpr std::size_t kArrivalsPerLook = 64;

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
                    } catch (...) {
                        // No bookmark (the file is gone already, or cannot be reached): the record
                        // keeps the one it has, if any. The file primitives throw FileSystemError,
                        // which no std::exception handler catches.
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
