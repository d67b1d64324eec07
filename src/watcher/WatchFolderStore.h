#pragma once

#include "platform/FolderLook.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// Where the watched folder's durable reference is kept.
inline const QString kStagingFolderBookmarkKey = QStringLiteral("quillfern.staging-folder-bookmark");

class WatchFolderStore {
public:
    virtual ~WatchFolderStore() = default;

    // The watched folder, or none when nothing is stored or it does not resolve. Main thread.
    virtual std::optional<QUrl> loadFolder() = 0;
    // Stores a reference to the chosen folder; throws when the reference cannot be made.
    virtual void saveFolder(const QUrl& folder) = 0;
    // The identity of the folder the stored reference was made for, when it records one. Main thread.
    virtual std::optional<FolderIdentity> folderIdentity() { return std::nullopt; }
};

} // namespace quillfern
