// Arrival of screenshots: a file the watcher reports becomes a record, unless the model knows it
// by its path already or it is the moved file of a record, which then follows it.

#include "model/AppModel.h"

#include "platform/MainThread.h"

namespace quillfern {

QString AppModel::recordPathKey(const QUrl& url) const
{
    return quillfern::recordPathKey(url, watchFolderPaths_);
}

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
    if (recordIndex().paths.contains(recordPathKey(url)))
        return;

    const std::optional<FileIdentity> identity = dependencies_.fileIdentity(url);
    const QPointer<AppModel> self(this);
    if (identity && identity->isComplete()) {
        // A copy: the writes below patch the index.
        const std::vector<QUuid> candidates = recordIndex().inodes.value(identity->file);
        for (const QUuid& id : candidates) {
            const auto position = indexOfItem(id);
            if (!position)
                continue;
            const ScreenshotItem& record = items_[*position];
            if (!record.fileIdentity || !record.fileIdentity->matches(*identity))
                continue;
            // The record's own file is still there: the new path is a second copy, a record of its
            // own. Another item under the old name (a new screenshot after an outside rename) is
            // not the record's file: the record follows its own.
            if (const auto atOldPath = dependencies_.fileIdentity(record.url);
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
            updateCloudState(id, url);
            // Each step below may reach the popup, which can change the records: positions are
            // looked up again before every use.
            if (const auto at = indexOfItem(id))
                relocateItem(*at, url, std::nullopt);
            if (!self)
                return;
            if (const auto at = indexOfItem(id))
                refreshItemBookmark(*at, previousBookmark);
            if (const auto at = indexOfItem(id))
                openItemAccess(*at, std::nullopt);
            saveNow();
            return;
        }
    }

    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.url = url;
    item.fileIdentity = identity;
    item.captureKind = dependencies_.captureKind(url);
    if (arrivedFromElsewhere) {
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

    if (arrivedFromElsewhere)
        updateCloudState(id, url);
    if (const auto at = indexOfItem(id))
        refreshItemBookmark(*at, std::nullopt);
    if (const auto at = indexOfItem(id))
        openItemAccess(*at, std::nullopt);
    saveNow();
    if (arrivedFromElsewhere)
        return;

    enqueuePrompt(id);
    if (!self || !analyzeScreenshots_)
        return;
    // As the record now stands, with its bookmark.
    if (const auto at = indexOfItem(id)) {
        const ScreenshotItem record = items_[*at];
        startAnalysis(record);
    }
}

} // namespace quillfern
