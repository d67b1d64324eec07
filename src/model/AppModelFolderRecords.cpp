// The watched folder on a volume that cannot tell it from another made later at its path (file
// numbers that do not last, no birth times): the records' own files say which folder it is.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "watcher/ScreenshotMonitoring.h"
#include "watcher/WatchFolderStore.h"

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
    if (!didStart_ || !watchFolderURL_ || !watchFolderPaths_ || !watchFolderIdentity_
        || watchFolderIdentity_->canBeToldFromAnother())
        return;
    const QString looked = standardizedPath(*watchFolderURL_);
    if (folderChosenAnyway_ == looked)
        return;
    const QPointer<AppModel> self(this);
    recordsFolderLook_->ask(
        [probes = folderLookProbes(), identityOf = dependencies_.fileIdentity, looked, witnesses = folderWitnesses()] {
            RecordsFolderAnswer answer;
            answer.looked = looked;
            if (!identityOf)
                return answer;
            answer.place = findFolderRecords(looked, witnesses, [&identityOf](const QString& path) {
                return identityOf(QUrl::fromLocalFile(path));
            });
            if (answer.place.kind == FolderRecordsPlace::Kind::movedTo) {
                const QUrl moved = QUrl::fromLocalFile(answer.place.folder);
                answer.moved = lookAtFolderFor(probes, moved, std::nullopt);
                try {
                    answer.reference = probes.watchFolderStore->makeReference(moved);
                } catch (...) {
                    // Not followed: a folder whose reference cannot be kept would be lost again.
                }
            }
            return answer;
        },
        [self](RecordsFolderAnswer answer) { callIfAlive(self, &AppModel::applyFolderRecords, answer); });
}

void AppModel::applyFolderRecords(const RecordsFolderAnswer& answer)
{
    assertMainThread();
    if (!watchFolderURL_ || standardizedPath(*watchFolderURL_) != answer.looked || folderChosenAnyway_ == answer.looked)
        return;
    FolderRecordsPlace::Kind kind = answer.place.kind;
    if (kind == FolderRecordsPlace::Kind::movedTo && (!answer.moved || answer.moved->problem || !answer.reference))
        kind = FolderRecordsPlace::Kind::nowhere;
    switch (kind) {
    case FolderRecordsPlace::Kind::nothingToTell:
    case FolderRecordsPlace::Kind::here:
        if (!folderDisowned_)
            return;
        folderDisowned_ = false;
        setWatcherStatus(watcherReport_);
        requestReconcile(ReconcileRequest{std::nullopt, true, false, {}});
        return;
    case FolderRecordsPlace::Kind::nowhere:
        if (folderDisowned_)
            return;
        folderDisowned_ = true;
        // As the watcher reports a folder moved away: the records stay, unavailable, and the
        // Inbox asks the person to choose the folder again.
        if (!isUnreachable(watcherStatus_))
            setWatcherStatus(WatcherStatus::notFound);
        requestReconcile(ReconcileRequest{std::nullopt, true, true, {}});
        return;
    case FolderRecordsPlace::Kind::movedTo: {
        // Renamed in its parent, as a bookmark follows a folder on other volumes: the records, the
        // reference and the watcher go with it.
        folderDisowned_ = false;
        dependencies_.watchFolderStore->keepReference(answer.reference);
        const QString oldPrefix = answer.looked.endsWith(QLatin1Char('/')) ? answer.looked : answer.looked + QLatin1Char('/');
        if (!reopenWatchFolder(*answer.moved, oldPrefix))
            return;
        requestReconcile(ReconcileRequest{});
        saveNow();
        return;
    }
    }
}

} // namespace quillfern
