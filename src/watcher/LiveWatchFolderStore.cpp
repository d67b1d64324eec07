/*
 * Keeps the watched folder as a bookmark in the preference store and turns it back into a folder
 * through SecurityScopeAccess. Loading has two steps: findFolder resolves the bookmark and writes
 * nothing, and keepRenewed then stores a renewed bookmark only if the stored value has not changed
 * in the meantime. recordedFolderBookmark reads what the bookmark recorded without resolving it,
 * and folderIdentity and recordedFolder both come from it. saveFolder is makeReference followed by
 * keepReference, so a failed bookmark leaves the previous one stored.
 */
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
    const Found found = findFolder();
    // keepRenewed compares found.from with the value stored now, so a saveFolder that ran after
    // findFolder read the bookmark is not overwritten.
    keepRenewed(found);
    return found.folder;
}

LiveWatchFolderStore::Found LiveWatchFolderStore::findFolder()
{
    Found found;
    const auto bookmark = defaults_->bytesValue(kStagingFolderBookmarkKey);
    // With no stored bookmark the Found is empty: there is no folder and nothing to renew.
    if (!bookmark)
        return found;
    found.from = *bookmark;
    const auto recorded = securityScope_->recorded(*bookmark);
    const auto resolution = securityScope_->resolveBookmark(*bookmark);
    // If resolution fails, the recorded path stands in, but only when it was recorded as a
    // directory; renewed stays empty, so the stored bookmark is kept.
    if (!resolution) {
        if (recorded && recorded->isDirectory)
            found.folder = QUrl::fromLocalFile(recorded->path);
        return found;
    }
    // A stale bookmark is renewed once; when renewal failed the old one stays for the next load.
    if (resolution->isStale && resolution->refreshedBookmark) {
        const auto renewed = securityScope_->recorded(*resolution->refreshedBookmark);
        // A renewal is accepted when both records show the same identity, or when either record
        // cannot be read. A folder renamed in place keeps its identity and is renewed; a different
        // folder now at the old path has another identity and is not.
        if (!recorded || !renewed || renewed->identity == recorded->identity)
            found.renewed = *resolution->refreshedBookmark;
    }
    found.folder = resolution->url;
    return found;
}

void LiveWatchFolderStore::keepRenewed(const Found& found)
{
    // A folder chosen while the look ran keeps its own reference.
    if (found.renewed && defaults_->bytesValue(kStagingFolderBookmarkKey) == found.from)
        defaults_->setValue(kStagingFolderBookmarkKey, *found.renewed);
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
    keepReference(makeReference(folder));
}

std::optional<QByteArray> LiveWatchFolderStore::makeReference(const QUrl& folder)
{
    return securityScope_->makeBookmark(folder);
}

void LiveWatchFolderStore::keepReference(const std::optional<QByteArray>& reference)
{
    // When bookmark creation failed (nullopt), the previous stored value stays.
    if (reference)
        defaults_->setValue(kStagingFolderBookmarkKey, *reference);
}

} // namespace quillfern
