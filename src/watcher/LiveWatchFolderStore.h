#pragma once

#include "platform/PreferenceStore.h"
#include "services/SecurityScopeAccess.h"
#include "watcher/WatchFolderStore.h"

#include <memory>

namespace quillfern {

// The watched folder's bookmark under "quillfern.staging-folder-bookmark" in the given preference
// store. The stored value is never deleted here: a folder on a disk that is not connected comes
// back when the disk does. While the folder is away (its disk unplugged, or the folder moved out of
// its parent), loading gives the path it was chosen at, so that the watcher can say why it cannot
// watch it and resume when it is back. The bookmark is renewed only for the same folder under a
// new name, never for another folder found at its path.
class LiveWatchFolderStore final : public WatchFolderStore {
public:
    LiveWatchFolderStore(std::shared_ptr<PreferenceStore> defaults, std::shared_ptr<SecurityScopeAccess> securityScope);

    std::optional<QUrl> loadFolder() override;
    Found findFolder() override;
    void keepRenewed(const Found& found) override;
    void saveFolder(const QUrl& folder) override;
    std::optional<QByteArray> makeReference(const QUrl& folder) override;
    void keepReference(const std::optional<QByteArray>& reference) override;
    std::optional<FolderIdentity> folderIdentity() override;
    std::optional<QUrl> recordedFolder() override;

private:
    // What the stored bookmark says of its folder, read without looking at the disk.
    std::optional<SecurityScopeAccess::Recorded> recordedFolderBookmark() const;

    std::shared_ptr<PreferenceStore> defaults_;
    std::shared_ptr<SecurityScopeAccess> securityScope_;
};

} // namespace quillfern
