// Arrival of screenshots: a file the watcher reports becomes a record, unless the model knows it
// by its path already or it is the moved file of a record, which then follows it.

#include "model/AppModel.h"

#include "platform/MainThread.h"

namespace quillfern {

QString AppModel::recordPathKey(const QUrl& url) const
{
    return quillfern::recordPathKey(url, watchFolderPaths_);
}

RecordIndex AppModel::recordIndex()
{
    assertMainThread();
    if (!recordIndexCache_) {
        RecordIndex index;
        index.paths.reserve(qsizetype(items_.size()));
        for (const ScreenshotItem& item : items_) {
            // An earlier record wins over a later one with the same key.
            const QString key = recordPathKey(item.url);
            if (!index.paths.contains(key))
                index.paths.insert(key, item.id);
            if (item.fileIdentity)
                index.inodes[item.fileIdentity->file].push_back(item.id);
        }
        recordIndexCache_ = std::move(index);
    }
    return *recordIndexCache_;
}

void AppModel::receiveScreenshot(const QUrl& url, bool arrivedFromElsewhere)
{
    assertMainThread();
    const RecordIndex index = recordIndex();
    if (index.paths.contains(recordPathKey(url)))
        return;

    const std::optional<FileIdentity> identity = dependencies_.fileIdentity(url);
    const QPointer<AppModel> self(this);
    if (identity && identity->isComplete()) {
        for (const QUuid& id : index.inodes.value(identity->file)) {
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

    std::vector<ScreenshotItem> items;
    items.reserve(items_.size() + 1);
    items.push_back(std::move(item));
    items.insert(items.end(), items_.begin(), items_.end());
    setItems(std::move(items));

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
