// The watched folder on a volume that cannot tell it from another made later at its path (file
// numbers that do not last, no birth times): the records' own files say which folder it is.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "platform/Observable.h"
#include "watcher/ScreenshotMonitoring.h"

namespace quillfern {

std::vector<FolderWitness> AppModel::folderWitnesses() const
{
    // A bounded look at the list, whatever its length.
    constexpr std::size_t kWitnesses = 16;
    constexpr std::size_t kLookedAt = 512;
    std::vector<FolderWitness> witnesses;
    if (!watchFolderPaths_)
        return witnesses;
    const QString prefix = watchFolderPaths_->standardized + QLatin1Char('/');
    for (std::size_t i = 0; i < items_.size() && i < kLookedAt && witnesses.size() < kWitnesses; ++i) {
        const ScreenshotItem& item = items_[i];
        // Only what tells a file without its number: its size and modification time.
        if (!item.fileIdentity || !item.fileIdentity->size || !item.fileIdentity->modificationDate)
            continue;
        const QString path = standardizedPath(item.url);
        if (path.startsWith(prefix))
            witnesses.push_back({path.mid(prefix.size()), *item.fileIdentity});
    }
    return witnesses;
}

void AppModel::lookForFolderRecords()
{
    assertMainThread();
    // A folder the watcher watches is the one chosen, whatever it holds: only one it cannot find
    // is looked for, and only where nothing but its screenshots tells it from another folder.
    if (!didStart_ || !watchFolderURL_ || !watchFolderPaths_ || !watchFolderIdentity_
        || watchFolderIdentity_->canBeToldFromAnother() || watcherStatus_ != WatcherStatus::notFound)
        return;
    const QString looked = standardizedPath(*watchFolderURL_);
    const QPointer<AppModel> self(this);
    recordsFolderLook_->ask(
        [identityOf = dependencies_.fileIdentity, looked, witnesses = folderWitnesses()] {
            RecordsFolderAnswer answer;
            answer.looked = looked;
            if (!identityOf)
                return answer;
            answer.place = findFolderRecords(looked, witnesses, [&identityOf](const QString& path) {
                return identityOf(QUrl::fromLocalFile(path));
            });
            return answer;
        },
        [self](RecordsFolderAnswer answer) { callIfAlive(self, &AppModel::applyFolderRecords, answer); });
}

void AppModel::applyFolderRecords(const RecordsFolderAnswer& answer)
{
    assertMainThread();
    // Found again, or another folder chosen, since the look began: it tells nothing now.
    if (!watchFolderURL_ || standardizedPath(*watchFolderURL_) != answer.looked || watcherStatus_ != WatcherStatus::notFound)
        return;
    switch (answer.place.kind) {
    case FolderRecordsPlace::Kind::nothingToTell:
    case FolderRecordsPlace::Kind::nowhere:
        setOfferedWatchFolder(std::nullopt);
        return;
    case FolderRecordsPlace::Kind::here:
        // Its screenshots are at the path again (the folder moved away and back): the folder
        // there is watched again, once.
        setOfferedWatchFolder(std::nullopt);
        if (retookWatchFolder_)
            return;
        retookWatchFolder_ = true;
        dependencies_.monitor->setDirectory(watchFolderURL_);
        return;
    case FolderRecordsPlace::Kind::movedTo:
        // The person says whether it is the folder, renamed: nothing is followed before that.
        if (declinedWatchFolderOffer_ != answer.place.folder)
            setOfferedWatchFolder(QUrl::fromLocalFile(answer.place.folder));
        return;
    }
}

void AppModel::setOfferedWatchFolder(std::optional<QUrl> folder)
{
    assignObserved(this, offeredWatchFolder_, std::move(folder), &AppModel::offeredWatchFolderChanged);
}

void AppModel::declineWatchFolderOffer()
{
    assertMainThread();
    if (!offeredWatchFolder_)
        return;
    declinedWatchFolderOffer_ = standardizedPath(*offeredWatchFolder_);
    setOfferedWatchFolder(std::nullopt);
}

} // namespace quillfern
