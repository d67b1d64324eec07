#include "watcher/LiveWatchFolderStore.h"

namespace quillfern {

LiveWatchFolderStore::LiveWatchFolderStore(std::shared_ptr<PreferenceStore> defaults,
                                           std::shared_ptr<SecurityScopeAccess> securityScope)
    : defaults_(std::move(defaults))
    , securityScope_(std::move(securityScope))
{
}

std::optional<QUrl> LiveWatchFolderStore::loadFolder()
{
    const auto bookmark = defaults_->bytesValue(kStagingFolderBookmarkKey);
    if (!bookmark)
        return std::nullopt;
    const auto recorded = securityScope_->recorded(*bookmark);
    const auto resolution = securityScope_->resolveBookmark(*bookmark);
    if (!resolution) {
        if (recorded && recorded->isDirectory)
            return QUrl::fromLocalFile(recorded->path);
        return std::nullopt;
    }
    // A stale bookmark is renewed once; when renewal failed the old one stays for the next load.
    if (resolution->isStale && resolution->refreshedBookmark) {
        const auto renewed = securityScope_->recorded(*resolution->refreshedBookmark);
        if (!recorded || !renewed || renewed->identity == recorded->identity)
            defaults_->setValue(kStagingFolderBookmarkKey, *resolution->refreshedBookmark);
    }
    return resolution->url;
}

std::optional<SecurityScopeAccess::Recorded> LiveWatchFolderStore::recordedFolderBookmark() const
{
    const auto bookmark = defaults_->bytesValue(kStagingFolderBookmarkKey);
    if (!bookmark)
        return std::nullopt;
    const auto recorded = securityScope_->recorded(*bookmark);
    if (!recorded || !recorded->isDirectory)
        return std::nullopt;
    return recorded;
}

std::optional<FolderIdentity> LiveWatchFolderStore::folderIdentity()
{
    const auto recorded = recordedFolderBookmark();
    return recorded ? std::optional<FolderIdentity>(recorded->identity) : std::nullopt;
}

std::optional<QUrl> LiveWatchFolderStore::recordedFolder()
{
    const auto recorded = recordedFolderBookmark();
    return recorded ? std::optional<QUrl>(QUrl::fromLocalFile(recorded->path)) : std::nullopt;
}

void LiveWatchFolderStore::saveFolder(const QUrl& folder)
{
    const QByteArray bookmark = securityScope_->makeBookmark(folder);
    defaults_->setValue(kStagingFolderBookmarkKey, bookmark);
}

} // namespace quillfern
